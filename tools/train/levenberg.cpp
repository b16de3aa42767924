/*
 * Fits a dense network's weights and biases by damped Gauss-Newton steps and returns the
 * parameters that did best on the validation set. The parameters live in two forms: a flat vector
 * for the linear algebra and a list of layers for evaluating the network, with pack and unpack
 * converting between them. Each iteration runs the network forward, turns the errors into shaped
 * residuals, builds their Jacobian by back-propagation and solves for a step. The parameter order
 * and the residual order must agree across these stages, since they are matched by position alone.
 */
#include "levenberg.hpp"

#include <cmath>
#include <random>
#include <stdexcept>

namespace pavtrain {
namespace {

// Parameters in the weights file's order: per layer, per neuron, the bias
// and then the weights from each source.
Eigen::VectorXd pack(const std::vector<Layer>& layers) {
  Eigen::Index count = 0;
  for (const Layer& l : layers) count += l.weight.size() + l.bias.size();
  Eigen::VectorXd theta(count);
  Eigen::Index at = 0;
  for (const Layer& l : layers)
    for (Eigen::Index j = 0; j < l.bias.size(); ++j) {
      theta(at++) = l.bias(j);
      for (Eigen::Index k = 0; k < l.weight.cols(); ++k) theta(at++) = l.weight(j, k);
    }
  return theta;
}

// Shapes come from the layers, so they must already have the sizes that theta was packed from;
// only the values are overwritten.
void unpack(const Eigen::VectorXd& theta, std::vector<Layer>& layers) {
  Eigen::Index at = 0;
  for (Layer& l : layers)
    for (Eigen::Index j = 0; j < l.bias.size(); ++j) {
      l.bias(j) = theta(at++);
      for (Eigen::Index k = 0; k < l.weight.cols(); ++k) l.weight(j, k) = theta(at++);
    }
}

// With L layers, activation has L + 1 entries and slope has L, so slope[l] belongs to activation[l
// + 1]. Without with_slope, slope stays empty.
struct Pass {
  std::vector<Eigen::MatrixXd> activation;  // [0] is the input
  std::vector<Eigen::MatrixXd> slope;       // d activation / d net input, per computing layer
};

// The plain logistic 1 / (1 + exp(-gain * net input)) of a layer's neurons.
Eigen::MatrixXd unit_logistic(const Layer& l, double gain, const Eigen::MatrixXd& input) {
  Eigen::MatrixXd sum = l.weight * input;
  sum.colwise() += l.bias;
  return sum.unaryExpr([&](double s) { return 1.0 / (1.0 + std::exp(-gain * s)); });
}

Pass run(const std::vector<Layer>& layers, const Activation& a, const Eigen::MatrixXd& input,
         bool with_slope) {
  const double low = a.low, span = double{a.high} - a.low, gain = a.gain;
  Pass pass;
  pass.activation.push_back(input);
  for (const Layer& l : layers) {
    const Eigen::MatrixXd logistic = unit_logistic(l, gain, pass.activation.back());
    pass.activation.push_back((span * logistic.array() + low).matrix());
    // The logistic f has derivative gain * f * (1 - f), which the output span stretches: with gain
    // 1, span 0.8 and f = 0.5 the slope is 0.2.
    if (with_slope)
      pass.slope.push_back((gain * span * logistic.array() * (1.0 - logistic.array())).matrix());
  }
  return pass;
}

// The residual factors at this pass: an output below its target takes its
// low weight as well.
Eigen::MatrixXd effective_weight(const Pass& pass, const TrainingSet& set) {
  if (set.low_weight.size() == 0) return set.weight;
  // The factor jumps where output equals target, but the residual is zero there, so it stays
  // continuous and the Jacobian can treat the factor as a constant.
  return (pass.activation.back().array() < set.target.array())
      .select(set.weight.cwiseProduct(set.low_weight).array(), set.weight.array())
      .matrix();
}

Eigen::MatrixXd residuals(const Pass& pass, const TrainingSet& set) {
  return effective_weight(pass, set).cwiseProduct(pass.activation.back() - set.target);
}

// Transposed Jacobian: column (sample * outputs + output) holds the
// derivatives of that residual by every parameter.
Eigen::MatrixXd jacobian_transposed(const std::vector<Layer>& layers, const Pass& pass,
                                    const TrainingSet& set, Eigen::Index parameter_count,
                                    double power) {
  const Eigen::Index n = set.size();
  const Eigen::Index m = set.target.rows();
  const std::size_t depth = layers.size();
  // One column per residual, in the same order as the column-major data of residuals(): with 2
  // outputs, sample 3's output 1 is column 7.
  Eigen::MatrixXd jt(parameter_count, n * m);
  std::vector<Eigen::Index> offset(depth, 0);
  // Where each layer's block starts in the packed vector: for 2 inputs and 3 hidden neurons the
  // second layer starts at 6 + 3 = 9.
  for (std::size_t l = 1; l < depth; ++l)
    offset[l] = offset[l - 1] + layers[l - 1].weight.size() + layers[l - 1].bias.size();
  std::vector<Eigen::MatrixXd> delta(depth);
  Eigen::MatrixXd weight = effective_weight(pass, set);
  // Chain rule: the shaping's slope multiplies the factor once here, so the backward pass below
  // needs no other change.
  if (power != 2) weight = weight.cwiseProduct(shaped_slope(residuals(pass, set), power));
  // One backward pass per output, over all samples at once. Only row j is seeded, because residual
  // j depends on no other output neuron.
  for (Eigen::Index j = 0; j < m; ++j) {
    delta[depth - 1] = Eigen::MatrixXd::Zero(m, n);
    delta[depth - 1].row(j) = weight.row(j).cwiseProduct(pass.slope[depth - 1].row(j));
    for (std::size_t l = depth - 1; l > 0; --l)
      delta[l - 1] = (layers[l].weight.transpose() * delta[l]).cwiseProduct(pass.slope[l - 1]);
    for (Eigen::Index s = 0; s < n; ++s) {
      double* column = jt.col(s * m + j).data();
      for (std::size_t l = 0; l < depth; ++l) {
        const Eigen::MatrixXd& source = pass.activation[l];
        const Eigen::Index sources = source.rows();
        // Same order as pack: the derivative by the bias is the delta itself, then by each weight
        // the delta times its source.
        double* at = column + offset[l];
        for (Eigen::Index i = 0; i < delta[l].rows(); ++i) {
          const double d = delta[l](i, s);
          *at++ = d;
          for (Eigen::Index k = 0; k < sources; ++k) *at++ = d * source(k, s);
        }
      }
    }
  }
  return jt;
}

std::vector<Layer> random_layers(Eigen::Index inputs, const std::vector<int>& hidden,
                                 Eigen::Index outputs, std::mt19937_64& rng) {
  std::vector<int> sizes = hidden;
  sizes.push_back(static_cast<int>(outputs));
  std::vector<Layer> layers;
  Eigen::Index sources = inputs;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int size : sizes) {
    // Sources lie in about 0.1..0.9; weights of this size put the net inputs
    // across the bend of the logistic, and the bias centres them.
    const double reach = 4.0 / std::sqrt(static_cast<double>(sources));
    Layer l{Eigen::MatrixXd(size, sources), Eigen::VectorXd(size)};
    for (Eigen::Index j = 0; j < size; ++j) {
      for (Eigen::Index k = 0; k < sources; ++k) l.weight(j, k) = reach * unit(rng);
      // With every source at 0.5 the weighted sum cancels, leaving a net input between -1 and 1.
      l.bias(j) = -0.5 * l.weight.row(j).sum() + unit(rng);
    }
    layers.push_back(std::move(l));
    sources = size;
  }
  return layers;
}

}  // namespace

