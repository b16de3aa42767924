/*
 * Evaluates a layered logistic network along two paths, one in stepwise float arithmetic and one
 * in double. Both engine_predict and predict start from scaled_inputs, so they part only at the
 * first layer: the former goes on through engine_forward and a float unscaling, the latter through
 * forward and unscale_output. The float path checks its results with store, which throws
 * EngineFault when one is not finite. Network::check settles the shapes and nonzero ranges that
 * the evaluations index and divide by without testing most of them again, so it belongs before
 * them.
 */
#include "network.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

#include "net/exponential.hpp"

namespace pavtrain {
namespace {

// One engine expression: evaluated in double, stored as a float. A result
// beyond the 4-byte range ends the engine's run; where() names the step,
// built only then.
template <typename Where>
float store(double value, const Where& where) {
  const float stored = static_cast<float>(value);
  // Tests the float, not the double: 1e39 is finite in value but infinite once stored, and is
  // reported as overflow. A result too small for a float becomes zero or a subnormal and passes.
  if (!std::isfinite(stored)) [[unlikely]]
    throw EngineFault((std::isnan(value) ? "invalid operation" : "overflow") + where());
  return stored;
}

std::string in_input(std::size_t i) { return " scaling input " + std::to_string(i + 1); }
std::string in_output(std::size_t i) { return " unscaling output " + std::to_string(i + 1); }

void require(bool ok, const std::string& what) {
  if (!ok) throw std::invalid_argument(what);
}

}  // namespace

int Network::parameter_count() const {
  int count = 0;
  // With 6 inputs and layers of 10 and 3 neurons this gives (60 + 10) + (30 + 3) = 103.
  for (const Layer& layer : layers)
    count += static_cast<int>(layer.weight.size() + layer.bias.size());
  return count;
}

void Network::check() const {
  require(!layers.empty() && static_cast<int>(layers.size()) <= kMaxLayers,
          "a network needs 1 to " + std::to_string(kMaxLayers) + " computing layers");
  require(input_count() >= 1 && input_count() <= kMaxNeurons, "input count out of range");
  // scaled_inputs writes elements 0 and 1 unconditionally, so a single input would put it out of
  // bounds.
  require(input_count() >= 2, "the gear-position transform needs two inputs");
  // Carries the width of the preceding layer. With 6 inputs and layers of 10 and 3 neurons, the
  // weights must be 10 by 6, then 3 by 10, and the final 3 must equal the output count.
  Eigen::Index sources = input_count();
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const Layer& layer = layers[l];
    const std::string name = "layer " + std::to_string(l + 1);
    require(layer.bias.size() >= 1 && layer.bias.size() <= kMaxNeurons,
            name + ": neuron count out of range");
    require(layer.weight.rows() == layer.bias.size() && layer.weight.cols() == sources,
            name + ": weight matrix does not match the shape");
    require(layer.weight.allFinite() && layer.bias.allFinite(), name + ": parameter not finite");
    sources = layer.bias.size();
  }
  require(sources == output_count(), "output range count does not match the last layer");
  // A max below min is accepted and merely reverses the slope; equality is refused because the
  // scaling divides by the difference.
  for (const InputRange& in : inputs)
    require(in.max != in.min, "an input range has min equal to max");
  for (const OutputRange& out : outputs)
    require(out.max != out.min, "an output range has min equal to max");
  require(activation.high != activation.low, "activation low equals high");
}

void round_to_float(std::vector<Layer>& layers) {
  // 0.1 becomes about 0.1000000015, and a second pass changes nothing. engine_forward casts each
  // parameter itself, so this rounding alters only what the double evaluation sees.
  const auto to_float = [](double v) { return static_cast<double>(static_cast<float>(v)); };
  for (Layer& layer : layers) {
    layer.weight = layer.weight.unaryExpr(to_float);
    layer.bias = layer.bias.unaryExpr(to_float);
  }
}

// The qualified name is needed: inside the member, a plain round_to_float would find the member
// itself, which takes no argument.
void Network::round_to_float() { pavtrain::round_to_float(layers); }

std::vector<float> scaled_inputs(const Network& net, std::span<const float> raw) {
  if (static_cast<int>(raw.size()) != net.input_count())
    throw std::invalid_argument("wrong number of inputs");
  std::vector<float> value(raw.begin(), raw.end());
  // Stored as a float before the loop reads it back; merging the two formulas could change the
  // last bits.
  value[0] = store((double{value[0]} + kXOffset) / kPositionDivisor, [] { return in_input(0); });
  value[1] = store((double{value[1]} + kYOffset) / kPositionDivisor, [] { return in_input(1); });
  for (std::size_t i = 0; i < value.size(); ++i) {
    const InputRange& r = net.inputs[i];
    const auto where = [i] { return in_input(i); };
    // Two roundings, one per stored step. With min 0 and max 20, an input of 5 gives 0.25, then
    // 0.25 * kScaleFactor + kScaleOffset. Nothing is clamped: 25 gives 1.25 in the first step.
    value[i] = store((double{value[i]} - r.min) / (double{r.max} - r.min), where);
    value[i] = store(double{value[i]} * kScaleFactor + kScaleOffset, where);
  }
  return value;
}

