#pragma once

#include "conversions.hpp"
#include "front_end_setup.hpp"

#include <QString>

#include <array>
#include <cstddef>

namespace pavresp {

// The six inputs in the engine's order, named as their lists' tooltips name them.
inline constexpr std::array<const char*, kInputCount> kInputNames{
    "x-distance",
    "y-distance",
    "modulus of subgrade",
    "slab thickness",
    "load transfer efficiency in the x-direction",
    "load transfer efficiency in the y-direction",
};

inline constexpr std::size_t kResultCount = kOutputCount;

using ResultTexts = std::array<QString, kResultCount>;

// What the actions read and change on the window: the texts of the six
// input lists, the three result boxes with the inputs they were computed
// for and the warning that describes them, and the modal failure message.
class FormControls {
 public:
  virtual QString input_text(std::size_t index) const = 0;
  virtual void set_input_text(std::size_t index, const QString& text) = 0;
  // All three boxes at once, the inputs they are for, and the warning:
  // empty when there is none.
  virtual void show_results(const ResultTexts& texts, const InputVector& inputs,
                            const QString& warning) = 0;
  virtual void show_failure(const QString& message) = 0;
  // A run that ended without values: the message, and from now on the
  // values shown no longer pass for current.
  virtual void show_run_failure(const QString& message) = 0;

 protected:
  ~FormControls() = default;
};

}  // namespace pavresp
