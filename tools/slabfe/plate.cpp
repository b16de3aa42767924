/*
 * Builds and solves the sparse equations of rectangular plates that are meshed on common grid
 * lines and coupled by springs. The PlateSystem constructor numbers the nodes slab by slab, adds
 * up the element matrices, makes one matrix per joint at unit stiffness and collects the loads.
 * After that, solve only scales and adds the joint matrices, factorises, and turns the nodal
 * result into deflections and moments. Node n owns unknowns 3n to 3n + 2, and slabs share no
 * nodes, so the joints alone couple them.
 */
#include "plate.hpp"

#include <Eigen/Sparse>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <numbers>
#include <utility>

namespace slabfe {

namespace {

int line_index(const std::vector<double>& lines, double x) {
  auto it = std::lower_bound(lines.begin(), lines.end(), x - 1e-9);
  if (it == lines.end() || std::abs(*it - x) > 1e-9) {
    throw std::invalid_argument("a slab edge is not a grid line");
  }
  return static_cast<int>(it - lines.begin());
}

struct SlabGrid {
  int ix0, ix1, iy0, iy1;  // first and last grid line of the slab
  int first_node;
  int nx() const { return ix1 - ix0 + 1; }
  int ny() const { return iy1 - iy0 + 1; }
  // Takes grid line numbers of the whole problem, not of the slab; i runs fastest. With ix0 = 2,
  // ix1 = 5, iy0 = 1 and first_node = 10, nx is 4 and node(3, 2) is 10 + 4 + 1 = 15.
  int node(int i, int j) const { return first_node + (j - iy0) * nx() + (i - ix0); }
};

using Triplets = std::vector<Eigen::Triplet<double>>;

// Elements and their matrices depend only on the element's sides, which
// tensor grids repeat.
class ElementCache {
 public:
  struct Entry {
    PlateElement element;
    ElementMatrix stiffness;
  };
  explicit ElementCache(const PlateMaterial& m) : material_(m) {}
  // The sides are compared exactly, so sides differing by rounding get separate entries, which
  // costs time but not accuracy. The returned reference survives later insertions because std::map
  // does not move its entries.
  const Entry& get(double dx, double dy) {
    auto key = std::make_pair(dx, dy);
    auto it = cache_.find(key);
    if (it == cache_.end()) {
      PlateElement e(dx / 2, dy / 2);
      ElementMatrix k = e.bending_stiffness(material_.rigidity(), material_.poisson) +
                        e.foundation_stiffness(material_.subgrade);
      it = cache_.emplace(key, Entry{e, k}).first;
    }
    return it->second;
  }

 private:
  PlateMaterial material_;
  std::map<std::pair<double, double>, Entry> cache_;
};

// Element corner (in element order) to the grid node offsets (di, dj).
constexpr int kCornerDi[4] = {0, 1, 1, 0};
constexpr int kCornerDj[4] = {0, 0, 1, 1};

// Maps the element's local unknowns to global ones, for both assembly and moment recovery. Corner
// 2, for instance, is node (i + 1, j + 1) and fills places 6 to 8.
std::array<int, kElementDofs> element_dofs(const SlabGrid& g, int i, int j) {
  std::array<int, kElementDofs> dofs{};
  for (int c = 0; c < 4; ++c) {
    int n = g.node(i + kCornerDi[c], j + kCornerDj[c]);
    for (int d = 0; d < 3; ++d) dofs[3 * c + d] = 3 * n + d;
  }
  return dofs;
}

// Springs of stiffness s per unit length on the difference of two edges'
// deflections, which along an element edge is the cubic Hermite interpolant
// of the end nodes' w and slope along the edge.
void add_joint_segment(Triplets& t, double s, double len, const std::array<int, 4>& lower,
                       const std::array<int, 4>& upper) {
  double l = len;
  Eigen::Matrix4d m;
  // Integrals of products of the Hermite cubics, before the factor s * l / 420. The four
  // deflection terms 156 + 54 + 54 + 156 add up to 420, so a uniform unit gap gives a total force
  // of s * l.
  m << 156, 22 * l, 54, -13 * l, 22 * l, 4 * l * l, 13 * l, -3 * l * l, 54, 13 * l, 156, -22 * l,
      -13 * l, -3 * l * l, -22 * l, 4 * l * l;
  m *= s * l / 420.0;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // The spring energy depends on lower minus upper: plus signs within an edge, minus signs
      // across. Equal movement of both edges therefore produces no force.
      t.emplace_back(lower[r], lower[c], m(r, c));
      t.emplace_back(upper[r], upper[c], m(r, c));
      t.emplace_back(lower[r], upper[c], -m(r, c));
      t.emplace_back(upper[r], lower[c], -m(r, c));
    }
  }
}

