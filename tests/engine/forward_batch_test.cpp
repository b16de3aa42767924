// The fast paths (vectors side by side, zero terms left out, reading ahead)
// against a plain pass written here from the rules: neuron by neuron, term by
// term, every store checked as it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/start_up.hpp"
#include "io/record_output.hpp"
#include "net/exponential.hpp"
#include "net/forward_batch.hpp"
#include "net/forward_pass.hpp"
#include "net/records.hpp"
#include "net/weights.hpp"
#include "support/install_grammar.hpp"
#include "support/memory_file_system.hpp"
#include "support/test_file_system.hpp"
#include "support/whole_run.hpp"

namespace pavnet {
namespace {

using testing::EngineEnded;
using testing::RunOutcome;
using testing::TempFolder;
using testing::TestFileSystem;

// "" for a 4-byte store that fits, else the report it ends the run with.
std::string store(double value, float& stored) {
  stored = static_cast<float>(value);
  return std::isfinite(stored) ? "" : "M6104";
}

// The network on one vector of scaled inputs: "" and the outputs, or the
// number of the first fault.
std::string plain_network(const EngineRecords& r, const float* inputs, float* outputs) {
  float activation[kMaxLayers + 1][kMaxNeurons];
  for (int k = 0; k < r.shape.input_count; ++k) activation[0][k] = inputs[k];
  for (int layer = 1; layer <= r.shape.layer_count; ++layer) {
    for (int j = 0; j < r.shape.neuron_count[layer]; ++j) {
      float sum = r.weights.bias[layer - 1][j];
      for (int k = 0; k < r.shape.neuron_count[layer - 1]; ++k) {
        const double term = static_cast<double>(r.weights.weight[layer - 1][k][j]) *
                            static_cast<double>(activation[layer - 1][k]);
        if (const std::string fault = store(term + sum, sum); !fault.empty()) return fault;
      }
      const double argument = -(static_cast<double>(r.activation.gain) * sum);
      if (argument > kLogLargestDouble) return "M6203";
      const double value = static_cast<double>(r.activation.span) / (exponential(argument) + 1.0) +
                           static_cast<double>(r.activation.low);
      if (const std::string fault = store(value, activation[layer][j]); !fault.empty())
        return fault;
    }
  }
  for (int i = 0; i < r.shape.output_count; ++i) outputs[i] = activation[r.shape.layer_count][i];
  return "";
}

// Random networks of every kind the engine may be given.
class Networks {
 public:
  explicit Networks(unsigned seed) : random_(seed) {}

  enum class Kind { kDense, kPacked, kHoles, kFaulting };

  void make(EngineRecords& r, Kind kind) {
    r = EngineRecords{};
    const int layers = pick(kind == Kind::kPacked ? 2 : 0, 3);
    r.shape.layer_count = layers;
    r.shape.input_count = pick(2, kMaxNeurons);
    r.shape.neuron_count[0] = r.shape.input_count;
    for (int layer = 1; layer <= layers; ++layer)
      r.shape.neuron_count[layer] = pick(0, kMaxNeurons);
    if (kind == Kind::kPacked) {
      // Sub-networks side by side: neuron j of a layer sees only the
      // sources of its own block, every other weight is an exact zero.
      const int blocks = pick(2, 4);
      for (int layer = 1; layer <= layers; ++layer)
        r.shape.neuron_count[layer] = blocks * pick(1, kMaxNeurons / blocks);
      r.shape.input_count = r.shape.neuron_count[0] = pick(1, 8);
      packed_blocks_ = blocks;
    }
    r.shape.output_count = r.shape.neuron_count[layers];
    const float gains[] = {1.0f, 0.5f, 3.0f, -1.0f, 0.0f, -40.0f};
    const float lows[] = {0.0f, -1.0f, 0.1f, 0.0f};
    const float high = kind == Kind::kFaulting ? 1e38f : 1.0f;
    r.activation.gain = kind == Kind::kFaulting ? gains[pick(0, 5)] : gains[pick(0, 4)];
    r.activation.low = lows[pick(0, 3)];
    r.activation.high = pick(0, 7) == 0 ? r.activation.low : high;
    r.activation.span =
        static_cast<float>(static_cast<double>(r.activation.high) - r.activation.low);
    const float scale =
        kind == Kind::kFaulting ? std::pow(10.0f, static_cast<float>(pick(0, 37))) : 1.0f;
    for (int layer = 1; layer <= layers; ++layer) {
      const int sources = r.shape.neuron_count[layer - 1];
      const int count = r.shape.neuron_count[layer];
      const int dead_source = pick(-1, sources - 1);  // a whole column of zeros
      const int dead_neuron = pick(-1, count - 1);    // a whole row of zeros
      for (int j = 0; j < count; ++j) {
        r.weights.bias[layer - 1][j] = uniform() * scale;
        for (int k = 0; k < sources; ++k) {
          float weight = uniform() * scale;
          if (kind == Kind::kPacked && layer > 1 &&
              j * packed_blocks_ / count != k * packed_blocks_ / sources) {
            weight = 0.0f;
          }
          if (kind == Kind::kHoles && pick(0, 2) == 0) weight = pick(0, 1) ? 0.0f : -0.0f;
          if (k == dead_source || j == dead_neuron) weight = -0.0f;
          r.weights.weight[layer - 1][k][j] = weight;
        }
      }
    }
  }