Eigen::MatrixXd layer_activation(const Layer& layer, const Activation& activation,
                                 const Eigen::MatrixXd& input) {
  return ((double{activation.high} - activation.low) *
              unit_logistic(layer, activation.gain, input).array() +
          double{activation.low})
      .matrix();
}

Eigen::MatrixXd shaped(const Eigen::MatrixXd& r, double power) {
  if (power == 2) return r;
  // For power 4 and r = 0.02, u is 2 and the result is 0.01 * sqrt(4 + 16), about 0.0447. The sign
  // is kept so that the gradient still points the right way.
  return r.unaryExpr([power](double v) {
    const double u = std::fabs(v) / kLossScale;
    return std::copysign(kLossScale * std::sqrt(u * u + std::pow(u, power)), v);
  });
}

Eigen::MatrixXd shaped_slope(const Eigen::MatrixXd& r, double power) {
  if (power == 2) return Eigen::MatrixXd::Ones(r.rows(), r.cols());
  return r.unaryExpr([power](double v) {
    const double u = std::fabs(v) / kLossScale;
    // The quotient below would be 0 / 0 here; 1 is its limit for powers above 2.
    if (u == 0) return 1.0;
    return (u + power / 2 * std::pow(u, power - 1)) / std::sqrt(u * u + std::pow(u, power));
  });
}