// The joint's springs at unit stiffness.
void add_joint(Triplets& t, const PlateProblem& p, const std::vector<SlabGrid>& grids,
               const JointLine& joint) {
  const SlabGrid& lo = grids.at(joint.lower);
  const SlabGrid& up = grids.at(joint.upper);
  bool normal_x = joint.normal == Direction::x;
  // Compares grid line numbers, not coordinates: the low slab's last line must be the high slab's
  // first.
  if (normal_x ? lo.ix1 != up.ix0 : lo.iy1 != up.iy0) {
    throw std::invalid_argument("joined slabs do not share an edge");
  }
  // Only the stretch both slabs have in common is coupled. Ranges 0 to 6 and 4 to 10 give segments
  // 4 and 5; slabs that do not overlap along the joint get no springs.
  int from = normal_x ? std::max(lo.iy0, up.iy0) : std::max(lo.ix0, up.ix0);
  int to = normal_x ? std::min(lo.iy1, up.iy1) : std::min(lo.ix1, up.ix1);
  const std::vector<double>& along = normal_x ? p.ys : p.xs;
  int slope = normal_x ? 2 : 1;  // dof of the slope along the joint
  auto edge_node = [&](const SlabGrid& g, bool lower_side, int k) {
    if (normal_x) return g.node(lower_side ? g.ix1 : g.ix0, k);
    return g.node(k, lower_side ? g.iy1 : g.iy0);
  };
  for (int k = from; k < to; ++k) {
    int a0 = edge_node(lo, true, k), a1 = edge_node(lo, true, k + 1);
    int b0 = edge_node(up, false, k), b1 = edge_node(up, false, k + 1);
    add_joint_segment(t, 1.0, along[k + 1] - along[k],
                      {3 * a0, 3 * a0 + slope, 3 * a1, 3 * a1 + slope},
                      {3 * b0, 3 * b0 + slope, 3 * b1, 3 * b1 + slope});
  }
}

// Integrates a circular patch by sub-cells whose centres fall inside it,
// rescaled to the circle's exact total load.
constexpr int kCircleSubcells = 32;

// Returns the area loaded.
double add_patch(Eigen::VectorXd& f, const PlateProblem& p, const SlabGrid& g,
                 const LoadPatch& patch) {
  double area = 0.0;
  const SlabRect box{patch.x0, patch.x1, patch.y0, patch.y1};
  // The radius comes from the box's x side alone, so a circle's box has to be square.
  double cx = (box.x0 + box.x1) / 2, cy = (box.y0 + box.y1) / 2, r = (box.x1 - box.x0) / 2;
  for (int j = g.iy0; j < g.iy1; ++j) {
    // Clips the patch to this row of elements; a patch that merely touches the row is skipped.
    double y0 = std::max(p.ys[j], box.y0), y1 = std::min(p.ys[j + 1], box.y1);
    if (y1 <= y0) continue;
    for (int i = g.ix0; i < g.ix1; ++i) {
      double x0 = std::max(p.xs[i], box.x0), x1 = std::min(p.xs[i + 1], box.x1);
      if (x1 <= x0) continue;
      double a = (p.xs[i + 1] - p.xs[i]) / 2, b = (p.ys[j + 1] - p.ys[j]) / 2;
      double xc = p.xs[i] + a, yc = p.ys[j] + b;
      PlateElement e(a, b);
      ElementVector fe = ElementVector::Zero();
      if (patch.shape == LoadPatch::Shape::rectangle) {
        // The clipped limits are passed in element coordinates from -1 to 1. For an element from 0
        // to 10 and a patch starting at 4, the lower limit is (4 - 5) / 5 = -0.2.
        fe = e.pressure_load(patch.pressure, (x0 - xc) / a, (x1 - xc) / a, (y0 - yc) / b,
                             (y1 - yc) / b);
        area += (x1 - x0) * (y1 - y0);
      } else {
        double sx = 2.0 / kCircleSubcells, sy = 2.0 / kCircleSubcells;
        for (int u = 0; u < kCircleSubcells; ++u) {
          for (int v = 0; v < kCircleSubcells; ++v) {
            double xi0 = -1 + u * sx, eta0 = -1 + v * sy;
            double mx = xc + a * (xi0 + sx / 2), my = yc + b * (eta0 + sy / 2);
            // A sub-cell counts whole or not at all, so the summed area only approximates the
            // circle. The constructor corrects for that with the returned area.
            if ((mx - cx) * (mx - cx) + (my - cy) * (my - cy) > r * r) continue;
            fe += e.pressure_load(patch.pressure, xi0, xi0 + sx, eta0, eta0 + sy);
            area += a * b * sx * sy;
          }
        }
      }
      auto dofs = element_dofs(g, i, j);
      for (int d = 0; d < kElementDofs; ++d) f(dofs[d]) += fe(d);
    }
  }
  return area;
}

}  // namespace

