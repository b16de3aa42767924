#pragma once

#include <QColor>

namespace pavresp {

// The colour of a value at fraction t (0 to 1) of its range, from dark blue
// through pale yellow to red: the plots' maps and the slabs' stresses.
QColor colour_scale(double t);

}  // namespace pavresp