  float uniform() { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(random_); }
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

 private:
  std::mt19937 random_;
  int packed_blocks_ = 1;
};

const Networks::Kind kKinds[] = {Networks::Kind::kDense, Networks::Kind::kPacked,
                                 Networks::Kind::kHoles, Networks::Kind::kFaulting};

class ForwardBatch : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_engine();
    use_file_system(system_);
  }
  void TearDown() override { use_file_system(previous_); }

  // The engine's own single pass: "" or the number of the report it ends with.
  std::string engine_pass(const float* inputs, float* outputs) {
    system_.err.clear();
    try {
      forward_pass(records_, inputs, records_.shape.input_count, outputs,
                   records_.shape.output_count);
    } catch (const EngineEnded&) {
      return system_.err.substr(17, 5);
    }
    return "";
  }

  EngineRecords& records_ = engine_records();
  NonZeroTerms terms_{};
  TestFileSystem system_;
  FileSystem& previous_ = file_system();
};

TEST_F(ForwardBatch, AgreesBitForBitWithThePlainPassOnRandomNetworks) {
  Networks networks(20261222);
  int faulting_vectors = 0;
  int compared_outputs = 0;
  for (int round = 0; round < 400; ++round) {
    const Networks::Kind kind = kKinds[round % 4];
    networks.make(records_, kind);
    find_nonzero_terms(records_, terms_);
    BatchValues inputs{};
    for (int k = 0; k < records_.shape.input_count; ++k) {
      for (float& value : inputs.value[k]) value = networks.uniform() * 1.5f + 0.5f;
    }
    const int count = networks.pick(1, kBatchLanes);
    std::string fault[kBatchLanes];
    float expected[kBatchLanes][kMaxNeurons];
    int first_fault = count;
    for (int lane = 0; lane < count; ++lane) {
      float lane_inputs[kMaxNeurons];
      for (int k = 0; k < records_.shape.input_count; ++k) lane_inputs[k] = inputs.value[k][lane];
      fault[lane] = plain_network(records_, lane_inputs, expected[lane]);
      if (!fault[lane].empty() && first_fault == count) first_fault = lane;
      faulting_vectors += !fault[lane].empty();

      // The engine's single pass keeps to the same rules.
      float outputs[kMaxNeurons];
      ASSERT_EQ(engine_pass(lane_inputs, outputs), fault[lane]) << "round " << round;
      for (int i = 0; fault[lane].empty() && i < records_.shape.output_count; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(outputs[i]),
                  std::bit_cast<std::uint32_t>(expected[lane][i]));
      }
    }
    for (VectorUnit unit : {VectorUnit::kBasic, VectorUnit::kWide}) {
      if (!has_vector_unit(unit)) continue;
      BatchValues outputs;
      ASSERT_EQ(forward_batch_on(unit, records_, terms_, inputs, count, outputs), first_fault)
          << "round " << round;
      for (int lane = 0; lane < first_fault; ++lane) {
        for (int i = 0; i < records_.shape.output_count; ++i) {
          ASSERT_EQ(std::bit_cast<std::uint32_t>(outputs.value[i][lane]),
                    std::bit_cast<std::uint32_t>(expected[lane][i]))
              << "round " << round << " lane " << lane << " output " << i;
          ++compared_outputs;
        }
      }
    }
  }
  // The rounds must have reached both outcomes in earnest.
  EXPECT_GT(faulting_vectors, 200);
  EXPECT_GT(compared_outputs, 50000);
}

