#include "fit.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace pavtrain {

std::vector<InputRange> box_input_ranges() {
  std::vector<InputRange> ranges;
  for (int i = 0; i < kInputCount; ++i)
    ranges.push_back({kTypicalInput[i], kBoxLow[i], kBoxHigh[i]});
  // The engine compares inputs 1 and 2 with their ranges after the
  // gear-position transform, so the box edges go through it too.
  const auto transformed = [](float raw, float offset) {
    return static_cast<float>((double{raw} + offset) / kPositionDivisor);
  };
  ranges[0].min = transformed(kBoxLow[0], kXOffset);
  ranges[0].max = transformed(kBoxHigh[0], kXOffset);
  ranges[1].min = transformed(kBoxLow[1], kYOffset);
  ranges[1].max = transformed(kBoxHigh[1], kYOffset);
  return ranges;
}

std::vector<OutputRange> response_output_ranges(const std::vector<Sample>& samples, double margin) {
  if (samples.empty()) throw std::invalid_argument("no samples for the output ranges");
  std::vector<OutputRange> ranges;
  for (int i = 0; i < kOutputCount; ++i) {
    double low = samples[0].response[i], high = low;
    for (const Sample& s : samples) {
      low = std::min(low, s.response[i]);
      high = std::max(high, s.response[i]);
    }
    const double width = std::max(high - low, 1e-6 * high);
    ranges.push_back(
        {static_cast<float>(low - margin * width), static_cast<float>(high + margin * width)});
  }
  return ranges;
}

const std::vector<int>& hidden_of(const Architecture& architecture, std::size_t group) {
  return architecture.size() == 1 ? architecture[0] : architecture.at(group);
}

TrainingSet make_training_set(const Network& frame, const std::vector<Sample>& samples,
                              const std::vector<int>& outputs, const Emphasis& emphasis) {
  const auto n = static_cast<Eigen::Index>(samples.size());
  const auto m = static_cast<Eigen::Index>(outputs.size());
  TrainingSet set{Eigen::MatrixXd(frame.input_count(), n), Eigen::MatrixXd(m, n),
                  Eigen::MatrixXd(m, n), Eigen::MatrixXd::Ones(m, n)};
  for (Eigen::Index s = 0; s < n; ++s) {
    const Sample& sample = samples[static_cast<std::size_t>(s)];
    const std::vector<float> in = scaled_inputs(frame, sample.input);
    for (Eigen::Index i = 0; i < set.input.rows(); ++i)
      set.input(i, s) = in[static_cast<std::size_t>(i)];
    for (Eigen::Index j = 0; j < m; ++j) {
      const int o = outputs[static_cast<std::size_t>(j)];
      const OutputRange& range = frame.outputs[static_cast<std::size_t>(o)];
      const double response = sample.response[static_cast<std::size_t>(o)];
      set.target(j, s) = scale_output(range, response);
      // d(prediction) / d(output) = (max - min) / 0.8; dividing by the
      // response turns the residual into the relative error.
      set.weight(j, s) = (double{range.max} - range.min) / kScaleFactor / response;
      if (response >= (o == kDeflectionOutput ? emphasis.deflection : emphasis.stress))
        set.weight(j, s) *= std::sqrt(emphasis.weight);
      if (o != kDeflectionOutput && response >= sample.response[static_cast<std::size_t>(1 - o)])
        set.low_weight(j, s) = std::sqrt(emphasis.governing_low);
    }
  }
  return set;
}

ErrorStats error_stats(std::vector<double> errors) {
  if (errors.empty()) return {};
  std::sort(errors.begin(), errors.end());
  ErrorStats stats;
  for (double e : errors) stats.mean += e;
  stats.mean /= static_cast<double>(errors.size());
  // Nearest-rank percentile: at least 95 % of the cases are at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(errors.size())));
  stats.p95 = errors[std::max<std::size_t>(rank, 1) - 1];
  stats.max = errors.back();
  return stats;
}

std::array<ErrorStats, kOutputCount> relative_errors(const Network& net,
                                                     const std::vector<Sample>& samples) {
  std::array<std::vector<double>, kOutputCount> errors;
  for (const Sample& s : samples) {
    const std::vector<double> p = predict(net, s.input);
    for (int i = 0; i < kOutputCount; ++i)
      errors[i].push_back(std::fabs(p[i] - s.response[i]) / s.response[i]);
  }
  std::array<ErrorStats, kOutputCount> stats;
  for (int i = 0; i < kOutputCount; ++i) stats[i] = error_stats(std::move(errors[i]));
  return stats;
}

double target_score(const std::array<ErrorStats, kOutputCount>& errors) {
  double score = 0;
  for (const ErrorStats& e : errors) score = std::max({score, e.mean / 0.003, e.max / 0.03});
  return score;
}

namespace {

// Sub-networks side by side: every first-layer neuron sees all inputs,
// every later neuron only its own sub-network's previous layer. The zero
// cross weights keep the packed network exactly equal to its parts.
std::vector<Layer> pack_side_by_side(const std::vector<std::vector<Layer>>& parts) {
  std::vector<Layer> packed;
  for (std::size_t l = 0; l < parts[0].size(); ++l) {
    Eigen::Index rows = 0, cols = 0;
    for (const auto& part : parts) {
      rows += part[l].weight.rows();
      cols += part[l].weight.cols();
    }
    if (l == 0) cols = parts[0][0].weight.cols();
    Layer layer{Eigen::MatrixXd::Zero(rows, cols), Eigen::VectorXd(rows)};
    Eigen::Index r = 0, c = 0;
    for (const auto& part : parts) {
      const Layer& p = part[l];
      layer.weight.block(r, l == 0 ? 0 : c, p.weight.rows(), p.weight.cols()) = p.weight;
      layer.bias.segment(r, p.bias.size()) = p.bias;
      r += p.weight.rows();
      c += p.weight.cols();
    }
    packed.push_back(std::move(layer));
  }
  return packed;
}

struct Task {
  std::size_t candidate;
  std::size_t group;
  int restart;
};

}  // namespace

