#include "fit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace pavtrain {
namespace {

// A smooth stand-in for the slab responses: falls with thickness and k,
// rises near the joints (small x and y) and falls with load transfer.
std::vector<Sample> synthetic_cases(int count, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Sample> samples;
  for (int c = 0; c < count; ++c) {
    Sample s;
    s.case_id = c;
    for (int i = 0; i < kInputCount; ++i)
      s.input[i] = std::uniform_real_distribution<float>(kBoxLow[i], kBoxHigh[i])(rng);
    const double x = s.input[0], y = s.input[1], k = s.input[2], t = s.input[3];
    const double lx = (s.input[4] - 25) / 65, ly = (s.input[5] - 25) / 65;
    const double near_x = std::exp(-x / 40), near_y = std::exp(-y / 50);
    const double plate = std::pow(15 / t, 1.5) * std::pow(300 / k, 0.15);
    s.response = {
        400 * plate * (1 + 0.5 * near_y * (1 - 0.3 * ly)),
        450 * plate * (1 + 0.6 * near_x * (1 - 0.3 * lx)),
        0.03 * std::pow(15 / t, 1.2) * std::pow(300 / k, 0.5) * (1 + near_x * (1 - 0.4 * lx))};
    samples.push_back(s);
  }
  return samples;
}

// How many cases a network reads the governing stress (the larger) low in.
int governing_low_readings(const Network& net, const std::vector<Sample>& cases) {
  int low = 0;
  for (const Sample& s : cases) {
    const std::vector<double> p = predict(net, s.input);
    low += std::max(p[0], p[1]) < std::max(s.response[0], s.response[1]);
  }
  return low;
}

TEST(ErrorStats, MeanNearestRankPercentileAndWorst) {
  std::vector<double> errors;
  for (int i = 20; i >= 1; --i) errors.push_back(i / 100.0);
  const ErrorStats s = error_stats(errors);
  EXPECT_DOUBLE_EQ(s.mean, 0.105);
  EXPECT_DOUBLE_EQ(s.p95, 0.19);
  EXPECT_DOUBLE_EQ(s.max, 0.20);
  EXPECT_DOUBLE_EQ(
      target_score({ErrorStats{0.0045, 0.01, 0.02}, ErrorStats{0.001, 0.006, 0.036}, ErrorStats{}}),
      1.5);
}

TEST(BoxInputRanges, MapTheBoxOntoTheEnginesScaledInterval) {
  Network net;
  net.inputs = box_input_ranges();
  for (int i = 0; i < kInputCount; ++i) EXPECT_EQ(net.inputs[i].value, kTypicalInput[i]);
  for (float v : scaled_inputs(net, kBoxLow)) EXPECT_EQ(v, kScaleOffset);
  const float top = static_cast<float>(double{kScaleFactor} + kScaleOffset);
  for (float v : scaled_inputs(net, kBoxHigh)) EXPECT_EQ(v, top);
}

// Either way of placing an output range: the margins put the responses'
// span inside 0.1..0.9 with room on both sides; a top puts a response of 0
// at the sigmoid's lower limit and the largest response at the top.
TEST(ResponseOutputRanges, SpanWithMarginsOrInProportionFromZero) {
  std::vector<Sample> samples = synthetic_cases(3, 1);
  samples[0].response = {200, 50, 0.02};
  samples[1].response = {1000, 1250, 0.5};
  samples[2].response = {600, 400, 0.1};
  const std::vector<OutputRange> margins = response_output_ranges(samples, 0.15, {});
  const std::vector<OutputRange> top = response_output_ranges(samples, 0.15, {0.75, 0.75, 0.75});
  // One output placed so, the others keep their margins.
  const std::vector<OutputRange> mixed = response_output_ranges(samples, 0.15, {0, 0.75, 0});
  for (int o : {0, 2}) {
    EXPECT_EQ(mixed[o].min, margins[o].min) << o;
    EXPECT_EQ(mixed[o].max, margins[o].max) << o;
  }
  EXPECT_EQ(mixed[1].min, top[1].min);
  EXPECT_EQ(mixed[1].max, top[1].max);
  const double low[] = {200, 50, 0.02}, high[] = {1000, 1250, 0.5};
  for (int o = 0; o < kOutputCount; ++o) {
    const double width = high[o] - low[o];
    EXPECT_NEAR(unscale_output(margins[o], 0.1), low[o] - 0.15 * width, 1e-6 * high[o]) << o;
    EXPECT_NEAR(unscale_output(margins[o], 0.9), high[o] + 0.15 * width, 1e-6 * high[o]) << o;
    EXPECT_NEAR(unscale_output(top[o], 0), 0, 1e-6 * high[o]) << o;
    EXPECT_NEAR(unscale_output(top[o], 0.75), high[o], 1e-6 * high[o]) << o;
    EXPECT_NEAR(unscale_output(top[o], 0.375), high[o] / 2, 1e-6 * high[o]) << o;
  }
}

// Stresses and deflections at or above their thresholds count weight times
// in the squared loss: their residual factor grows by its square root.
TEST(MakeTrainingSet, EmphasisedResponsesWeighMore) {
  std::vector<Sample> samples = synthetic_cases(2, 1);
  samples[0].response = {500, 900, 0.1};
  samples[1].response = {850, 300, 0.4};
  Network frame;
  frame.inputs = box_input_ranges();
  frame.outputs = response_output_ranges(samples, 0.15, {});
  const TrainingSet plain = make_training_set(frame, samples, {0, 1, 2});
  const TrainingSet weighted =
      make_training_set(frame, samples, {0, 1, 2}, Emphasis{800, 0.3, 4, 9});
  const double expected[2][3] = {{1, 2, 1}, {2, 1, 2}};
  // Only the governing (larger) stress of each case counts more when low.
  const double low[2][3] = {{1, 3, 1}, {3, 1, 1}};
  for (int s = 0; s < 2; ++s)
    for (int o = 0; o < 3; ++o) {
      EXPECT_DOUBLE_EQ(weighted.weight(o, s) / plain.weight(o, s), expected[s][o]) << s << o;
      EXPECT_EQ(plain.low_weight(o, s), 1) << s << o;
      EXPECT_DOUBLE_EQ(weighted.low_weight(o, s), low[s][o]) << s << o;
    }
  EXPECT_EQ(weighted.target, plain.target);
}

// A network too small to follow the responses misses them both ways; with
// the under-prediction of the governing stress counting 25 times, it reads
// that stress low far less often and by less, and high by more.
// One start of two hidden neurons per sub-network: quick to train.
FitOptions one_small_start(int iterations) {
  FitOptions options;
  options.candidates = {{{2}}};
  options.restarts = 1;
  options.max_iterations = iterations;
  return options;
}

TEST(FitNetwork, AnUnderPredictedGoverningStressThatWeighsMoreIsRarer) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(400, 3), 5, train, valid);
  const std::vector<Sample> test = synthetic_cases(300, 4);
  struct Reading {
    int low = 0;
    double worst_low = 0, worst_high = 0;
  };
  const auto read = [&](double governing_low) {
    FitOptions options = one_small_start(100);
    options.emphasis.governing_low = governing_low;
    const Network net = fit_network(train, valid, options).net;
    Reading r;
    for (const Sample& s : test) {
      const std::vector<double> p = predict(net, s.input);
      const int g = s.response[0] >= s.response[1] ? 0 : 1;
      const double error = (p[g] - s.response[g]) / s.response[g];
      r.low += error < 0;
      r.worst_low = std::min(r.worst_low, error);
      r.worst_high = std::max(r.worst_high, error);
    }
    return r;
  };
  const Reading plain = read(1), conservative = read(25);
  EXPECT_LT(conservative.low, plain.low / 2) << plain.low << " " << conservative.low;
  EXPECT_GT(conservative.worst_low, plain.worst_low) << plain.worst_low;
  EXPECT_GT(conservative.worst_high, plain.worst_high)
      << plain.worst_high << " " << conservative.worst_high;
}