// Whether the C library here is the one whose exponential the engine's
// repeats: 64-bit Linux, on a processor with fused multiply-add.
bool library_is_the_reference() {
#if defined(__GLIBC__) && defined(__x86_64__)
  return __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

// Every form of the engine's exponential must give the reference library's
// bits (elsewhere, the portable form's) for every argument the passes can
// give it, -(gain * sum) of two 4-byte reals, and for any other. Checked
// over the arguments where the library's sequence with fused multiply-add
// and the one without differ, strides through the 4-byte reals, products of
// random pairs, random 8-byte reals over the whole finite range of the
// result, and every real near the edges of the ranges with special cases.
TEST(Exponential, EveryFormGivesTheReferenceBitsForEveryKindOfArgument) {
  const bool reference_library = library_is_the_reference();
  std::vector<std::pair<const char*, std::function<void(const double*, double*, std::int32_t)>>>
      forms = {
          {"scalar",
           [](const double* a, double* r, std::int32_t n) {
             for (std::int32_t i = 0; i < n; ++i) r[i] = exponential(a[i]);
           }},
          {"basic unit", [](const double* a, double* r,
                            std::int32_t n) { exponentials_on(VectorUnit::kBasic, a, r, n); }},
      };
  if (reference_library) {
    // Otherwise the portable form is the reference itself.
    forms.push_back({"portable", [](const double* a, double* r, std::int32_t n) {
                       for (std::int32_t i = 0; i < n; ++i) r[i] = portable_exponential(a[i]);
                     }});
  }
  if (has_vector_unit(VectorUnit::kWide)) {
    forms.push_back({"wide unit", [](const double* a, double* r, std::int32_t n) {
                       exponentials_on(VectorUnit::kWide, a, r, n);
                     }});
  }
  constexpr std::int32_t kChunk = 4096;
  std::vector<double> arguments;
  std::uint64_t compared = 0;
  const auto check = [&](bool last) {
    if (arguments.size() < kChunk && !last) return;
    arguments.resize((arguments.size() + 3) / 4 * 4, 0.0);
    const std::int32_t count = static_cast<std::int32_t>(arguments.size());
    std::vector<double> expected(arguments.size());
    for (std::int32_t i = 0; i < count; ++i) {
      expected[i] = reference_library ? std::exp(arguments[i]) : portable_exponential(arguments[i]);
    }
    std::vector<double> results(arguments.size());
    for (const auto& [name, form] : forms) {
      form(arguments.data(), results.data(), count);
      for (std::int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(results[i]),
                  std::bit_cast<std::uint64_t>(expected[i]))
            << name << " " << std::hexfloat << arguments[i];
      }
    }
    compared += arguments.size();
    arguments.clear();
  };
  // Where the sequence with fused multiply-add and the one without differ.
  for (const double probe :
       {0x1.2beae456d79cp+1, 0x1.f05c62512d1ep+5, 0x1.d54d8b9b0004p+4, 0x1.3b552b489a9p-1,
        -0x1.45716222412c7p+5, 0x1.47d977e3fbd32p+6, -0x1.2760f0d0d58f2p+6, 0x1.864dac9812234p+4,
        0x1.734d970159fd4p+6, -0x1.423740552e594p+6, 0x1.0267917684cd6p+6, 0x1.18837020c764ep+6,
        -0x1.7edbca8fe3293p+5, 0x1.255a875d2bb28p+5, 0x1.958edd1657d4p+5, 0x1.c8c1c11cf9b8p+0}) {
    arguments.push_back(probe);
  }
  // Densely where no special case applies, 2^-54 to 512 in magnitude, and
  // sparsely through every other bit pattern.
  const std::uint32_t low = std::bit_cast<std::uint32_t>(0x1p-54f);
  const std::uint32_t high = std::bit_cast<std::uint32_t>(512.0f);
  for (std::uint32_t bits = low; bits < high && !::testing::Test::HasFailure(); bits += 23) {
    arguments.push_back(std::bit_cast<float>(bits));
    arguments.push_back(-std::bit_cast<float>(bits));
    check(false);
  }
  for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu && !::testing::Test::HasFailure(); bits += 997) {
    arguments.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    check(false);
  }
  std::mt19937_64 random(9);
  const float gains[] = {1.0f, -1.0f, 0.5f, 2.0f, 3.0f, -40.0f};
  for (int i = 0; i < (1 << 22) && !::testing::Test::HasFailure(); ++i) {
    const float sum = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0xC7FFFFFFu);
    const float gain =
        i % 2 ? gains[i % 6] : std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    arguments.push_back(-(static_cast<double>(gain) * sum));
    arguments.push_back(std::uniform_real_distribution<double>(-746.0, 710.0)(random));
    check(false);
  }
  for (const double edge : {0x1p-54, 512.0, 1024.0, 0x1p-1022, 708.39641853226410622,
                            709.782712893384, 745.1, 745.13321910194110842}) {
    for (const double sign : {1.0, -1.0}) {
      double value = sign * edge;
      for (int step = 0; step < 1000; ++step) value = std::nextafter(value, -INFINITY);
      for (int step = 0; step < 2000; ++step, value = std::nextafter(value, INFINITY)) {
        arguments.push_back(value);
      }
    }
  }
  for (const double special : {0.0, -0.0, HUGE_VAL, -HUGE_VAL, double{NAN}, double{-NAN}, 0x1p-1074,
                               -0x1p-1074, DBL_MAX, -DBL_MAX}) {
    arguments.push_back(special);
  }
  check(true);
  EXPECT_GT(compared, 50000000u);
}

