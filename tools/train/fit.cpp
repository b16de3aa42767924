/*
 * Turns finite-element cases into a packed network by scaling them, training sub-networks from
 * several starts and choosing among the results by relative error. fit_network drives the rest: it
 * validates the options, fixes the ranges in a layerless frame network, builds weighted training
 * sets from it, and trains in up to three stages (random starts, fine-tuning, crossings). Between
 * stages the sub-networks are packed side by side and rounded to float, so that scores describe
 * the parameters as stored. Tasks run in parallel over shared read-only sets and write to slots of
 * their own; sums, scoring and re-weighting happen on the calling thread between the parallel
 * runs.
 */
#include "fit.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace pavtrain {

// The first field of each entry stays the raw typical value, also for the first two inputs; only
// their min and max are replaced by transformed ones.
std::vector<InputRange> box_input_ranges() {
  std::vector<InputRange> ranges;
  for (int i = 0; i < kInputCount; ++i)
    ranges.push_back({kTypicalInput[i], kBoxLow[i], kBoxHigh[i]});
  // The engine compares inputs 1 and 2 with their ranges after the
  // gear-position transform, so the box edges go through it too.
  const auto transformed = [](float raw, float offset) {
    // Widening to double before adding the offset leaves the rounding to float to the final cast.
    return static_cast<float>((double{raw} + offset) / kPositionDivisor);
  };
  ranges[0].min = transformed(kBoxLow[0], kXOffset);
  ranges[0].max = transformed(kBoxHigh[0], kXOffset);
  ranges[1].min = transformed(kBoxLow[1], kYOffset);
  ranges[1].max = transformed(kBoxHigh[1], kYOffset);
  return ranges;
}

// Chooses the scaling per output: an output with a top above 0 is anchored at a response of 0 and
// ignores margin, while the others take the span of their responses widened on both sides.
std::vector<OutputRange> response_output_ranges(const std::vector<Sample>& samples, double margin,
                                                const std::array<double, kOutputCount>& tops) {
  // The search for low and high starts from samples[0], so an empty set has to be refused first.
  if (samples.empty()) throw std::invalid_argument("no samples for the output ranges");
  std::vector<OutputRange> ranges;
  for (int i = 0; i < kOutputCount; ++i) {
    double low = samples[0].response[i], high = low;
    for (const Sample& s : samples) {
      low = std::min(low, s.response[i]);
      high = std::max(high, s.response[i]);
    }
    // Example: a largest response of 950 and a top of 0.95 give full = 1000 and the range
    // 100..900, so 950 lands on an output of 0.95 and 0 on an output of 0.
    if (const double top = tops[static_cast<std::size_t>(i)]; top > 0) {
      // A response is then in proportion to the sigmoid's output, whose
      // low tail is an exponential: the network's last sum resolves a
      // small response about as finely, relative to its size, as a large
      // one, where 0.1..0.9 spread over the range resolves it ever more
      // coarsely towards 0. 0.1 and 0.9 stand for a tenth and nine tenths
      // of what an output of 1 would.
      const double full = high / top;
      ranges.push_back({static_cast<float>(0.1 * full), static_cast<float>(0.9 * full)});
      continue;
    }
    // The floor keeps the range from collapsing when the responses are equal, as the span later
    // serves as a scale. With margin 0.15, responses of 100..500 give 40..560; responses that are
    // all 500 get a width of 0.0005 and still two distinct floats.
    const double width = std::max(high - low, 1e-6 * high);
    ranges.push_back(
        {static_cast<float>(low - margin * width), static_cast<float>(high + margin * width)});
  }
  return ranges;
}

// With a single entry the group is ignored; otherwise a group out of range throws
// std::out_of_range. The result refers into the architecture, which must outlive it.
const std::vector<int>& hidden_of(const Architecture& architecture, std::size_t group) {
  return architecture.size() == 1 ? architecture[0] : architecture.at(group);
}

// Each neuron has one weight per source plus a bias. With six inputs, hidden layers {16, 16} and
// one output this is 16*7 + 16*17 + 1*17 = 401. fit_network uses the count as the cost of a task
// when ordering the work.
int sub_network_parameters(const std::vector<int>& hidden, int outputs) {
  int count = 0, sources = kInputCount;
  for (int h : hidden) {
    count += h * (sources + 1);
    sources = h;
  }
  return count + outputs * (sources + 1);
}

