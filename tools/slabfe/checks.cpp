// Full checks of the slab model, too slow for the test suite: the closed-form
// table, mesh convergence, the LTE calibration's accuracy and solve times.
// Prints tables; exits non-zero when a figure misses its tolerance.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calibration.hpp"
#include "case_solver.hpp"
#include "design.hpp"
#include "parallel.hpp"
#include "validation.hpp"

using namespace slabfe;

namespace {

// Signed: 102 against 100 gives +2, and 97 gives -3. The reference must not be zero.
double percent_off(double value, double reference) { return 100.0 * (value / reference - 1.0); }

// Interior and edge within 2 % everywhere; the corner formula is a fit, held
// to 6 % at two or more of the box's four (h, k) corners.
bool closed_forms() {
  // Names and limits are indexed by the value cast to LoadPosition below, so their order must
  // match that enumeration.
  const char* names[] = {"interior", "edge", "corner"};
  const double limits[] = {2.0, 2.0, 6.0};
  // Each pair is thickness, then k; concrete takes them the other way round. The first four are
  // the corners of the box, the fifth a point inside it.
  const double pairs[][2] = {{12, 50}, {12, 500}, {24, 50}, {24, 500}, {15, 300}};
  bool ok = true;
  int corners_within = 0;
  std::printf(
      "position  h    k    l      stress FE  closed   off%%   deflection FE  closed    off%%  "
      "unknowns\n");
  for (const auto& hk : pairs) {
    PlateMaterial m = concrete(hk[1], hk[0]);
    for (int p = 0; p < 3; ++p) {
      auto position = static_cast<LoadPosition>(p);
      ClosedForm cf = closed_form(position, m, kCheckLoad, kCheckRadius);
      SingleSlabResult fe = single_slab(position, m, kCheckLoad, kCheckRadius, 10.0, MeshOptions{});
      double ds = percent_off(fe.figures.stress, cf.stress);
      double dd = percent_off(fe.figures.deflection, cf.deflection);
      // Stress and deflection must both be within the limit for the position to pass.
      bool pass = std::abs(ds) <= limits[p] && std::abs(dd) <= limits[p];
      if (position == LoadPosition::corner) {
        // Comparing addresses works because hk is a reference into pairs. It leaves the fifth pair
        // out of the count, though its row is still printed. A corner miss does not fail the check
        // by itself; only the final count decides.
        if (pass && &hk != &pairs[4]) ++corners_within;
      } else {
        ok = ok && pass;
      }
      std::printf("%-9s %4.0f %4.0f %6.2f %9.1f %8.1f %6.2f %12.5f %9.5f %6.2f %8d%s\n", names[p],
                  hk[0], hk[1], m.radius_of_relative_stiffness(), fe.figures.stress, cf.stress, ds,
                  fe.figures.deflection, cf.deflection, dd, fe.unknowns, pass ? "" : "  beyond");
    }
  }
  std::printf("corner within 6 %% at %d of the 4 box corners\n", corners_within);
  return ok && corners_within >= 2;
}

// Solves each preset on the production mesh and on one with half the element size, and takes the
// finer result as the reference.
bool convergence() {
  bool ok = true;
  std::printf(
      "preset  mesh  unknowns  sigma_x   sigma_y   deflection   off%% x  off%% y  off%% d\n");
  for (int p = 0; p < kPresetCount; ++p) {
    CaseInput in = preset_case(p);
    CaseResult r[2];
    for (int level = 0; level < 2; ++level) {
      MeshOptions mesh{level == 0 ? 1.0 : 0.5};
      // The table is computed on the mesh it is given, so each level needs its own and the
      // comparison includes the calibration's mesh error.
      LteCalibration calibration(mesh, core_count());
      r[level] = solve_case(in, calibration, mesh);
    }
    // A second loop, because the first row already needs the fine result in r[1]. The fine row is
    // compared with itself and shows zeros.
    for (int level = 0; level < 2; ++level) {
      const Responses& s = r[level].responses;
      const Responses& f = r[1].responses;
      double dx = percent_off(s.sigma_x.value, f.sigma_x.value);
      double dy = percent_off(s.sigma_y.value, f.sigma_y.value);
      double dd = percent_off(s.deflection.value, f.deflection.value);
      // Only the production mesh is judged, at 1 % for each of the three figures.
      if (level == 0) ok = ok && std::abs(dx) <= 1 && std::abs(dy) <= 1 && std::abs(dd) <= 1;
      std::printf("%-7s %4.2f %9d %9.2f %9.2f %12.6f %7.2f %7.2f %7.2f\n", kPresetNames[p],
                  level == 0 ? 1.0 : 0.5, s.unknowns, s.sigma_x.value, s.sigma_y.value,
                  s.deflection.value, dx, dy, dd);
    }
  }
  return ok;
}

// The calibrated joint measured with the reference load, over the box's
// corners and targets across 25-90 %.
bool lte_accuracy() {
  bool ok = true;
  MeshOptions mesh;
  LteCalibration calibration(mesh, core_count());
  const double pairs[][2] = {{12, 500}, {12, 50}, {24, 500}, {24, 50}, {15, 300}, {18, 120}};
  const double targets[] = {25, 40, 50, 65, 75, 90};
  double worst = 0.0;
  std::printf("joint  h    k    l       target%%  measured%%  AGG psi     AGG/kl\n");
  for (const auto& hk : pairs) {
    PlateMaterial m = concrete(hk[1], hk[0]);
    double l = m.radius_of_relative_stiffness();
    for (int d = 0; d < 2; ++d) {
      Direction normal = d == 0 ? Direction::x : Direction::y;
      for (double target : targets) {
        double agg = calibration.joint_stiffness(normal, target, m);
        // Solved directly with the slab's own thickness and k, whereas the table uses 15 in.
        // slabs. The difference therefore covers both the interpolation and the assumption that f
        // and l alone determine the LTE.
        double measured = 100.0 * reference_lte(normal, m, agg, mesh);
        // The miss is in percentage points: a target of 50 measured as 50.4 counts as 0.4.
        worst = std::max(worst, std::abs(measured - target));
        std::printf("%-6s %4.0f %4.0f %6.2f %8.1f %10.3f %10.1f %9.4f\n", d == 0 ? "x" : "y", hk[0],
                    hk[1], l, target, measured, agg, agg / (m.subgrade * l));
      }
    }
  }
  ok = worst <= 1.0;
  std::printf("largest miss %.3f points\n", worst);
  return ok;
}

// One case on one thread with the calibration prepared beforehand, at mesh
// scales 2, 1 and 0.5.
bool timing() {
  CaseInput in = preset_case(0);
  std::printf("mesh  unknowns  seconds per case (one thread, calibration excluded)\n");
  for (double scale : {2.0, 1.0, 0.5}) {
    MeshOptions mesh{scale};
    LteCalibration calibration(mesh, core_count());
    // An untimed solve that fills the table columns this case needs, so the timed repeats find
    // them ready.
    solve_case(in, calibration, mesh);
    int repeats = scale >= 1 ? 10 : 3;
    auto t0 = std::chrono::steady_clock::now();
    CaseResult r;
    for (int i = 0; i < repeats; ++i) r = solve_case(in, calibration, mesh);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%4.1f %9d %10.3f\n", scale, r.responses.unknowns, s / repeats);
  }
  MeshOptions mesh;
  auto t0 = std::chrono::steady_clock::now();
  // A fresh table with one job, since the columns computed above would hide the cost being
  // measured.
  LteCalibration calibration(mesh, 1);
  // l grows with thickness and falls as k rises, so the thinnest slab on the stiffest subgrade
  // gives the low end and the opposite pair the high end.
  calibration.prepare(concrete(kKMax, kThicknessMin).radius_of_relative_stiffness(),
                      concrete(kKMin, kThicknessMax).radius_of_relative_stiffness());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("calibration table for the whole box, one thread: %.2f s\n", s);
  // Times are only reported; no limit is applied to them.
  return true;
}

}  // namespace

// Runs the checks named on the command line, or all of them without arguments, in the order of the
// table below. The exit status is 1 if a check that ran has failed.
int main(int argc, char** argv) {
  struct Check {
    const char* name;
    bool (*run)();
  };
  const Check checks[] = {{"closed-forms", closed_forms},
                          {"convergence", convergence},
                          {"lte", lte_accuracy},
                          {"timing", timing}};
  bool ok = true;
  for (const Check& c : checks) {
    bool wanted = argc < 2;
    for (int i = 1; i < argc; ++i) wanted = wanted || std::strcmp(argv[i], c.name) == 0;
    if (!wanted) continue;
    std::printf("== %s\n", c.name);
    // Run before it is combined with ok, so an earlier failure does not keep later checks from
    // running.
    bool pass = c.run();
    std::printf("%s\n", pass ? "pass" : "FAIL");
    ok = ok && pass;
  }
  return ok ? 0 : 1;
}