TEST_F(ForwardBatch, ZeroTermsAreListedOutWhateverTheirSign) {
  records_ = EngineRecords{};
  records_.shape = {1, 4, {4, 2, 0, 0}, 2};
  const float column[4][2] = {{0.0f, 1.0f}, {-0.0f, 2.0f}, {3.0f, 0.0f}, {-0.0f, -0.0f}};
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 2; ++j) records_.weights.weight[0][k][j] = column[k][j];
  }
  NonZeroTerms& terms = terms_;
  find_nonzero_terms(records_, terms);
  ASSERT_EQ(terms.count[0][0], 1);
  EXPECT_EQ(terms.source[0][0][0], 2);
  EXPECT_EQ(terms.weight[0][0][0], 3.0f);
  ASSERT_EQ(terms.count[0][1], 2);
  EXPECT_EQ(terms.source[0][1][0], 0);
  EXPECT_EQ(terms.source[0][1][1], 1);
}

// Whole runs: the records and the report of a run of many vectors, as the
// passes one after another give them.
struct QueryCase {
  const char* name;
  int vectors;
  int faulting_vector;  // -1: none
  const char* fault;    // how it faults
};

// What the passes must give, from the rules: the default vector, then each
// query vector, until the first fault or the end of the query file.
std::string expected_run(const EngineRecords& r, const std::vector<std::vector<float>>& vectors,
                         std::string& report) {
  const float x_offset = std::bit_cast<float>(0x42824A3Eu);
  std::string records;
  for (const std::vector<float>& vector : vectors) {
    float value[kMaxNeurons];
    for (int i = 0; i < r.shape.input_count; ++i) value[i] = vector[i];
    std::string fault = store((static_cast<double>(value[0]) + x_offset) / 300.0f, value[0]);
    if (fault.empty()) fault = store((static_cast<double>(value[1]) + 34.375f) / 300.0f, value[1]);
    for (int i = 0; fault.empty() && i < r.shape.input_count; ++i) {
      const InputRange& range = r.inputs[i];
      fault = store((static_cast<double>(value[i]) - range.min) /
                        (static_cast<double>(range.max) - range.min),
                    value[i]);
      if (fault.empty()) fault = store(static_cast<double>(value[i]) * 0.8f + 0.1f, value[i]);
    }
    float outputs[kMaxNeurons];
    if (fault.empty()) fault = plain_network(r, value, outputs);
    for (int i = 0; fault.empty() && i < r.shape.output_count; ++i) {
      fault = store((static_cast<double>(outputs[i]) - 0.1f) / 0.8f, outputs[i]);
      if (fault.empty()) {
        const OutputRange& range = r.outputs[i];
        fault = store((static_cast<double>(range.max) - range.min) * outputs[i] + range.min,
                      outputs[i]);
      }
    }
    if (!fault.empty()) {
      report = fault;
      return records;
    }
    for (int i = 0; i < r.shape.output_count; ++i) {
      const std::array<char, kFieldWidth> field = format_fixed(outputs[i]);
      records += "  " + std::string(field.data(), kFieldWidth) + "\r\n";
    }
  }
  report = "F6501";
  return records;
}

std::string decimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