// Cases are columns and the chosen outputs are rows: row j belongs to outputs[j], not to output j.
// The frame needs its ranges but no layers. Responses must not be 0, since the weight divides by
// them.
TrainingSet make_training_set(const Network& frame, const std::vector<Sample>& samples,
                              const std::vector<int>& outputs, const Emphasis& emphasis) {
  const auto n = static_cast<Eigen::Index>(samples.size());
  const auto m = static_cast<Eigen::Index>(outputs.size());
  // The low weights start at 1 because the loop overwrites just the governing stresses; the target
  // and weight matrices are uninitialized here and filled entry by entry.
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
      // Example for the weight below: a range of 100..900 and a scale factor of 0.8 make one unit
      // of output worth 1000. At a response of 500 the weight is 2, so an output off by 0.01 gives
      // a residual of 0.02, which is the relative error 10/500.
      set.target(j, s) = scale_output(range, response);
      // d(prediction) / d(output) = (max - min) / 0.8; dividing by the
      // response turns the residual into the relative error.
      set.weight(j, s) = (double{range.max} - range.min) / kScaleFactor / response;
      // The square root is taken because the weight multiplies the residual before squaring: an
      // emphasis of 4 doubles the residual and so counts 4 times in a squared loss.
      if (response >= (o == kDeflectionOutput ? emphasis.deflection : emphasis.stress))
        set.weight(j, s) *= std::sqrt(emphasis.weight);
      // The two stresses are outputs 0 and 1, so 1 - o is the other one. It is read from the
      // sample, not from the chosen outputs, so a sub-network with one stress still knows whether
      // that stress governs. On a tie both do.
      if (o != kDeflectionOutput && response >= sample.response[static_cast<std::size_t>(1 - o)])
        set.low_weight(j, s) = std::sqrt(emphasis.governing_low);
    }
  }
  return set;
}

// Takes its argument by value because it sorts it; callers that no longer need the errors move
// them in. No errors give zeros in all figures.
ErrorStats error_stats(std::vector<double> errors) {
  if (errors.empty()) return {};
  std::sort(errors.begin(), errors.end());
  ErrorStats stats;
  for (double e : errors) stats.mean += e;
  stats.mean /= static_cast<double>(errors.size());
  // Nearest-rank percentile: at least 95 % of the cases are at or below it.
  const auto rank = static_cast<std::size_t>(std::ceil(0.95 * static_cast<double>(errors.size())));
  // The rank counts from 1: for 30 errors it is ceil(28.5) = 29, hence index 28. The lower bound
  // of 1 keeps the subtraction from wrapping around.
  stats.p95 = errors[std::max<std::size_t>(rank, 1) - 1];
  stats.max = errors.back();
  return stats;
}

// One prediction per case serves all outputs. The error is divided by the response itself, not its
// magnitude, so responses have to be positive.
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
  // A mean of 0.24 % and a worst error of 3.6 % give 0.8 and 1.2, so the score is 1.2. Zeroed
  // entries cannot raise it, which lets fit_network score one sub-network by leaving the other
  // outputs at zero. The p95 figure does not count.
  for (const ErrorStats& e : errors) score = std::max({score, e.mean / 0.003, e.max / 0.03});
  return score;
}

