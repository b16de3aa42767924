#pragma once

#include <cstdint>

#include "net/records.hpp"

namespace pavnet {

// Evaluates the network on scaled inputs, each step checked as it comes:
// the first fault ends the run with its report. The layer loops follow the
// shape, the counts bound only the copy in and the copy out.
void forward_pass(const EngineRecords& network, const float* inputs, std::int32_t input_count,
                  float* outputs, std::int32_t output_count);

}  // namespace pavnet
