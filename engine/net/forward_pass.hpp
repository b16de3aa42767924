#pragma once

#include <cstdint>

namespace pavnet {

// Evaluates the network on scaled inputs; the layer loops follow the shape,
// the counts bound only the copy in and the copy out.
void forward_pass(const float* inputs, std::int32_t input_count, float* outputs,
                  std::int32_t output_count);

}  // namespace pavnet
