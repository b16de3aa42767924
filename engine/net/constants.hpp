#pragma once

#include <bit>

// The numbers the engine is built around, in one place for everything that
// must agree with it (the trainer models the engine with these).
namespace pavnet {

inline constexpr int kMaxLayers = 3;
inline constexpr int kMaxNeurons = 50;

// The gear-position transform: (x + kXOffset) / kPositionDivisor, and the
// same for y with kYOffset. kXOffset is one step above the 4-byte real
// nearest to 65.145: the offset the network was trained with.
inline constexpr float kXOffset = std::bit_cast<float>(0x42824A3Eu);
inline constexpr float kYOffset = 34.375f;
inline constexpr float kPositionDivisor = 300.0f;

// Inputs scale into, and outputs unscale from, kScaleOffset to
// kScaleOffset + kScaleFactor.
inline constexpr float kScaleFactor = 0.8f;
inline constexpr float kScaleOffset = 0.1f;

}  // namespace pavnet
