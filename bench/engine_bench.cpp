// The engine's three hot parts alone: the reader on query values, the
// forward pass of a 6-10-10-3 network, and the result field.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "io/record_input.hpp"
#include "io/posix_file_system.hpp"
#include "io/record_output.hpp"
#include "net/forward_pass.hpp"
#include "net/records.hpp"
#include "net/start_up.hpp"

namespace {

// Serves the same query vector over and over, so the reader never meets the
// end and the disk stays out of the figure.
class EndlessQuery : public pavnet::PosixFileSystem {
 public:
  EndlessQuery() {
    constexpr std::string_view kVector = "40\r\n50.125\r\n300\r\n15\r\n47.5\r\n63.25\r\n";
    while (block_.size() + kVector.size() <= pavnet::kInputBlockSize) block_ += kVector;
  }
  pavnet::OpenResult open(const char*, pavnet::Access) override { return {}; }
  pavnet::CallResult read(pavnet::FileHandle, void* bytes, std::size_t count) override {
    const std::size_t given = std::min(count, block_.size());
    std::memcpy(bytes, block_.data(), given);
    return {pavnet::Outcome::kDone, static_cast<std::int64_t>(given)};
  }

 private:
  std::string block_;
};

void read_values_one_real(benchmark::State& state) {
  EndlessQuery system;
  pavnet::FileSystem& previous = pavnet::file_system();
  pavnet::use_file_system(system);
  pavnet::reset_engine();
  pavnet::TextUnit& unit = pavnet::open_existing(pavnet::kQueryUnit, "query.info", 10);
  float value = 0.0f;
  for (auto _ : state) {
    pavnet::read_values(unit, {value});
    benchmark::DoNotOptimize(value);
  }
  pavnet::reset_engine();
  pavnet::use_file_system(previous);
}
BENCHMARK(read_values_one_real);

void forward_pass_6_10_10_3(benchmark::State& state) {
  pavnet::reset_engine();
  pavnet::EngineRecords& records = pavnet::engine_records();
  records.shape = {3, 6, {6, 10, 10, 3}, 3};
  records.activation = {0.0f, 1.0f, 1.0f, 1.0f};
  unsigned seed = 12345;
  auto next_weight = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  for (int layer = 0; layer < 3; ++layer) {
    for (int j = 0; j < pavnet::kMaxNeurons; ++j) {
      records.weights.bias[layer][j] = next_weight();
      for (float& weight : records.weights.weight[layer][j]) weight = next_weight();
    }
  }
  const float inputs[6] = {0.3f, 0.5f, 0.7f, 0.2f, 0.9f, 0.4f};
  float outputs[3];
  for (auto _ : state) {
    pavnet::forward_pass(inputs, 6, outputs, 3);
    benchmark::DoNotOptimize(outputs);
  }
}
BENCHMARK(forward_pass_6_10_10_3);

void format_fixed_typical(benchmark::State& state) {
  const float values[] = {953.861f, 528.03f, 0.366f, -12.5f, 0.0625f, 10000.0f, 47.125f, -0.004f};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pavnet::format_fixed(values[i]));
    i = (i + 1) % (sizeof values / sizeof values[0]);
  }
}
BENCHMARK(format_fixed_typical);

}  // namespace

BENCHMARK_MAIN();