TEST(FitNetwork, LearnsASmoothFunctionOfTheBoxToAKnownAccuracy) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(500, 1), 5, train, valid);
  EXPECT_EQ(valid.size(), 100u);
  const std::vector<Sample> test = synthetic_cases(300, 2);

  FitOptions options;
  options.candidates = {{{2}}, {{5, 5}}};
  options.restarts = 2;
  options.max_iterations = 150;
  options.threads = 4;
  const FitResult fit = fit_network(train, valid, options);
  ASSERT_EQ(fit.candidates.size(), 2u);
  EXPECT_EQ(fit.chosen, 1u);
  EXPECT_LT(fit.candidates[1].score, fit.candidates[0].score);

  const auto errors = relative_errors(fit.net, test);
  for (const ErrorStats& e : errors) {
    EXPECT_LT(e.mean, 0.003);
    EXPECT_LT(e.max, 0.03);
  }
  // The margins keep the outputs inside 0.1..0.9, and the engine's 4-byte
  // evaluation of the shipped floats stays close to the double one.
  for (const Sample& s : test) {
    const std::vector<double> p = predict(fit.net, s.input);
    const std::vector<float> e = engine_predict(fit.net, s.input);
    for (int i = 0; i < kOutputCount; ++i) {
      const double out = scale_output(fit.net.outputs[i], p[i]);
      EXPECT_GT(out, 0.1);
      EXPECT_LT(out, 0.9);
      EXPECT_NEAR(e[i], p[i], 1e-5 * p[i]);
    }
  }
}