std::vector<float> engine_forward(const Network& net, std::span<const float> scaled) {
  const Activation& a = net.activation;
  const float span =
      store(double{a.high} - a.low, [] { return std::string(" in the activation's span"); });
  std::vector<float> previous(scaled.begin(), scaled.end());
  for (std::size_t l = 0; l < net.layers.size(); ++l) {
    const Layer& layer = net.layers[l];
    std::vector<float> current(static_cast<std::size_t>(layer.bias.size()));
    for (Eigen::Index j = 0; j < layer.bias.size(); ++j) {
      const auto where = [&] {
        return " in layer " + std::to_string(l + 1) + ", neuron " + std::to_string(j + 1);
      };
      // An overflowed sum stays infinite, so the engine checks it once.
      float sum = static_cast<float>(layer.bias(j));
      // Order and rounding per term both matter. From a bias of 16777216, adding two terms of 1
      // leaves 16777216, since each is lost in the float, while a sum in double would reach
      // 16777218. A matrix product cannot replace this loop.
      for (Eigen::Index k = 0; k < layer.weight.cols(); ++k) {
        const double w = static_cast<float>(layer.weight(j, k));
        sum = static_cast<float>(w * previous[static_cast<std::size_t>(k)] + sum);
      }
      // Called only for its check; the sum is already a float, so the returned value is not
      // needed.
      store(sum, where);
      const double argument = -(double{a.gain} * sum);
      // Only a large positive argument faults. A very negative one makes exp vanish, and the
      // neuron gives span + low.
      if (argument > pavnet::kLogLargestDouble) throw EngineFault("exp overflow" + where());
      current[static_cast<std::size_t>(j)] =
          store(span / (std::exp(argument) + 1.0) + a.low, where);
    }
    previous = std::move(current);
  }
  return previous;
}

std::vector<float> engine_predict(const Network& net, std::span<const float> raw) {
  std::vector<float> out = engine_forward(net, scaled_inputs(net, raw));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const OutputRange& r = net.outputs[i];
    const auto where = [i] { return in_output(i); };
    // Undoes the scaling in reverse order, rounding in between. For a range of 10 to 30, a
    // fraction of 0.25 becomes 20 * 0.25 + 10 = 15.
    out[i] = store((double{out[i]} - kScaleOffset) / kScaleFactor, where);
    out[i] = store((double{r.max} - r.min) * out[i] + r.min, where);
  }
  return out;
}

Eigen::VectorXd forward(const Network& net, const Eigen::VectorXd& scaled) {
  const Activation& a = net.activation;
  const double low = a.low, span = double{a.high} - a.low, gain = a.gain;
  Eigen::VectorXd value = scaled;
  for (const Layer& layer : net.layers) {
    // Held as a vector, not as auto: an Eigen expression would still refer to value while the next
    // line assigns to it.
    const Eigen::VectorXd sum = layer.weight * value + layer.bias;
    // Where engine_forward throws for an exp overflow, this carries on: exp turns infinite, the
    // quotient is 0 and the neuron returns low.
    value = sum.unaryExpr([&](double s) { return low + span / (std::exp(-gain * s) + 1.0); });
  }
  return value;
}

double scale_output(const OutputRange& range, double value) {
  return (value - range.min) / (double{range.max} - range.min) * kScaleFactor + kScaleOffset;
}

double unscale_output(const OutputRange& range, double output) {
  // Inverse of scale_output up to rounding; neither clamps to the range.
  return (output - kScaleOffset) / kScaleFactor * (double{range.max} - range.min) + range.min;
}

std::vector<double> predict(const Network& net, std::span<const float> raw) {
  const std::vector<float> in = scaled_inputs(net, raw);
  Eigen::VectorXd x(static_cast<Eigen::Index>(in.size()));
  // Widening a float to double is exact, so forward starts from the very inputs engine_forward
  // gets.
  for (std::size_t i = 0; i < in.size(); ++i) x(static_cast<Eigen::Index>(i)) = in[i];
  const Eigen::VectorXd out = forward(net, x);
  std::vector<double> result(static_cast<std::size_t>(out.size()));
  for (std::size_t i = 0; i < result.size(); ++i)
    result[i] = unscale_output(net.outputs[i], out(static_cast<Eigen::Index>(i)));
  return result;
}

}  // namespace pavtrain