TEST(QueryBatches, GiveTheRecordsAndTheFirstFaultOfPassesOneByOne) {
  Networks networks(77);
  std::mt19937 random(5);
  for (int round = 0; round < 24; ++round) {
    EngineRecords network;
    Networks::Kind kind = kKinds[round % 3];
    // Exact reading in the network from the files needs a shape with layers.
    do networks.make(network, kind);
    while (network.shape.layer_count == 0);
    network.shape.input_count = network.shape.neuron_count[0] =
        std::max(2, network.shape.input_count);
    const int n = network.shape.input_count;

    std::string runs =
        std::to_string(network.shape.layer_count) + "\r\n" + std::to_string(n) + "\r\n";
    for (int layer = 1; layer <= network.shape.layer_count; ++layer) {
      runs += std::to_string(network.shape.neuron_count[layer]) + "\r\n";
    }
    runs += decimal(network.activation.low) + "\r\n" + decimal(network.activation.high) + "\r\n" +
            decimal(network.activation.gain) + "\r\n";
    std::string weights;
    for (int layer = 1; layer <= network.shape.layer_count; ++layer) {
      for (int j = 0; j < network.shape.neuron_count[layer]; ++j) {
        weights += decimal(network.weights.bias[layer - 1][j]) + "\r\n";
        for (int k = 0; k < network.shape.neuron_count[layer - 1]; ++k) {
          weights += decimal(network.weights.weight[layer - 1][k][j]) + "\r\n";
        }
      }
    }
    std::vector<std::vector<float>> vectors(1, std::vector<float>(n));
    for (int i = 0; i < n; ++i) {
      network.inputs[i] = {std::uniform_real_distribution<float>(0, 100)(random), -10.0f, 120.0f};
      if (i < 2) network.inputs[i].min = 0.0f, network.inputs[i].max = 1.2f;
      // A narrow range, where an outlying value overflows the scaling.
      if (i == n - 1 && round % 2 == 1) network.inputs[i] = {5e-31f, 0.0f, 1e-30f};
      vectors[0][i] = network.inputs[i].value;
      runs += decimal(network.inputs[i].value) + " " + decimal(network.inputs[i].min) + " " +
              decimal(network.inputs[i].max) + "\r\n";
    }
    for (int i = 0; i < network.shape.output_count; ++i) {
      network.outputs[i] = {-50.0f, 500.0f};
      runs += "-50 500\r\n";
    }

    // Many vectors, over more than one input block; some records the fast
    // reader leaves to the general one, some vectors that fault.
    const int count = round % 4 == 0 ? 7000 : std::uniform_int_distribution<int>(0, 300)(random);
    std::string query;
    for (int v = 0; v < count; ++v) {
      std::vector<float> vector(n);
      for (int i = 0; i < n; ++i) {
        vector[i] = std::uniform_real_distribution<float>(-5, 110)(random);
        const int form = std::uniform_int_distribution<int>(0, 60)(random);
        if (i == n - 1 && round % 2 == 1) {
          vector[i] = std::uniform_real_distribution<float>(0, 1e-30f)(random);
          if (form == 0) vector[i] = 1e10f;
        }
        std::string text = decimal(vector[i]);
        if (form == 1) text = "  " + text + " , 9";
        if (form == 2)
          text += "\n";
        else if (form == 3)
          text = "\r\n" + text + "\r\n";
        else
          text += "\r\n";
        query += text;
      }
      vectors.push_back(vector);
    }
    // A last vector cut short: read as far as it goes, no records.
    if (round % 3 == 2) query += "1.5\r\n";

    TempFolder folder;
    folder.write("runs.info", runs);
    folder.write("TRAINING.WEIGHTS", weights);
    folder.write("query.info", query);
    folder.write("results.out", "old\r\n");
    TestFileSystem system;
    const RunOutcome outcome = run_engine_in(folder.path(), system);

    network.activation.span =
        static_cast<float>(static_cast<double>(network.activation.high) - network.activation.low);
    std::string report;
    const std::string records = expected_run(network, vectors, report);
    ASSERT_EQ(outcome.status, 1) << "round " << round;
    ASSERT_EQ(outcome.err.substr(17, 5), report) << "round " << round;
    // A run that writes no record leaves the old results. Compared by
    // length and first difference: the files run to megabytes.
    const std::string results = folder.read("results.out");
    const std::string& expected = records.empty() ? std::string("old\r\n") : records;
    ASSERT_EQ(results.size(), expected.size()) << "round " << round;
    const auto difference = std::mismatch(results.begin(), results.end(), expected.begin());
    ASSERT_TRUE(difference.first == results.end())
        << "round " << round << ": first difference at byte "
        << (difference.first - results.begin());
  }
}

}  // namespace
}  // namespace pavnet