struct PlateSystem::Impl {
  PlateProblem problem;
  std::vector<SlabGrid> grids;
  // Filled during assembly and read again by solve, which needs the same elements for the
  // curvatures.
  ElementCache cache;
  Eigen::SparseMatrix<double> plates;               // bending and foundation
  std::vector<Eigen::SparseMatrix<double>> joints;  // each at unit stiffness
  Eigen::VectorXd load;
  Eigen::SimplicialLLT<Eigen::SparseMatrix<double>> solver;
  // solve changes this flag and the solver, so one PlateSystem serves one thread at a time.
  bool analysed = false;

  explicit Impl(const PlateProblem& p) : problem(p), cache(p.material) {}
};

PlateSystem::PlateSystem(const PlateProblem& p) : impl_(std::make_unique<Impl>(p)) {
  // Has to come first, since line_index searches the lines by bisection.
  if (!std::is_sorted(p.xs.begin(), p.xs.end()) || !std::is_sorted(p.ys.begin(), p.ys.end())) {
    throw std::invalid_argument("grid lines must be sorted");
  }
  std::vector<SlabGrid>& grids = impl_->grids;
  int nodes = 0;
  for (const SlabRect& s : p.slabs) {
    SlabGrid g{line_index(p.xs, s.x0), line_index(p.xs, s.x1), line_index(p.ys, s.y0),
               line_index(p.ys, s.y1), nodes};
    // Also refuses reversed slabs. Every slab thus has at least one element, on which the
    // averaging in solve relies.
    if (g.ix1 <= g.ix0 || g.iy1 <= g.iy0) throw std::invalid_argument("empty slab");
    nodes += g.nx() * g.ny();
    grids.push_back(g);
  }
  int n = 3 * nodes;

  Triplets triplets;
  for (const SlabGrid& g : grids) {
    for (int j = g.iy0; j < g.iy1; ++j) {
      for (int i = g.ix0; i < g.ix1; ++i) {
        const ElementMatrix& k =
            impl_->cache.get(p.xs[i + 1] - p.xs[i], p.ys[j + 1] - p.ys[j]).stiffness;
        auto dofs = element_dofs(g, i, j);
        for (int r = 0; r < kElementDofs; ++r) {
          for (int c = 0; c < kElementDofs; ++c) triplets.emplace_back(dofs[r], dofs[c], k(r, c));
        }
      }
    }
  }
  impl_->plates.resize(n, n);
  // setFromTriplets sums entries at the same place, and that sum is the assembly of neighbouring
  // elements.
  impl_->plates.setFromTriplets(triplets.begin(), triplets.end());
  for (const JointLine& joint : p.joints) {
    triplets.clear();
    add_joint(triplets, p, grids, joint);
    // Full size even though few entries are filled, so that solve can add it to the plate matrix
    // directly.
    Eigen::SparseMatrix<double> j(n, n);
    j.setFromTriplets(triplets.begin(), triplets.end());
    impl_->joints.push_back(std::move(j));
  }

  impl_->load = Eigen::VectorXd::Zero(n);
  for (const LoadPatch& patch : p.loads) {
    // Each patch gets its own vector, so that rescaling a circle leaves the other loads alone.
    Eigen::VectorXd fp = Eigen::VectorXd::Zero(n);
    double area = 0.0;
    // A patch may lie across several slabs; the area is summed over all of them before the circle
    // is scaled.
    for (const SlabGrid& g : grids) area += add_patch(fp, p, g, patch);
    if (patch.shape == LoadPatch::Shape::circle && area > 0) {
      double r = (patch.x1 - patch.x0) / 2;
      // With r = 10 and a summed area of 310, the factor is 314.16 / 310, about 1.013. A circle
      // reaching past the slabs puts its full load on the part inside.
      fp *= std::numbers::pi * r * r / area;
    }
    impl_->load += fp;
  }
}

PlateSystem::~PlateSystem() = default;

