#pragma once

// Every fixed number of the slab model: the gear, the concrete, the slab
// assembly and the input box the data sets cover. Responses scale linearly
// with kWheelLoad. The slab model and the window that draws its gear and
// slabs both read them from here.
namespace pavement {

// Wide-body main gear: three axles in tandem along x, two wheels per axle
// along y, each tire a uniformly loaded rectangle.
inline constexpr int kAxleCount = 3;
inline constexpr int kWheelsPerAxle = 2;
inline constexpr double kTandemSpacing = 57.0;  // in., axle to axle
inline constexpr double kDualSpacing = 55.0;    // in., wheel to wheel
inline constexpr double kTireLengthX = 16.29;   // in.
inline constexpr double kTireWidthY = 13.75;    // in.
inline constexpr double kWheelLoad = 52000.0;   // lb
inline constexpr double kTireArea = kTireLengthX * kTireWidthY;
inline constexpr double kTirePressure = kWheelLoad / kTireArea;  // psi
// Gear footprint, outer tire edge to outer tire edge.
inline constexpr double kGearLengthX = (kAxleCount - 1) * kTandemSpacing + kTireLengthX;
inline constexpr double kGearWidthY = (kWheelsPerAxle - 1) * kDualSpacing + kTireWidthY;

// Concrete.
inline constexpr double kElasticModulus = 4.0e6;  // psi
inline constexpr double kPoisson = 0.15;

// Assembly of 2 x 2 square slabs meeting at the origin; the loaded slab is
// the one at x > 0, y > 0, whose inner edges x = 0 and y = 0 are the joints.
inline constexpr double kSlabSize = 300.0;  // in.

// The input box of the data sets, and the typical values of the presets.
inline constexpr double kXMin = 0.0, kXMax = 85.0;
inline constexpr double kYMin = 0.0, kYMax = 115.0;
inline constexpr double kKMin = 50.0, kKMax = 500.0;
inline constexpr double kThicknessMin = 12.0, kThicknessMax = 24.0;
inline constexpr double kLteMin = 25.0, kLteMax = 90.0;
inline constexpr double kTypicalK = 300.0;
inline constexpr double kTypicalThickness = 15.0;
inline constexpr double kTypicalLte = 50.0;

}  // namespace pavement