void check_candidates(const FitOptions& options) {
  if (options.candidates.empty() || options.restarts < 1)
    throw std::invalid_argument("nothing to train");
  const std::size_t groups = options.shared ? 1 : kOutputCount;
  for (const Architecture& architecture : options.candidates) {
    if (architecture.size() != 1 && architecture.size() != groups)
      throw std::invalid_argument("give one set of hidden layers, or one per sub-network (" +
                                  std::to_string(groups) + ")");
    const std::size_t depth = architecture[0].size();
    if (depth + 1 > static_cast<std::size_t>(kMaxLayers))
      throw std::invalid_argument("too many hidden layers");
    for (std::size_t l = 0; l < depth; ++l) {
      int width = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        const std::vector<int>& hidden = hidden_of(architecture, g);
        if (hidden.size() != depth)
          throw std::invalid_argument("the sub-networks need as many hidden layers each");
        if (hidden[l] < 1) throw std::invalid_argument("a hidden layer needs a neuron");
        width += hidden[l];
      }
      if (width > kMaxNeurons)
        throw std::invalid_argument("hidden layer " + std::to_string(l + 1) + " of " +
                                    std::to_string(width) + " neurons does not fit the engine's " +
                                    std::to_string(kMaxNeurons));
    }
  }
}

FitResult fit_network(const std::vector<Sample>& train, const std::vector<Sample>& valid,
                      const FitOptions& options) {
  check_candidates(options);
  Network frame;
  frame.inputs = box_input_ranges();
  std::vector<Sample> all = train;
  all.insert(all.end(), valid.begin(), valid.end());
  frame.outputs = response_output_ranges(all, options.output_margin);

  std::vector<std::vector<int>> groups;
  if (options.shared) {
    groups.push_back({0, 1, 2});
  } else {
    for (int o = 0; o < kOutputCount; ++o) groups.push_back({o});
  }
  std::vector<TrainingSet> train_sets, valid_sets;
  for (const auto& g : groups) {
    train_sets.push_back(make_training_set(frame, train, g, options.emphasis));
    valid_sets.push_back(make_training_set(frame, valid, g, options.emphasis));
  }

  std::vector<Task> tasks;
  for (std::size_t c = 0; c < options.candidates.size(); ++c)
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (int r = 0; r < options.restarts; ++r) tasks.push_back({c, g, r});
  std::vector<LmResult> results(tasks.size());
  std::vector<double> seconds(tasks.size());
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t t = next++; t < tasks.size(); t = next++) {
      const Task& task = tasks[t];
      LmOptions lm;
      lm.hidden = hidden_of(options.candidates[task.candidate], task.group);
      lm.max_iterations = options.max_iterations;
      lm.patience = options.patience;
      lm.decay = options.decay;
      // Each restart of each sub-network of each candidate starts apart.
      lm.seed = options.seed * 1000003u + t;
      const auto start = std::chrono::steady_clock::now();
      results[t] = train_levenberg_marquardt(train_sets[task.group], valid_sets[task.group],
                                             frame.activation, lm);
      seconds[t] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  };
  std::vector<std::thread> pool;
  try {
    for (int i = 0; i < std::max(1, options.threads); ++i) pool.emplace_back(worker);
  } catch (const std::system_error& e) {
    // Let the threads already running finish their task and stop, then say why.
    next = tasks.size();
    for (std::thread& th : pool) th.join();
    throw std::runtime_error("cannot start thread " + std::to_string(pool.size() + 1) + " of " +
                             std::to_string(options.threads) + ": " + e.what() +
                             " (try fewer --threads)");
  }
  for (std::thread& th : pool) th.join();

  FitResult fit;
  double best_score = 0;
  for (std::size_t c = 0; c < options.candidates.size(); ++c) {
    CandidateReport report;
    report.hidden = options.candidates[c];
    std::vector<std::vector<Layer>> parts(groups.size());
    std::vector<double> best_loss(groups.size(), 0);
    for (std::size_t t = 0; t < tasks.size(); ++t) {
      if (tasks[t].candidate != c) continue;
      const std::size_t g = tasks[t].group;
      report.cpu_seconds += seconds[t];
      report.iterations += results[t].iterations;
      if (parts[g].empty() || results[t].valid_loss < best_loss[g]) {
        parts[g] = results[t].layers;
        best_loss[g] = results[t].valid_loss;
      }
    }
    Network net = frame;
    net.layers = pack_side_by_side(parts);
    net.round_to_float();
    net.check();
    report.valid = relative_errors(net, valid);
    report.score = target_score(report.valid);
    if (fit.candidates.empty() || report.score < best_score) {
      best_score = report.score;
      fit.chosen = c;
      fit.net = std::move(net);
    }
    fit.candidates.push_back(std::move(report));
  }
  return fit;
}

void split_validation(const std::vector<Sample>& all, int every, std::vector<Sample>& train,
                      std::vector<Sample>& valid) {
  if (every < 2) throw std::invalid_argument("validation share must leave training cases");
  train.clear();
  valid.clear();
  for (std::size_t i = 0; i < all.size(); ++i)
    (i % static_cast<std::size_t>(every) == 0 ? valid : train).push_back(all[i]);
}

}  // namespace pavtrain
