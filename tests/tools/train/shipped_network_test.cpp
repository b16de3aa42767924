// The shipped network gives, through PAVNET, the values that the accuracy
// report states for the typical case and the three gear-position presets.
#include "engine_run.hpp"
#include "net_files.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace pavtrain {
namespace {

struct Reported {
  std::vector<float> input;
  std::vector<std::string> records;
};

std::map<std::string, Reported> reported_values() {
  std::istringstream in(read_file(REPORTED_VALUES));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "name,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection");
  std::map<std::string, Reported> rows;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, field;
    std::getline(fields, name, ',');
    Reported r;
    for (int i = 0; i < 6 && std::getline(fields, field, ','); ++i)
      r.input.push_back(parse_real(field));
    while (std::getline(fields, field, ',')) r.records.push_back(field);
    rows[name] = r;
  }
  return rows;
}

TEST(ShippedNetwork, PavnetGivesTheReportedValuesForTheTypicalCaseAndThePresets) {
  const auto reported = reported_values();
  // The typical values and the gear positions the front end offers.
  const std::pair<std::string, std::vector<float>> cases[] = {
      {"Typical", {40, 50, 300, 15, 50, 50}},
      {"Edge", {0, 115, 300, 15, 50, 50}},
      {"Center", {85, 115, 300, 15, 50, 50}},
      {"Corner", {0, 0, 300, 15, 50, 50}}};
  EngineFolder folder;
  for (const char* name : {"runs.info", "TRAINING.WEIGHTS"})
    std::filesystem::copy_file(std::filesystem::path(SHIPPED_DIR) / name, folder.path() / name);
  std::vector<float> query;
  std::vector<std::string> expected;
  for (const auto& [name, input] : cases) {
    ASSERT_TRUE(reported.count(name)) << name;
    const Reported& r = reported.at(name);
    EXPECT_EQ(r.input, input) << name;
    ASSERT_EQ(r.records.size(), 3u) << name;
    query.insert(query.end(), input.begin(), input.end());
    expected.insert(expected.end(), r.records.begin(), r.records.end());
  }
  // The default pass runs the typical case too.
  const std::vector<std::string> typical(expected.begin(), expected.begin() + 3);
  expected.insert(expected.begin(), typical.begin(), typical.end());
  EXPECT_EQ(folder.run(query), 1);
  EXPECT_EQ(folder.records(), expected);
}

}  // namespace
}  // namespace pavtrain