namespace {

// Sub-networks side by side: every first-layer neuron sees all inputs,
// every later neuron only its own sub-network's previous layer. The zero
// cross weights keep the packed network exactly equal to its parts.
std::vector<Layer> pack_side_by_side(const std::vector<std::vector<Layer>>& parts) {
  // The parts must have the same number of layers, as parts[0] sets the depth. Three {16, 16}
  // parts with six inputs and one output each pack into layers of 48x6, 48x48 and 3x48.
  std::vector<Layer> packed;
  for (std::size_t l = 0; l < parts[0].size(); ++l) {
    Eigen::Index rows = 0, cols = 0;
    for (const auto& part : parts) {
      rows += part[l].weight.rows();
      cols += part[l].weight.cols();
    }
    // The parts share the inputs, so the first layer's columns are not added up.
    if (l == 0) cols = parts[0][0].weight.cols();
    // The weights must start at zero, since the blocks leave the cross weights untouched; the bias
    // needs no initial value because the segments cover it fully.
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

// The inverse of pack_side_by_side for the given layout; throws
// std::invalid_argument if the network is not of that layout.
std::vector<std::vector<Layer>> split_side_by_side(const std::vector<Layer>& packed,
                                                   const Architecture& architecture,
                                                   std::size_t groups) {
  // The output layer is a computing layer too, hence one more than the hidden layers.
  const std::size_t depth = architecture[0].size() + 1;
  if (packed.size() != depth)
    throw std::invalid_argument("the start network has " + std::to_string(packed.size()) +
                                " computing layers, the layout " + std::to_string(depth));
  std::vector<std::vector<Layer>> parts(groups);
  std::vector<Eigen::Index> row(groups, 0), col(groups, 0);
  for (std::size_t l = 0; l < depth; ++l) {
    const Layer& layer = packed[l];
    Eigen::Index r = 0, c = 0;
    for (std::size_t g = 0; g < groups; ++g) {
      // The output layer is divided evenly: three rows among three groups give one each, and a
      // shared network keeps all three.
      const Eigen::Index rows =
          l + 1 < depth ? hidden_of(architecture, g)[l] : layer.weight.rows() / groups;
      const Eigen::Index cols = l == 0 ? layer.weight.cols() : hidden_of(architecture, g)[l - 1];
      row[g] = r;
      col[g] = l == 0 ? 0 : c;
      r += rows;
      c += cols;
      // Leaves before a block outside the matrix would be taken. The overshoot in r or c then
      // fails the comparison after the loop, which throws before the missing part is used.
      if (r > layer.weight.rows() || (l > 0 && c > layer.weight.cols())) break;
      parts[g].push_back(
          {layer.weight.block(row[g], col[g], rows, cols), layer.bias.segment(row[g], rows)});
    }
    if (r != layer.weight.rows() || (l > 0 && c != layer.weight.cols()))
      throw std::invalid_argument("the start network's layer " + std::to_string(l + 1) +
                                  " is not of the layout given");
    // Every weight outside the sub-networks' blocks must be zero.
    Eigen::MatrixXd rest = layer.weight;
    for (std::size_t g = 0; g < groups; ++g)
      rest.block(row[g], col[g], parts[g][l].weight.rows(), parts[g][l].weight.cols()).setZero();
    // A tolerance of 0 asks for exact zeros. A network that kept a crossing with nonzero cross
    // weights therefore cannot serve as a start network.
    if (!rest.isZero(0))
      throw std::invalid_argument("the start network's sub-networks are not side by side");
  }
  return parts;
}

// Runs job(0) .. job(count - 1) on up to `threads` threads.
template <class Job>
void run_parallel(std::size_t count, int threads, const Job& job) {
  // The shared counter hands out indices in increasing order, so a caller sets the priority of its
  // jobs by the order it gives them.
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // The atomic increment gives an index to one thread only. A job must not let an exception
    // escape, as that would end the program from within a std::thread.
    for (std::size_t t = next++; t < count; t = next++) job(t);
  };
  std::vector<std::thread> pool;
  try {
    // The calling thread only waits, so at least one worker is needed even when threads is 0 or
    // negative.
    for (int i = 0; i < std::max(1, threads); ++i) pool.emplace_back(worker);
  } catch (const std::system_error& e) {
    // Let the threads already running finish their task and stop, then say why.
    next = count;
    // Destroying a joinable std::thread terminates the program, so the started ones are joined
    // before the exception leaves. The pool holds just those, so its size plus 1 is the number of
    // the one that failed.
    for (std::thread& th : pool) th.join();
    throw std::runtime_error("cannot start thread " + std::to_string(pool.size() + 1) + " of " +
                             std::to_string(threads) + ": " + e.what() + " (try fewer --threads)");
  }
  // Joining also makes the results written by the workers visible to the caller, which reads them
  // without locks.
  for (std::thread& th : pool) th.join();
}

// One training run: start number restart of sub-network group of one candidate. The first two are
// indices into the options' candidates and into fit_network's groups.
struct Task {
  std::size_t candidate;
  std::size_t group;
  int restart;
};

// Where a crossed sub-network sits in computing layer 1 of a side-by-side
// network (its own neurons there and, for a later layer, the output's
// sources), and the neurons of the packed layer 0 that it reads.
struct CrossRows {
  Eigen::Index first = 0, count = 0;
  bool has_output_layer = false;
  std::vector<Eigen::Index> columns;
};

// Example: for hidden layers {16, 16} and output 1 reading outputs 0 and 1, first is 16, count is
// 16 and columns is 0..31.
CrossRows cross_rows(const Architecture& architecture, const Crossing& crossing) {
  const auto g = static_cast<std::size_t>(crossing.output);
  CrossRows rows;
  // With a single hidden layer, computing layer 1 is already the output layer, where a sub-network
  // owns one row and no later layer is to be taken along.
  if (architecture[0].size() < 2) {
    rows.first = crossing.output;
    rows.count = 1;
  } else {
    rows.count = hidden_of(architecture, g)[1];
    rows.has_output_layer = true;
    // The rows above belong to the lower-numbered outputs, whose widths may differ.
    for (std::size_t other = 0; other < g; ++other) rows.first += hidden_of(architecture, other)[1];
  }
  Eigen::Index column = 0;
  for (int other = 0; other < kOutputCount; ++other) {
    const int width = hidden_of(architecture, static_cast<std::size_t>(other))[0];
    // Walking the outputs rather than the reads makes the columns ascend whatever the order of
    // reads. Columns may have gaps: reading outputs 0 and 2 at width 16 gives 0..15 and 32..47.
    if (std::find(crossing.reads.begin(), crossing.reads.end(), other) != crossing.reads.end())
      for (int i = 0; i < width; ++i) rows.columns.push_back(column + i);
    column += width;
  }
  return rows;
}

// Sub-network g's layers after the first, its layer 1 reading the neurons
// of the packed layer 0 that the crossing names, trained from the packed
// parameters on the given sets whose inputs are those neurons' outputs.
std::vector<Layer> cross_layers(const Network& net, const CrossRows& rows, std::size_t g) {
  // The selected columns include cross weights that are still zero in a freshly packed network, so
  // training begins from the same predictions as the uncrossed sub-network.
  std::vector<Layer> layers{
      {net.layers[1].weight(Eigen::seqN(rows.first, rows.count), rows.columns),
       net.layers[1].bias.segment(rows.first, rows.count)}};
  if (rows.has_output_layer)
    layers.push_back(
        {net.layers[2].weight.block(static_cast<Eigen::Index>(g), rows.first, 1, rows.count),
         net.layers[2].bias.segment(static_cast<Eigen::Index>(g), 1)});
  return layers;
}

// The inverse of cross_layers; both must use the same rows. It writes only to sub-network g's own
// rows, so crossings of different outputs can be placed in one network without disturbing each
// other, and layer 0 stays as it is.
void place_cross_layers(const std::vector<Layer>& layers, const CrossRows& rows, std::size_t g,
                        Network& net) {
  net.layers[1].weight(Eigen::seqN(rows.first, rows.count), rows.columns) = layers[0].weight;
  net.layers[1].bias.segment(rows.first, rows.count) = layers[0].bias;
  if (rows.has_output_layer) {
    const auto row = static_cast<Eigen::Index>(g);
    net.layers[2].weight.block(row, rows.first, 1, rows.count) = layers[1].weight;
    net.layers[2].bias(row) = layers[1].bias(0);
  }
}

}  // namespace

// Counts the additional weights of kept crossings: 16 neurons reading 32 instead of their own 16
// add 16 * (32 - 16) = 256. It relies on report.hidden and report.crossed as fit_network fills
// them.
int cross_weights(const CandidateReport& report, const std::vector<Crossing>& crossings) {
  int count = 0;
  for (const Crossing& crossing : crossings)
    if (report.crossed[static_cast<std::size_t>(crossing.output)]) {
      const CrossRows rows = cross_rows(report.hidden, crossing);
      count += static_cast<int>(rows.count) *
               (static_cast<int>(rows.columns.size()) -
                hidden_of(report.hidden, static_cast<std::size_t>(crossing.output))[0]);
    }
  return count;
}

void check_candidates(const FitOptions& options) {
  if (options.candidates.empty() || options.restarts < 1)
    throw std::invalid_argument("nothing to train");
  const std::size_t groups = options.shared ? 1 : kOutputCount;
  for (const Architecture& architecture : options.candidates) {
    if (architecture.size() != 1 && architecture.size() != groups)
      throw std::invalid_argument("give one set of hidden layers, or one per sub-network (" +
                                  std::to_string(groups) + ")");
    const std::size_t depth = architecture[0].size();
    // The output layer takes one of the engine's layers, hence the added 1.
    if (depth + 1 > static_cast<std::size_t>(kMaxLayers))
      throw std::invalid_argument("too many hidden layers");
    for (std::size_t l = 0; l < depth; ++l) {
      int width = 0;
      for (std::size_t g = 0; g < groups; ++g) {
        const std::vector<int>& hidden = hidden_of(architecture, g);
        // Comparing the depths first is what makes hidden[l] below a valid index for each
        // sub-network.
        if (hidden.size() != depth)
          throw std::invalid_argument("the sub-networks need as many hidden layers each");
        if (hidden[l] < 1) throw std::invalid_argument("a hidden layer needs a neuron");
        width += hidden[l];
      }
      // The limit applies to the packed layer, so widths are summed: three sub-networks of 16 need
      // 48 neurons, and a single entry counts once per sub-network.
      if (width > kMaxNeurons)
        throw std::invalid_argument("hidden layer " + std::to_string(l + 1) + " of " +
                                    std::to_string(width) + " neurons does not fit the engine's " +
                                    std::to_string(kMaxNeurons));
    }
  }
  // Passes when both are given or neither is; one without the other throws.
  if ((options.cross_iterations > 0) != !options.crossings.empty())
    throw std::invalid_argument("crossings and cross steps go together");
  const auto is_output = [](int o) { return o >= 0 && o < kOutputCount; };
  std::array<bool, kOutputCount> crossed{};
  for (const Crossing& crossing : options.crossings) {
    const std::string name = "cross output " + std::to_string(crossing.output);
    if (options.shared)
      throw std::invalid_argument("a shared network has no sub-networks to cross");
    // The range test comes first because the output then serves as an index. A second crossing of
    // the same output is refused, as both would write the same rows.
    if (!is_output(crossing.output) || crossed[static_cast<std::size_t>(crossing.output)])
      throw std::invalid_argument(name + " is not one output");
    crossed[static_cast<std::size_t>(crossing.output)] = true;
    std::array<bool, kOutputCount> read{};
    for (int o : crossing.reads) {
      if (!is_output(o) || read[static_cast<std::size_t>(o)])
        throw std::invalid_argument(name + " reads output " + std::to_string(o) +
                                    ", not one output once");
      read[static_cast<std::size_t>(o)] = true;
    }
    // Repeats were refused above, so two or more reads including its own mean at least one other
    // sub-network.
    if (!read[static_cast<std::size_t>(crossing.output)] || crossing.reads.size() < 2)
      throw std::invalid_argument(name + " reads its own and another output's neurons");
  }
  if (options.start) {
    // A start network skips the training from random starts, so without fine-tuning steps it would
    // not be trained at all.
    if (options.candidates.size() != 1 || options.power_iterations < 1)
      throw std::invalid_argument("a start network takes one layout and fine-tuning steps");
    // Called just for its exceptions; fit_network splits the network again when it needs the
    // parts.
    split_side_by_side(options.start->layers, options.candidates[0], groups);
  }
}

FitResult fit_network(const std::vector<Sample>& train, const std::vector<Sample>& valid,
                      const FitOptions& options) {
  check_candidates(options);
  Network frame;
  // The frame carries the ranges and the activation without layers. The sets and the candidate
  // networks are built from it, so they share one scaling.
  if (options.start) {
    frame = *options.start;
    frame.layers.clear();
  } else {
    frame.inputs = box_input_ranges();
    // The ranges span the validation responses too; the selection cases have no part in them.
    std::vector<Sample> all = train;
    all.insert(all.end(), valid.begin(), valid.end());
    frame.outputs = response_output_ranges(all, options.output_margin, options.output_top);
  }

  std::vector<std::vector<int>> groups;
  if (options.shared) {
    groups.push_back({0, 1, 2});
  } else {
    for (int o = 0; o < kOutputCount; ++o) groups.push_back({o});
  }
  // One pair of sets per group serves every candidate and start, because scaling and weights do
  // not depend on the hidden layers.
  std::vector<TrainingSet> train_sets, valid_sets;
  for (const auto& g : groups) {
    train_sets.push_back(make_training_set(frame, train, g, options.emphasis));
    valid_sets.push_back(make_training_set(frame, valid, g, options.emphasis));
  }
  // Holds the settings common to the stages; seed, power and start are left for the stage to set.
  const auto lm_options = [&](std::size_t candidate, std::size_t group) {
    LmOptions lm;
    lm.hidden = hidden_of(options.candidates[candidate], group);
    lm.max_iterations = options.max_iterations;
    lm.patience = options.patience;
    lm.decay = options.decay;
    return lm;
  };

  const std::size_t candidates = options.candidates.size();
  // With a start network there is one start per sub-network: its own.
  const int restarts = options.start ? 1 : options.restarts;
  // The nesting of these loops must match task_index: with three groups and three restarts,
  // candidate 1, group 2, start 0 is task (1*3 + 2)*3 + 0 = 15.
  std::vector<Task> tasks;
  for (std::size_t c = 0; c < candidates; ++c)
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (int r = 0; r < restarts; ++r) tasks.push_back({c, g, r});
  const auto task_index = [&](std::size_t c, std::size_t g, int r) {
    return (c * groups.size() + g) * static_cast<std::size_t>(restarts) +
           static_cast<std::size_t>(r);
  };
  // The largest sub-networks first, so that the threads run out of work
  // together rather than waiting on one large start begun last.
  std::vector<std::size_t> order(tasks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto cost = [&](std::size_t t) {
    return sub_network_parameters(hidden_of(options.candidates[tasks[t].candidate], tasks[t].group),
                                  static_cast<int>(groups[tasks[t].group].size()));
  };
  // Only the order of execution is sorted; results stay indexed by task. A stable sort keeps equal
  // costs in task order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return cost(a) > cost(b); });

  std::vector<CandidateReport> reports(candidates);
  std::vector<double> seconds(tasks.size());
  std::vector<int> iterations(tasks.size());
  // nets[t]: task t's sub-network as trained so far.
  std::vector<std::vector<Layer>> nets(tasks.size());
  if (options.start) {
    std::vector<std::vector<Layer>> split =
        split_side_by_side(options.start->layers, options.candidates[0], groups.size());
    // With one candidate and one start per sub-network, the task index equals the group index.
    for (std::size_t g = 0; g < groups.size(); ++g) nets[g] = std::move(split[g]);
  } else {
    run_parallel(tasks.size(), options.threads, [&](std::size_t i) {
      const std::size_t t = order[i];
      const Task& task = tasks[t];
      // For the seed below: seed 1 with start 2, candidate 0, group 1 gives 3 * 1000003 + 1 =
      // 3000010, the same as seed 3 with start 0.
      LmOptions lm = lm_options(task.candidate, task.group);
      // Start r of a sub-network is the one that seed + r would train alone.
      lm.seed = (options.seed + static_cast<std::uint64_t>(task.restart)) * 1000003u +
                task.candidate * groups.size() + task.group;
      const auto start = std::chrono::steady_clock::now();
      LmResult result = train_levenberg_marquardt(train_sets[task.group], valid_sets[task.group],
                                                  frame.activation, lm);
      // This is elapsed time per task, so the sum over tasks can exceed the duration of the whole
      // run when several threads work.
      seconds[t] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      iterations[t] = result.iterations;
      nets[t] = std::move(result.layers);
    });
  }
  // Training and validation sets of a group under another low weight.
  const auto reweigh = [&](std::size_t g, double governing_low) {
    // Replaces the shared sets in place, and the change lasts into later stages. It must therefore
    // run between parallel stages, never while workers read the sets.
    Emphasis emphasis = options.emphasis;
    emphasis.governing_low = governing_low;
    train_sets[g] = make_training_set(frame, train, groups[g], emphasis);
    valid_sets[g] = make_training_set(frame, valid, groups[g], emphasis);
  };
  if (options.power_iterations > 0) {
    // From the parameters as they would ship, so that fine-tuning a shipped
    // network continues exactly where this run would.
    if (options.power_governing_low > 0)
      for (std::size_t g = 0; g < groups.size(); ++g) reweigh(g, options.power_governing_low);
    run_parallel(tasks.size(), options.threads, [&](std::size_t i) {
      const std::size_t t = order[i];
      const Task& task = tasks[t];
      LmOptions lm = lm_options(task.candidate, task.group);
      lm.max_iterations = options.power_iterations;
      lm.power = options.power;
      lm.start = nets[t];
      round_to_float(lm.start);
      const auto start = std::chrono::steady_clock::now();
      LmResult result = train_levenberg_marquardt(train_sets[task.group], valid_sets[task.group],
                                                  frame.activation, lm);
      // Added to the first stage's figures, which are still zero when a start network took the
      // place of that stage.
      seconds[t] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      iterations[t] += result.iterations;
      nets[t] = std::move(result.layers);
    });
  }
  // Several tasks add to the same report, so the sums wait until the workers have been joined.
  for (std::size_t t = 0; t < tasks.size(); ++t) {
    reports[tasks[t].candidate].cpu_seconds += seconds[t];
    reports[tasks[t].candidate].iterations += iterations[t];
  }

  // Per sub-network, the start whose outputs come closest to the targets on
  // the validation and selection cases as the network would ship: the worst
  // error of a start says more about its worst case in the box than its
  // mean loss does. Start r of every sub-network packs into one network,
  // whose sub-networks are scored on their own outputs.
  std::vector<Sample> judged = valid;
  judged.insert(judged.end(), options.selection.begin(), options.selection.end());
  std::vector<std::vector<std::vector<Layer>>> parts(candidates);
  for (std::size_t c = 0; c < candidates; ++c) {
    CandidateReport& report = reports[c];
    report.start_scores.assign(groups.size(), std::vector<double>(restarts));
    report.chosen_starts.assign(groups.size(), 0);
    parts[c].resize(groups.size());
    for (int r = 0; r < restarts; ++r) {
      std::vector<std::vector<Layer>> starts;
      // Copied rather than moved, as the chosen start is still taken from nets after scoring.
      for (std::size_t g = 0; g < groups.size(); ++g) starts.push_back(nets[task_index(c, g, r)]);
      Network net = frame;
      net.layers = pack_side_by_side(starts);
      net.round_to_float();
      const std::array<ErrorStats, kOutputCount> errors = relative_errors(net, judged);
      for (std::size_t g = 0; g < groups.size(); ++g) {
        std::array<ErrorStats, kOutputCount> own{};
        for (int o : groups[g])
          own[static_cast<std::size_t>(o)] = errors[static_cast<std::size_t>(o)];
        std::vector<double>& scores = report.start_scores[g];
        scores[static_cast<std::size_t>(r)] = target_score(own);
        // Start 0 is the initial choice and a later one must be strictly better, so a tie keeps
        // the earlier start.
        if (scores[static_cast<std::size_t>(r)] <
            scores[static_cast<std::size_t>(report.chosen_starts[g])])
          report.chosen_starts[g] = r;
      }
    }
    for (std::size_t g = 0; g < groups.size(); ++g)
      parts[c][g] = std::move(nets[task_index(c, g, report.chosen_starts[g])]);
  }

  std::vector<Network> packed(candidates, frame);
  for (std::size_t c = 0; c < candidates; ++c) {
    packed[c].layers = pack_side_by_side(parts[c]);
    packed[c].round_to_float();
  }
  if (options.cross_iterations > 0) {
    // Under the fine-tuning's emphasis unless a low weight of its own is
    // given, from the parameters as they would ship; the inputs become the
    // outputs of the packed first layer's neurons that are read.
    const auto features = [&](const Network& net, const CrossRows& rows, TrainingSet set) {
      // The set arrives as a copy, so the shared one keeps its scaled inputs for other candidates.
      // The rows picked here are in the order of rows.columns, matching the weight columns that
      // cross_layers took.
      set.input =
          layer_activation(net.layers[0], net.activation, set.input)(rows.columns, Eigen::all);
      return set;
    };
    if (options.cross_governing_low > 0)
      for (const Crossing& crossing : options.crossings)
        reweigh(static_cast<std::size_t>(crossing.output), options.cross_governing_low);
    // (candidate, crossing)
    std::vector<std::pair<std::size_t, std::size_t>> jobs;
    // Crossings start from the chosen starts, so there is one job per candidate and crossing,
    // without restarts.
    for (std::size_t c = 0; c < candidates; ++c)
      for (std::size_t k = 0; k < options.crossings.size(); ++k) jobs.emplace_back(c, k);
    const auto job_rows = [&](std::size_t i) {
      return cross_rows(options.candidates[jobs[i].first], options.crossings[jobs[i].second]);
    };
    const auto job_group = [&](std::size_t i) {
      return static_cast<std::size_t>(options.crossings[jobs[i].second].output);
    };
    std::vector<std::vector<Layer>> trained(jobs.size());
    std::vector<double> cross_seconds(jobs.size());
    std::vector<int> cross_steps(jobs.size());
    run_parallel(jobs.size(), options.threads, [&](std::size_t i) {
      const std::size_t c = jobs[i].first, g = job_group(i);
      const CrossRows rows = job_rows(i);
      LmOptions lm = lm_options(c, g);
      lm.max_iterations = options.cross_iterations;
      lm.power = options.cross_power > 0 ? options.cross_power : options.power;
      // Workers only read packed here; the trained layers go to their own slot and are placed
      // after the join.
      lm.start = cross_layers(packed[c], rows, g);
      const auto start = std::chrono::steady_clock::now();
      LmResult result =
          train_levenberg_marquardt(features(packed[c], rows, train_sets[g]),
                                    features(packed[c], rows, valid_sets[g]), frame.activation, lm);
      cross_seconds[i] =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      cross_steps[i] = result.iterations;
      trained[i] = std::move(result.layers);
    });
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      reports[jobs[i].first].cpu_seconds += cross_seconds[i];
      reports[jobs[i].first].iterations += cross_steps[i];
    }
    for (std::size_t c = 0; c < candidates; ++c) {
      // All crossings of a candidate are tried together in a copy. As layer 0 is unchanged and
      // each crossing alters its own output's rows, one pass of errors judges them separately.
      Network crossed = packed[c];
      for (std::size_t i = 0; i < jobs.size(); ++i)
        if (jobs[i].first == c) place_cross_layers(trained[i], job_rows(i), job_group(i), crossed);
      crossed.round_to_float();
      const std::array<ErrorStats, kOutputCount> errors = relative_errors(crossed, judged);
      CandidateReport& report = reports[c];
      report.cross_scores.assign(groups.size(), std::numeric_limits<double>::quiet_NaN());
      report.crossed.assign(groups.size(), false);
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].first != c) continue;
        const std::size_t g = job_group(i);
        std::array<ErrorStats, kOutputCount> own{};
        own[g] = errors[g];
        report.cross_scores[g] = target_score(own);
        // The crossing must beat the chosen start's score on the same cases; a tie keeps the
        // uncrossed sub-network and its zero weights.
        report.crossed[g] =
            report.cross_scores[g] <
            report.start_scores[g][static_cast<std::size_t>(report.chosen_starts[g])];
        if (report.crossed[g]) {
          const CrossRows rows = job_rows(i);
          // Copied from the rounded network rather than from the training result, so that packed
          // receives exactly the parameters that were scored.
          place_cross_layers(cross_layers(crossed, rows, g), rows, g, packed[c]);
        }
      }
    }
  }

  FitResult fit;
  double best_score = 0;
  for (std::size_t c = 0; c < candidates; ++c) {
    CandidateReport& report = reports[c];
    report.hidden = options.candidates[c];
    Network net = std::move(packed[c]);
    for (std::size_t o = 0; o < net.outputs.size(); ++o) {
      OutputRange& range = net.outputs[o];
      // Scaling both ends scales the prediction, because the mapping is linear: 100..900 times
      // 1.02 becomes 102..918, and the middle of the range moves from 500 to 510. The earlier
      // choices among starts and crossings were made without this factor; the scores below include
      // it.
      range.min = static_cast<float>(range.min * options.output_scale[o]);
      range.max = static_cast<float>(range.max * options.output_scale[o]);
    }
    net.check();
    report.valid = relative_errors(net, valid);
    report.score = target_score(relative_errors(net, judged));
    // The first candidate is taken whatever its score; later ones must be strictly better. Reports
    // are appended in candidate order, so chosen indexes both fit.candidates and the options'
    // candidates.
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
  // With 1, every case would be held out and none left to train on; 0 would divide by zero in the
  // remainder below.
  if (every < 2) throw std::invalid_argument("validation share must leave training cases");
  // The outputs are emptied before all is read, so neither may be the same vector as all.
  train.clear();
  valid.clear();
  // Example: 12 cases with every = 5 put indices 0, 5 and 10 into valid and the other nine into
  // train. The first case is always held out, so a single case leaves train empty.
  for (std::size_t i = 0; i < all.size(); ++i)
    (i % static_cast<std::size_t>(every) == 0 ? valid : train).push_back(all[i]);
}

}  // namespace pavtrain
