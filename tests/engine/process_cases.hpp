// The cases every build's PAVNET must end with, whatever the system it runs
// on: each platform's process test runs them in fresh install folders.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace process_test {

enum class ResultsMode { kWritable, kReadOnly, kMissing };

struct Install {
  std::map<std::string, std::string> inputs;  // an input left out is missing
  std::string old_results = "old results\r\n";
  ResultsMode results_mode = ResultsMode::kWritable;
};

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
  std::string results;
};

// Runs the built PAVNET in a fresh install folder as a caller would, and
// checks that the input files are unchanged. Each platform defines it.
Outcome run_pavnet(const Install& install);

std::string lines(const std::vector<std::string>& values);
std::string report(const std::string& number, const std::string& context,
                   const std::string& message);
std::string file_report(const std::string& number, const std::string& operation,
                        const std::string& file, const std::string& message);
std::string records(const std::vector<std::string>& fields);
extern const std::string kEndOfQuery;
extern const std::string kOldResults;

// No computing layer: each prediction is its input after the gear-position
// transform and the scaling, unscaled with the same range.
Install pass_through(const std::string& query);
extern const std::vector<std::string> kDefaultPass;
extern const std::string kOneQuery;
extern const std::vector<std::string> kQueryPass;
// One input, one neuron: the output is 1 / (e^-1 + 1).
Install one_neuron();

Install with_runs(Install install, const std::vector<std::string>& runs);
Install without(Install install, const std::string& name);
Install results_mode(Install install, ResultsMode mode, std::string old_results);
std::string repeated_query(int vectors);
std::string repeated_records(int vectors);
// The largest network the limits accept: 3 layers of 50 neurons after 50
// inputs. All weights 0, so every neuron gives low + span / 2, whatever the
// query vectors.
Install largest_network(const std::string& query);
std::string largest_network_records(int passes);

struct ProcessCase {
  const char* name;
  Install install;
  int status;
  std::string out;
  std::string err;
  std::optional<std::string> results;  // empty: the old content is kept
};

// The cases of every platform; a platform may add its own instances.
class Pavnet : public ::testing::TestWithParam<ProcessCase> {};

void PrintTo(const ProcessCase& c, std::ostream* os);

}  // namespace process_test