namespace pavnet {
namespace {

using testing::InstallFiles;
using testing::WholeRun;

// Whole runs drawn from the query reader's whole grammar, in memory, with
// short reads and across the input block: batches against passes one by
// one, every byte they leave.
TEST(WholeRuns, BatchesLeaveWhatPassesOneByOneLeave) {
  int normal_ends = 0;
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    const std::vector<std::uint8_t> bytes = testing::random_install_bytes(seed);
    const InstallFiles files = testing::install_from_bytes(bytes.data(), bytes.size());
    const WholeRun batches = testing::run_in_memory(files, Evaluation::kBatches);
    const WholeRun passes = testing::run_in_memory(files, Evaluation::kPassByPass);
    ASSERT_EQ(testing::first_difference(batches, passes), "") << "seed " << seed;
    normal_ends += batches.err.find("F6501: READ(query.info)") != std::string::npos;
  }
  // Runs to the end of the query file as well as runs that fault.
  EXPECT_GT(normal_ends, 100);
  EXPECT_LT(normal_ends, 280);
}

// A query value that receives none keeps its input's previous value as
// read: on the shipped network, whose default vector is the typical case,
// 40 typical vectors give 41 equal triples of records whichever way the
// thickness of one of them is left without a value, in the first vector
// or in a later one, at any lane of a batch.
TEST(WholeRuns, AValueLeftWithoutOneKeepsTheValueLastRead) {
  const std::string typical = "40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n";
  const char* const no_value[] = {",\r\n", ", ,\r\n", "3*,\r\n", "/\r\n", " , 7\r\n", "1*/\r\n"};
  for (const int vector : {0, 30, 31, 32, 35, 39}) {
    for (const char* thickness : no_value) {
      InstallFiles files = testing::shipped_install();
      for (int v = 0; v < 40; ++v) {
        files.query +=
            v == vector ? "40\r\n50\r\n" + std::string(thickness) + "15\r\n50\r\n50\r\n" : typical;
      }
      for (const Evaluation evaluation : {Evaluation::kBatches, Evaluation::kPassByPass}) {
        const WholeRun run = testing::run_in_memory(files, evaluation);
        ASSERT_EQ(run.results.size(), 41u * 3 * 12) << thickness << " in vector " << vector;
        for (std::size_t at = 36; at < run.results.size(); at += 36) {
          ASSERT_EQ(run.results.substr(at, 36), run.results.substr(0, 36))
              << thickness << " in vector " << vector << ", records from byte " << at;
        }
        EXPECT_EQ(run.err,
                  "\r\nrun-time error F6501: READ(query.info)\r\n- end of file encountered\r\n");
      }
    }
  }
}

}  // namespace
}  // namespace pavnet

namespace pavnet {
namespace {

// Once a read has found the end of query.info, the run is at its end: what
// a writer appends afterwards lends the run no vector.
TEST(WholeRuns, AQueryFileGrowingAfterItsEndLendsNoVector) {
  const std::string runs =
      "0\r\n3\r\n0\r\n1\r\n1\r\n0 0 1\r\n0 0 1\r\n30 0 100\r\n0 1\r\n0 1\r\n0 100\r\n";
  const std::string vector = "234.855\r\n265.625\r\n42\r\n";
  const std::string one_pass = "     1.000\r\n     1.000\r\n    42.000\r\n";
  for (const Evaluation evaluation : {Evaluation::kBatches, Evaluation::kPassByPass}) {
    for (const int vectors : {1, 40}) {
      testing::MemoryFileSystem system;
      std::string query;
      for (int v = 0; v < vectors; ++v) query += vector;
      system.files = {{"TRAINING.WEIGHTS", ""},
                      {"runs.info", runs},
                      {"query.info", query + "1\r\n2"},
                      {"results.out", ""}};
      system.appended_at_end["query.info"] = "0\r\n";
      {
        testing::EngineSession session(system);
        EXPECT_THROW(run_engine(evaluation), EngineEnded);
      }
      std::string expected = "      .217\r\n      .115\r\n    30.000\r\n";
      for (int v = 0; v < vectors; ++v) expected += one_pass;
      EXPECT_EQ(system.files["results.out"], expected) << vectors << " vectors";
      EXPECT_EQ(system.err,
                "\r\nrun-time error F6501: READ(query.info)\r\n- end of file encountered\r\n");
    }
  }
}

}  // namespace
}  // namespace pavnet
