// The trainer's model of the engine against PAVNET itself, through the
// files the trainer writes.
#include "engine_run.hpp"
#include "net_files.hpp"
#include "test_networks.hpp"

#include <gtest/gtest.h>

#include <map>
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

// Where the trainer's model says that PAVNET ends its run with an error, it
// does, with that error, and where it says the run goes on, it goes on: an
// evaluation must never give outputs for a network the engine stops on.
TEST(EngineParity, PavnetStopsWhereTheTrainersModelSaysItWould) {
  const struct {
    const char* name;
    int layer, neuron;
    float bias, weight;  // of that neuron, its weights all alike: its sum is known
    const char* fault;   // from the model, or "" where the run goes on
    const char* report;  // PAVNET's
  } cases[] = {
      {"a sum just within the exponential's range", 1, 2, -567.8f, 0, "", ""},
      {"a sum beyond it", 1, 2, -567.9f, 0, "exp overflow in layer 1, neuron 2", "exp: OVERFLOW"},
      {"in the second layer", 2, 1, -600, 0, "exp overflow in layer 2, neuron 1", "exp: OVERFLOW"},
      {"a sum beyond the 4-byte range", 1, 3, 3e38f, 3e38f, "overflow in layer 1, neuron 3",
       "floating-point error: overflow"},
  };
  for (const auto& c : cases) {
    Network net = random_network({6, 4, 3, 3}, 21);  // gain 1.25: exp(567.8 * 1.25) is finite
    Layer& layer = net.layers[static_cast<std::size_t>(c.layer - 1)];
    layer.bias(c.neuron - 1) = c.bias;
    layer.weight.row(c.neuron - 1).setConstant(c.weight);
    EngineFolder folder;
    write_network(net, folder.path());
    std::vector<float> defaults;
    for (const InputRange& in : net.inputs) defaults.push_back(in.value);
    std::string fault;
    try {
      engine_predict(net, defaults);
    } catch (const EngineFault& e) {
      fault = e.what();
    }
    EXPECT_EQ(fault, c.fault) << c.name;
    folder.run({});
    if (*c.report == 0) {
      EXPECT_EQ(folder.records().size(), 3u) << c.name << "\n" << folder.console();
    } else {
      EXPECT_TRUE(folder.records().empty()) << c.name;
      EXPECT_NE(folder.console().find(c.report), std::string::npos) << c.name << "\n"
                                                                    << folder.console();
    }
  }
}

// The same over random networks and queries drawn to reach the faults: a
// gain of either sign, neurons driven far beyond the exponential's range,
// weights and inputs near the 4-byte limit. PAVNET writes the records of
// every pass before the one the model says it stops on, and stops there
// with the model's fault; where the model finds none, it runs to the end.
TEST(EngineParity, PavnetStopsAtThePassAndWithTheFaultOfTheModel) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::map<std::string, int> faults;  // by kind; "" for runs to the end
  for (int n = 0; n < 150; ++n) {
    const int hidden = 1 + static_cast<int>(rng() % 8);
    Network net = random_network({6, hidden, 3, 3}, 100 + static_cast<std::uint64_t>(n));
    net.activation.gain = (unit(rng) - 0.5f) * 6;
    for (Layer& layer : net.layers) {
      const int j = static_cast<int>(rng() % static_cast<unsigned>(layer.bias.size()));
      // Now and then past the exponential's range, or past the 4-byte range.
      const float drive = unit(rng);
      if (drive < 0.2f) {
        layer.bias(j) *= 300;
      } else if (drive < 0.35f) {
        layer.weight.row(j) *= 1e38;
      }
    }
    std::vector<float> query;
    for (int q = 0; q < 20 * 6; ++q) {
      const float pick = unit(rng);
      query.push_back(pick < 0.002f ? 3e38f * (unit(rng) - 0.5f) : 40 * (unit(rng) - 0.5f));
    }
    std::vector<std::vector<float>> passes;
    passes.emplace_back();
    for (const InputRange& in : net.inputs) passes.back().push_back(in.value);
    for (int q = 0; q < 20; ++q)
      passes.emplace_back(query.begin() + 6 * q, query.begin() + 6 * q + 6);
    std::vector<std::string> expected;
    std::string fault;
    for (const std::vector<float>& pass : passes) {
      try {
        for (float v : engine_predict(net, pass)) expected.push_back(fixed_record(v));
      } catch (const EngineFault& e) {
        fault = e.what();
        expected.resize(expected.size() - expected.size() % 3);
        break;
      }
    }
    EngineFolder folder;
    write_network(net, folder.path());
    EXPECT_EQ(folder.run(query), 1) << n;
    EXPECT_EQ(folder.records(), expected) << "network " << n << ", model: " << fault;
    const std::string report = fault.empty()                         ? "F6501: READ(query.info)"
                               : fault.rfind("exp overflow", 0) == 0 ? "exp: OVERFLOW"
                               : fault.rfind("overflow", 0) == 0     ? "error: overflow"
                                                                     : "error: invalid";
    EXPECT_NE(folder.console().find(report), std::string::npos)
        << "network " << n << ", model: " << fault << "\n"
        << folder.console();
    ++faults[report];
  }
  // Runs to the end and both faults, each many times.
  for (const char* kind : {"F6501: READ(query.info)", "exp: OVERFLOW", "error: overflow"})
    EXPECT_GE(faults[kind], 10) << kind << ": " << faults[kind];
}

}  // namespace
}  // namespace pavtrain