// A network too small to follow the responses, fine-tuned under a higher
// power of the error: its worst errors fall, at some cost to the mean.
// Fine-tuning its shipped form again continues exactly where the run went.
TEST(FitNetwork, FineTuningUnderAHigherPowerLowersTheWorstError) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(400, 5), 5, train, valid);
  const std::vector<Sample> test = synthetic_cases(300, 6);
  FitOptions options = one_small_start(100);
  options.threads = 3;
  const Network plain = fit_network(train, valid, options).net;
  options.power = 8;
  options.power_iterations = 100;
  const Network tuned = fit_network(train, valid, options).net;
  const auto plain_errors = relative_errors(plain, test),
             tuned_errors = relative_errors(tuned, test);
  for (int o = 0; o < kOutputCount; ++o)
    EXPECT_LT(tuned_errors[o].max, 0.9 * plain_errors[o].max)
        << o << ": " << plain_errors[o].max << " " << tuned_errors[o].max;

  options.start = plain;
  const Network again = fit_network(train, valid, options).net;
  for (std::size_t l = 0; l < tuned.layers.size(); ++l) {
    EXPECT_EQ(again.layers[l].weight, tuned.layers[l].weight) << l;
    EXPECT_EQ(again.layers[l].bias, tuned.layers[l].bias) << l;
  }
  // A low weight for the fine-tuning alone reads the governing stress low
  // less often.
  options.power_governing_low = 25;
  const Network careful = fit_network(train, valid, options).net;
  EXPECT_LT(governing_low_readings(careful, test), governing_low_readings(tuned, test) / 2)
      << governing_low_readings(tuned, test);
  options.power_governing_low = 0;
  // A start of another layout, or sub-networks that are not side by side.
  options.candidates = {{{3}}};
  EXPECT_THROW(fit_network(train, valid, options), std::invalid_argument);
  options.candidates = {{{2}}};
  options.start->layers[1].weight(0, 3) = 0.5;
  EXPECT_THROW(fit_network(train, valid, options), std::invalid_argument);
}

// An output scale multiplies that output of the trained network, and only
// that one, without changing what was trained; the figures reported are the
// scaled network's.
TEST(FitNetwork, AnOutputScaleMultipliesThatOutputOfTheFinishedNetwork) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(200, 7), 5, train, valid);
  FitOptions options = one_small_start(30);
  // Without it a saturated neuron's sum grows beyond what PAVNET's
  // exponential takes, and there is no engine output to compare.
  options.decay = 1e-5;
  const Network plain = fit_network(train, valid, options).net;
  options.output_scale = {1.0, 1.02, 1.0};
  const FitResult scaled = fit_network(train, valid, options);
  for (std::size_t l = 0; l < plain.layers.size(); ++l) {
    EXPECT_EQ(scaled.net.layers[l].weight, plain.layers[l].weight) << l;
    EXPECT_EQ(scaled.net.layers[l].bias, plain.layers[l].bias) << l;
  }
  for (const Sample& s : synthetic_cases(50, 8)) {
    const std::vector<float> before = engine_predict(plain, s.input),
                             after = engine_predict(scaled.net, s.input);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_NEAR(after[1], 1.02 * before[1], 1e-6 * before[1]);
    EXPECT_EQ(after[2], before[2]);
  }
  const std::array<ErrorStats, kOutputCount> reported = scaled.candidates[0].valid,
                                             measured = relative_errors(scaled.net, valid),
                                             unscaled = relative_errors(plain, valid);
  EXPECT_EQ(reported[1].max, measured[1].max);
  EXPECT_NE(reported[1].max, unscaled[1].max);
}

