#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

#include "app/start_up.hpp"
#include "io/record_output.hpp"
#include "net/forward_pass.hpp"
#include "net/records.hpp"
#include "support/test_file_system.hpp"

namespace pavnet {
namespace {

using testing::EngineEnded;
using testing::TestFileSystem;

class ForwardPass : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine();
    system_.err.clear();
    records_.activation = {0.0f, 1.0f, 1.0f, 1.0f};
  }

  // One layer of neurons over the inputs; weight[k][j] from input k to neuron j.
  void one_layer(int inputs, int neurons) {
    records_.shape = {1, inputs, {inputs, neurons, 0, 0}, neurons};
  }

  std::uint32_t output_bits(const float* inputs) {
    float output = 0.0f;
    forward_pass(records_, inputs, records_.shape.input_count, &output, 1);
    return std::bit_cast<std::uint32_t>(output);
  }

  // The report a pass ends with, or "" when it completes.
  std::string fault_of(const float* inputs) {
    float outputs[kMaxNeurons];
    try {
      forward_pass(records_, inputs, records_.shape.input_count, outputs,
                   records_.shape.output_count);
    } catch (const EngineEnded& ended) {
      EXPECT_EQ(ended.status, 1);
      return system_.err.substr(17, 5);
    }
    return "";
  }

  TestFileSystem system_;
  testing::EngineSession session_{system_};
  EngineRecords& records_ = engine_records();
};

TEST_F(ForwardPass, WorkedExampleGivesTheNearestFourByteReal) {
  one_layer(1, 1);
  records_.weights.bias[0][0] = 0.25f;
  records_.weights.weight[0][0][0] = 1.5f;
  const float input = 0.5f;
  EXPECT_EQ(output_bits(&input), 0x3F3B26A8u);  // 1 / (e^-1 + 1) rounded to 4 bytes
}

TEST_F(ForwardPass, RunningSumIsRoundedAfterEveryTerm) {
  // Each term is half a unit in the last place of -4: rounded after every
  // term the sum stays -4; kept in 8 bytes it would reach the next real.
  one_layer(2, 1);
  records_.weights.bias[0][0] = -4.0f;
  records_.weights.weight[0][0][0] = -0x1p-22f;
  records_.weights.weight[0][1][0] = -0x1p-22f;
  const float inputs[] = {1.0f, 1.0f};
  EXPECT_EQ(output_bits(inputs), 0x3C9357D1u);  // 1 / (e^4 + 1), not 1 / (e^(4 + 2^-21) + 1)
}

TEST_F(ForwardPass, EmptyLayerLeavesTheBiasAlone) {
  records_.shape = {2, 1, {1, 0, 1, 0}, 1};
  records_.weights.bias[1][0] = 0.0f;
  records_.weights.weight[1][0][0] = 1000.0f;  // no source: never used
  const float input = 0.7f;
  EXPECT_EQ(output_bits(&input), std::bit_cast<std::uint32_t>(0.5f));
}

TEST_F(ForwardPass, ReportsTheFirstFaultInNeuronOrder) {
  // Neuron 0 and neuron 1 of one layer each carry one fault; the earlier
  // neuron's fault is the one reported, whichever kind it is.
  struct Case {
    const char* name;
    float gain;
    float bias[2];
    float weight[2];
    const char* fault;
  };
  const Case cases[] = {
      {"exponential_then_sum", -1.0f, {800.0f, 3e38f}, {0.0f, 3e38f}, "M6203"},
      {"sum_then_exponential", -1.0f, {3e38f, 800.0f}, {3e38f, 0.0f}, "M6104"},
      {"no_fault", 1.0f, {1.0f, -1.0f}, {0.5f, 0.5f}, ""},
  };
  for (const Case& c : cases) {
    SetUp();
    one_layer(1, 2);
    records_.activation.gain = c.gain;
    for (int j = 0; j < 2; ++j) {
      records_.weights.bias[0][j] = c.bias[j];
      records_.weights.weight[0][0][j] = c.weight[j];
    }
    const float input = 1.0f;
    EXPECT_EQ(fault_of(&input), c.fault) << c.name;
  }
}

}  // namespace
}  // namespace pavnet
