#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "assembly.hpp"
#include "design.hpp"

namespace slabfe {

// The data file, behind a narrow interface so that tests can make it fail.
class DataFile {
 public:
  virtual ~DataFile() = default;
  // Whole content; nullopt if the file does not exist. Throws on other errors.
  virtual std::optional<std::string> read() = 0;
  // Cuts the file to `size` bytes. Throws on failure.
  virtual void truncate(std::size_t size) = 0;
  // Appends and flushes `text`, creating the file if needed. Throws on failure.
  virtual void append(std::string_view text) = 0;
};

// The file at `path`, created empty if missing, locked against other runs on
// first use.
std::unique_ptr<DataFile> open_data_file(const std::string& path);

struct SampleOptions {
  int n = 0;
  std::uint64_t seed = 1;
  DesignRegion region = input_box();
  int jobs = 1;
  MeshOptions mesh;
};

struct SampleSummary {
  int total = 0;    // design cases plus presets
  int resumed = 0;  // found finished in the file
  int solved = 0;   // solved in this run
};

// The data set's header line, without the line end.
std::string data_header();

// Solves every case of the design that the file does not hold yet and
// appends one row per case as it finishes. A file from an interrupted run of
// the same design and mesh is continued; its unfinished last line is dropped.
// A file that is not a data set of this design and mesh is left alone and
// reported. Progress
// goes to `progress` when it is not null.
SampleSummary run_sample(const SampleOptions& options, DataFile& file, std::ostream* progress);

}  // namespace slabfe