// Each sub-network keeps, of its fine-tuned starts, the one closest to the
// targets on the validation and selection cases, and start r is the one
// that seed + r trains alone, whatever the threads' order. The selection
// cases choose; they do not train.
TEST(FitNetwork, KeepsPerSubNetworkTheStartWithTheLowestScore) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(300, 7), 5, train, valid);
  FitOptions options;
  options.candidates = {{{2}}};
  options.restarts = 4;
  options.seed = 11;
  options.max_iterations = 60;
  options.power = 4;
  options.power_iterations = 20;
  options.threads = 3;
  options.selection = synthetic_cases(100, 8);
  const FitResult fit = fit_network(train, valid, options);
  const CandidateReport& report = fit.candidates[0];
  ASSERT_EQ(report.start_scores.size(), 3u);
  options.restarts = 1;
  options.threads = 1;
  std::vector<Network> alone;
  for (int r = 0; r < 4; ++r) {
    options.seed = 11 + static_cast<std::uint64_t>(r);
    alone.push_back(fit_network(train, valid, options).net);
  }
  std::vector<Sample> judged = valid;
  judged.insert(judged.end(), options.selection.begin(), options.selection.end());
  for (std::size_t g = 0; g < 3; ++g) {
    std::vector<double> scores;
    for (const Network& net : alone) {
      std::array<ErrorStats, kOutputCount> own{};
      own[g] = relative_errors(net, judged)[g];
      scores.push_back(target_score(own));
    }
    EXPECT_EQ(report.start_scores[g], scores) << g;
    const int kept = report.chosen_starts[g];
    EXPECT_EQ(kept, std::min_element(scores.begin(), scores.end()) - scores.begin()) << g;
    EXPECT_NE(*std::min_element(scores.begin(), scores.end()),
              *std::max_element(scores.begin(), scores.end()))
        << g;
    for (const Sample& s : valid)
      EXPECT_EQ(predict(fit.net, s.input)[g],
                predict(alone[static_cast<std::size_t>(kept)], s.input)[g])
          << g;
  }
  options.selection.clear();
  const Network unselected = fit_network(train, valid, options).net;
  for (std::size_t l = 0; l < unselected.layers.size(); ++l)
    EXPECT_EQ(unselected.layers[l].weight, alone[3].layers[l].weight) << l;
}

