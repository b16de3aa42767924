// The trainer's model of the engine against PAVNET itself, through the
// files the trainer writes.
#include "engine_run.hpp"
#include "net_files.hpp"
#include "test_networks.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pavtrain {
namespace {

TEST(EngineParity, PavnetGivesTheTrainersFloatPredictionRecordForRecord) {
  // Outputs in the thousands leave the records three decimals below the
  // 4-byte real's resolution, so any step done differently shows.
  for (const std::vector<int>& sizes :
       std::vector<std::vector<int>>{{6, 12, 9, 3}, {6, 50, 50, 3}, {6, 7, 3}}) {
    const Network net = random_network(sizes, 11 + sizes[1], 1000, 4000);
    EngineFolder folder;
    write_network(net, folder.path());
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-20.0f, 20.0f);
    std::vector<std::vector<float>> queries;
    std::vector<float> query;
    for (int q = 0; q < 40; ++q) {
      queries.emplace_back();
      for (int i = 0; i < 6; ++i) queries.back().push_back(u(rng));
      query.insert(query.end(), queries.back().begin(), queries.back().end());
    }
    EXPECT_EQ(folder.run(query), 1);  // a complete run ends at the end of the query file
    const std::vector<std::string> records = folder.records();
    ASSERT_EQ(records.size(), 3u * 41);

    std::vector<float> defaults;
    for (const InputRange& in : net.inputs) defaults.push_back(in.value);
    std::vector<std::string> expected;
    for (float v : engine_predict(net, defaults)) expected.push_back(fixed_record(v));
    for (const auto& q : queries)
      for (float v : engine_predict(net, q)) expected.push_back(fixed_record(v));
    EXPECT_EQ(records, expected) << "network " << sizes[1];
  }
}

}  // namespace
}  // namespace pavtrain