double mean_loss(const std::vector<Layer>& layers, const Activation& activation,
                 const TrainingSet& set, double power) {
  return shaped(residuals(run(layers, activation, set.input, false), set), power).squaredNorm() /
         static_cast<double>(set.target.size());
}

LmResult train_levenberg_marquardt(const TrainingSet& train, const TrainingSet& valid,
                                   const Activation& activation, const LmOptions& options) {
  if (train.size() == 0 || valid.size() == 0)
    throw std::invalid_argument("empty training or validation set");
  std::mt19937_64 rng(options.seed);
  // A given start also fixes the shape; hidden and seed then have no effect.
  std::vector<Layer> layers =
      options.start.empty()
          ? random_layers(train.input.rows(), options.hidden, train.target.rows(), rng)
          : options.start;
  Eigen::VectorXd theta = pack(layers);
  const Eigen::Index p = theta.size();

  // Leaves t in layers as a side effect, so after a rejected trial they no longer hold theta.
  const auto objective = [&](const Eigen::VectorXd& t) {
    unpack(t, layers);
    return shaped(residuals(run(layers, activation, train.input, false), train), options.power)
               .squaredNorm() +
           options.decay * t.squaredNorm();
  };

  LmResult result;
  double lambda = 1e-3;
  double current = objective(theta);
  Eigen::VectorXd best = theta;
  double best_valid = mean_loss(layers, activation, valid, options.power);
  int since_best = 0;
  for (int iteration = 0; iteration < options.max_iterations && since_best < options.patience;
       ++iteration) {
    unpack(theta, layers);
    const Pass pass = run(layers, activation, train.input, true);
    const Eigen::MatrixXd r = shaped(residuals(pass, train), options.power);
    const Eigen::MatrixXd jt = jacobian_transposed(layers, pass, train, p, options.power);
    Eigen::MatrixXd a = Eigen::MatrixXd::Zero(p, p);
    // Only the lower triangle is filled; the factorization below reads no other part.
    a.selfadjointView<Eigen::Lower>().rankUpdate(jt);
    a.diagonal().array() += options.decay;
    // Half the gradient, matching the half Hessian in a, so the factor 2 cancels in the solve.
    const Eigen::VectorXd g =
        jt * Eigen::Map<const Eigen::VectorXd>(r.data(), r.size()) + options.decay * theta;
    bool accepted = false;
    while (!accepted && lambda < 1e12) {
      Eigen::MatrixXd damped = a;
      // Damping scales with each parameter's own curvature; the small constant keeps it positive
      // where that curvature is zero. Starting from the undamped a keeps retries from
      // accumulating.
      damped.diagonal().array() += lambda * (a.diagonal().array() + 1e-9);
      Eigen::LLT<Eigen::MatrixXd, Eigen::Lower> llt(damped);
      if (llt.info() == Eigen::Success) {
        const Eigen::VectorXd candidate = theta - llt.solve(g);
        const double value = objective(candidate);
        // A NaN loss fails this comparison too, so such a step is rejected and retried with ten
        // times the damping.
        if (value < current) {
          theta = candidate;
          current = value;
          // Lambda carries over to the next iteration, so success moves towards plain Gauss-Newton
          // steps.
          lambda = std::max(lambda * 0.1, 1e-12);
          accepted = true;
          break;
        }
      }
      lambda *= 10.0;
    }
    // Even tiny, heavily damped steps no longer lower the training loss.
    if (!accepted) break;
    ++result.iterations;
    unpack(theta, layers);
    const double v = mean_loss(layers, activation, valid, options.power);
    if (v < best_valid) {
      best_valid = v;
      best = theta;
      since_best = 0;
    } else {
      ++since_best;
    }
  }
  // layers may hold a later or rejected trial, so the best parameters are restored before they are
  // handed over.
  unpack(best, layers);
  result.layers = std::move(layers);
  return result;
}

}  // namespace pavtrain