PlateSolution PlateSystem::solve(const std::vector<double>& joint_stiffness) {
  Impl& m = *impl_;
  const PlateProblem& p = m.problem;
  if (joint_stiffness.size() != m.joints.size()) {
    throw std::invalid_argument("one stiffness per joint needed");
  }
  // Joints of zero stiffness keep their (zero) entries, so every solve has
  // the same pattern and the ordering is computed once.
  Eigen::SparseMatrix<double> k = m.plates;
  for (std::size_t j = 0; j < m.joints.size(); ++j) {
    // Written as a negation so that NaN is refused too.
    if (!(joint_stiffness[j] >= 0.0)) throw std::invalid_argument("negative joint stiffness");
    k += joint_stiffness[j] * m.joints[j];
  }
  // A simplicial factorisation with AMD ordering: on these tensor-grid plates
  // it is as fast as a supernodal one and runs on the calling thread only.
  if (!m.analysed) {
    m.solver.analyzePattern(k);
    m.analysed = true;
  }
  m.solver.factorize(k);
  if (m.solver.info() != Eigen::Success) {
    throw SolveError("the stiffness matrix could not be factorised");
  }
  Eigen::VectorXd u = m.solver.solve(m.load);
  // A factorisation can succeed and still give infinities or NaN, hence the test of the values
  // themselves.
  if (m.solver.info() != Eigen::Success || !u.allFinite()) throw SolveError("the solve failed");

  PlateSolution out;
  out.unknowns = static_cast<int>(u.size());
  double d = p.material.rigidity(), nu = p.material.poisson;
  for (const SlabGrid& g : m.grids) {
    SlabField s;
    // The extra 1 is there because ix1 is the last line itself, not one past it.
    s.xs.assign(p.xs.begin() + g.ix0, p.xs.begin() + g.ix1 + 1);
    s.ys.assign(p.ys.begin() + g.iy0, p.ys.begin() + g.iy1 + 1);
    int count = g.nx() * g.ny();
    s.w.resize(count);
    s.mx.assign(count, 0.0);
    s.my.assign(count, 0.0);
    s.mxy.assign(count, 0.0);
    // Counts the elements meeting at each node: 1 at a slab corner, 2 on an edge, 4 inside.
    // Curvatures jump between elements, so each element adds its own value and the sum is divided
    // by this count.
    std::vector<int> shares(count, 0);
    for (int q = 0; q < count; ++q) s.w[q] = u(3 * (g.first_node + q));
    for (int j = g.iy0; j < g.iy1; ++j) {
      for (int i = g.ix0; i < g.ix1; ++i) {
        const PlateElement& e = m.cache.get(p.xs[i + 1] - p.xs[i], p.ys[j + 1] - p.ys[j]).element;
        auto dofs = element_dofs(g, i, j);
        ElementVector ue;
        for (int r = 0; r < kElementDofs; ++r) ue(r) = u(dofs[r]);
        for (int c = 0; c < 4; ++c) {
          Eigen::Vector3d kappa = e.curvature(kCornerXi[c], kCornerEta[c]) * ue;
          int q = g.node(i + kCornerDi[c], j + kCornerDj[c]) - g.first_node;
          // Plate bending law with Poisson coupling between the two directions. By this sign a
          // positive moment means tension at the bottom face.
          s.mx[q] += -d * (kappa(0) + nu * kappa(1));
          s.my[q] += -d * (kappa(1) + nu * kappa(0));
          s.mxy[q] += -d * (1 - nu) * kappa(2);
          ++shares[q];
        }
      }
    }
    for (int q = 0; q < count; ++q) {
      s.mx[q] /= shares[q];
      s.my[q] /= shares[q];
      s.mxy[q] /= shares[q];
    }
    out.slabs.push_back(std::move(s));
  }
  return out;
}

PlateSolution solve_plate(const PlateProblem& p) {
  std::vector<double> stiffness;
  for (const JointLine& joint : p.joints) stiffness.push_back(joint.stiffness);
  return PlateSystem(p).solve(stiffness);
}

double nearest_node_value(const SlabField& slab, const std::vector<double>& field, double x,
                          double y) {
  auto nearest = [](const std::vector<double>& lines, double v) {
    auto it = std::lower_bound(lines.begin(), lines.end(), v);
    if (it == lines.end()) return static_cast<int>(lines.size()) - 1;
    if (it != lines.begin() && v - *(it - 1) < *it - v) --it;
    return static_cast<int>(it - lines.begin());
  };
  return field.at(slab.index(nearest(slab.xs, x), nearest(slab.ys, y)));
}

}  // namespace slabfe
