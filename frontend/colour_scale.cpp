/*
 * Blends linearly between eight fixed colours, spaced evenly over a fraction that is first clamped
 * to 0 to 1.
 */
#include "colour_scale.hpp"

#include <algorithm>
#include <iterator>

namespace pavresp {

QColor colour_scale(double t) {
  static const QColor kStops[] = {{49, 54, 149},   {69, 117, 180}, {116, 173, 209}, {171, 217, 233},
                                  {254, 224, 144}, {253, 174, 97}, {244, 109, 67},  {215, 48, 39}};
  constexpr int kLast = static_cast<int>(std::size(kStops)) - 1;
  const double at = std::clamp(t, 0.0, 1.0) * kLast;
  // Keeps i + 1 inside the table: t = 1 gives at = 7, i = 6 and u = 1, which is exactly the last
  // colour.
  const int i = std::min(static_cast<int>(at), kLast - 1);
  const double u = at - i;
  const QColor& a = kStops[i];
  const QColor& b = kStops[i + 1];
  return QColor::fromRgbF(static_cast<float>(a.redF() + u * (b.redF() - a.redF())),
                          static_cast<float>(a.greenF() + u * (b.greenF() - a.greenF())),
                          static_cast<float>(a.blueF() + u * (b.blueF() - a.blueF())));
}

}  // namespace pavresp