// A crossed sub-network's second layer reads the first-layer neurons of the
// sub-networks it names, and no others. It keeps that only where its score
// falls, and then fits better; a sub-network not crossed, or whose crossing
// is refused, stays exactly as it was.
TEST(FitNetwork, ACrossedSubNetworkReadsTheOthersFirstLayerWhereThatScoresBetter) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(400, 9), 5, train, valid);
  const std::vector<Sample> test = synthetic_cases(300, 10);
  FitOptions options;
  options.candidates = {{{3, 3}}};
  options.restarts = 1;
  options.max_iterations = 60;
  options.power = 4;
  options.power_iterations = 20;
  options.threads = 3;
  const FitResult plain = fit_network(train, valid, options);
  const auto plain_errors = relative_errors(plain.net, test);
  const auto reading_all = [](int o) { return Crossing{o, {o, (o + 1) % 3, (o + 2) % 3}}; };
  Network last;
  for (const std::vector<Crossing>& crossings :
       {std::vector<Crossing>{{1, {1, 2}}, {2, {2, 1}}},
        {reading_all(1), reading_all(2)},
        {reading_all(0), reading_all(1), reading_all(2)}}) {
    options.crossings = crossings;
    options.cross_iterations = 60;
    const FitResult crossed = fit_network(train, valid, options);
    const CandidateReport& report = crossed.candidates[0];
    ASSERT_EQ(report.crossed.size(), 3u);
    // Both stresses follow the distances to the joints that the other
    // sub-networks' neurons have learnt.
    EXPECT_TRUE(report.crossed[1] && report.crossed[2]);
    const auto errors = relative_errors(crossed.net, test);
    int weights = 0;
    for (int g = 0; g < kOutputCount; ++g) {
      const auto crossing = std::find_if(crossings.begin(), crossings.end(),
                                         [&](const Crossing& c) { return c.output == g; });
      const bool asked = crossing != crossings.end();
      EXPECT_EQ(std::isnan(report.cross_scores[g]), !asked) << g;
      EXPECT_EQ(report.crossed[g], asked && report.cross_scores[g] < report.start_scores[g][0])
          << g;
      // Layer 1 holds 3 neurons per sub-network and reads the 9 of layer 0.
      const Eigen::MatrixXd rows = crossed.net.layers[1].weight.middleRows(3 * g, 3);
      for (int h = 0; h < kOutputCount; ++h) {
        const bool read = h == g || (report.crossed[g] &&
                                     std::count(crossing->reads.begin(), crossing->reads.end(), h));
        EXPECT_EQ(rows.middleCols(3 * h, 3).cwiseAbs().sum() > 0, read) << g << ' ' << h;
        weights += read && h != g ? 3 * 3 : 0;
      }
      if (report.crossed[g]) {
        EXPECT_LT(errors[g].mean, 0.9 * plain_errors[g].mean) << g;
      } else {
        for (const Sample& s : test)
          EXPECT_EQ(predict(crossed.net, s.input)[g], predict(plain.net, s.input)[g]) << g;
      }
    }
    EXPECT_EQ(cross_weights(report, crossings), weights);
    last = crossed.net;
  }
  // A power of its own for the crossing.
  options.cross_power = 8;
  const Network powered = fit_network(train, valid, options).net;
  EXPECT_NE(predict(powered, test[0].input)[1], predict(last, test[0].input)[1]);
  // And a low weight: σy, still crossed, reads the governing stress low
  // less often; the deflection, which has no such weight, is trained as
  // before.
  options.cross_governing_low = 4;
  const FitResult careful = fit_network(train, valid, options);
  EXPECT_TRUE(careful.candidates[0].crossed[1]);
  EXPECT_LT(governing_low_readings(careful.net, test), governing_low_readings(powered, test));
  for (const Sample& s : test)
    EXPECT_EQ(predict(careful.net, s.input)[2], predict(powered, s.input)[2]);
  options.shared = true;
  EXPECT_THROW(fit_network(train, valid, options), std::invalid_argument);
}

// A crossing reads its own sub-network's neurons and another's, each once,
// and crosses one output once.
TEST(FitNetwork, RefusesACrossingThatReadsNoOtherSubNetworkOnce) {
  FitOptions options;
  options.cross_iterations = 5;
  for (const std::vector<Crossing>& bad : {std::vector<Crossing>{{3, {3, 0}}},
                                           {{1, {1}}},
                                           {{1, {0, 2}}},
                                           {{1, {1, 0, 0}}},
                                           {{1, {1, -1}}},
                                           {{1, {1, 0}}, {1, {1, 2}}}}) {
    options.crossings = bad;
    EXPECT_THROW(check_candidates(options), std::invalid_argument) << bad[0].reads.size();
  }
  options.crossings = {{1, {1, 0}}, {2, {2, 0, 1}}};
  EXPECT_NO_THROW(check_candidates(options));
  options.cross_iterations = 0;
  EXPECT_THROW(check_candidates(options), std::invalid_argument);
}

TEST(FitNetwork, RefusesLayersTheEngineCannotHold) {
  std::vector<Sample> train, valid;
  split_validation(synthetic_cases(20, 1), 4, train, valid);
  FitOptions options;
  options.candidates = {{{17}}};  // three side by side make 51 neurons
  EXPECT_THROW(fit_network(train, valid, options), std::invalid_argument);
  options.candidates = {{{4, 4, 4}}};
  EXPECT_THROW(fit_network(train, valid, options), std::invalid_argument);
  options.shared = true;
  options.candidates = {{{17}}};
  options.max_iterations = 1;
  EXPECT_NO_THROW(fit_network(train, valid, options));
}

}  // namespace
}  // namespace pavtrain
