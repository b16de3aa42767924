// From finite-element cases to a network for PAVNET: the input box and its
// ranges, the output ranges, the architecture search with restarts, and the
// relative-error figures used to choose among candidates.
#pragma once

#include "levenberg.hpp"
#include "samples.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace pavtrain {

// The box the network is trained for, in raw units: x- and y-distance of
// the gear (in.), k (psi/in.), thickness (in.), LTE in x and y (%).
inline constexpr std::array<float, kInputCount> kBoxLow = {0, 0, 50, 12, 25, 25};
inline constexpr std::array<float, kInputCount> kBoxHigh = {85, 115, 500, 24, 90, 90};
inline constexpr std::array<float, kInputCount> kTypicalInput = {40, 50, 300, 15, 50, 50};

// Ranges that map the box onto 0.1..0.9 (inputs 1 and 2 in transformed
// units), with the typical case as the default input vector.
std::vector<InputRange> box_input_ranges();
// Per output, the responses' span widened by margin times its width on
// each side, so that predictions stay inside 0.1..0.9 with room to spare;
// or, for an output whose top is above 0, a response of 0 at a network
// output of 0 and the largest response at its top.
std::vector<OutputRange> response_output_ranges(const std::vector<Sample>& samples, double margin,
                                                const std::array<double, kOutputCount>& tops);

// The responses that govern a design get more weight: the relative error of
// a stress at or above `stress` psi, or of a deflection at or above
// `deflection` in., counts `weight` times in the training loss.
// The under-prediction of the governing stress (the larger of the two, on
// which a design rests) counts `governing_low` times: reading it high is
// the safe side.
struct Emphasis {
  double stress = 800;
  double deflection = std::numeric_limits<double>::infinity();
  double weight = 1;
  double governing_low = 1;
};

// Scaled inputs, targets and relative-error weights of the chosen outputs.
TrainingSet make_training_set(const Network& frame, const std::vector<Sample>& samples,
                              const std::vector<int>& outputs, const Emphasis& emphasis = {});

struct ErrorStats {
  double mean = 0;
  double p95 = 0;
  double max = 0;
};
ErrorStats error_stats(std::vector<double> errors);
// |prediction - response| / response per output, from the double prediction.
std::array<ErrorStats, kOutputCount> relative_errors(const Network& net,
                                                     const std::vector<Sample>& samples);
// The worst ratio of a figure to its target (mean 0.3 %, worst 3 %) over
// the outputs: below 1 meets every target.
double target_score(const std::array<ErrorStats, kOutputCount>& errors);

// Hidden layer sizes of each sub-network; a single entry serves them all.
// Every sub-network has the same number of hidden layers, so that they pack
// side by side into one network of the engine's form.
using Architecture = std::vector<std::vector<int>>;
const std::vector<int>& hidden_of(const Architecture& architecture, std::size_t group);
// Trainable parameters of one sub-network of these hidden layers.
int sub_network_parameters(const std::vector<int>& hidden, int outputs);

// Sub-network `output`'s second layer reading the first-layer neurons of
// the `reads` outputs (its own among them) instead of its own alone.
struct Crossing {
  int output = 0;
  std::vector<int> reads;
};

struct FitOptions {
  std::vector<Architecture> candidates{{{16, 16}}};
  bool shared = false;  // one network for all outputs, else one per output packed side by side
  // Starts per sub-network; start r is the one that seed + r trains alone.
  int restarts = 3;
  std::uint64_t seed = 1;
  int max_iterations = 400;
  int patience = 40;
  double decay = 0.0;
  int threads = 1;
  double output_margin = 0.15;
  // Per output, above 0: its range instead makes a response of 0 the
  // sigmoid's lower limit and the largest response this network output.
  std::array<double, kOutputCount> output_top{};
  // Per output, the finished network's output multiplied by this, through
  // its range: applied after all training, so that training cannot undo it.
  std::array<double, kOutputCount> output_scale{1.0, 1.0, 1.0};
  Emphasis emphasis;
  // Fine-tuning after the restarts: each start of each sub-network, from its
  // parameters as shipped (4-byte reals), trained on for up to
  // power_iterations steps under the loss of this power (LmOptions).
  double power = 2;
  int power_iterations = 0;
  // The governing stress's low weight while fine-tuning; 0 keeps emphasis's.
  double power_governing_low = 0;
  // Further cases that only choose, with the validation cases, among the
  // starts and the candidates: never trained on, nor used for stopping.
  // Cases where earlier networks were worst tell starts apart that the
  // validation cases rate alike.
  std::vector<Sample> selection;
  // A network to fine-tune instead of training from random starts; its
  // ranges are kept and its layout must be the one candidate's.
  std::optional<Network> start;
  // Last, the sub-networks of these crossings are trained on for up to
  // cross_iterations steps, with the fine-tuning's loss, their second
  // computing layer reading the first-layer neurons of other sub-networks
  // too, the first layer held as packed: those neurons become features
  // they may use (at the engine's cost of the terms that are no longer
  // zero). A sub-network keeps that only where it lowers its score.
  std::vector<Crossing> crossings;
  int cross_iterations = 0;
  double cross_power = 0;          // of that loss; 0 keeps the fine-tuning's
  double cross_governing_low = 0;  // the governing stress's low weight; 0 keeps the fine-tuning's
};

struct CandidateReport {
  Architecture hidden;
  std::array<ErrorStats, kOutputCount> valid{};
  double score = 0;        // on the validation and selection cases
  double cpu_seconds = 0;  // summed over its restarts
  int iterations = 0;      // accepted steps, summed over its restarts
  // Per sub-network: every start's target score over its own outputs on the
  // validation and selection cases, and the start kept.
  std::vector<std::vector<double>> start_scores;
  std::vector<int> chosen_starts;
  // Per sub-network with a crossing: its score after that training
  // (else NaN), and whether it was kept.
  std::vector<double> cross_scores;
  std::vector<bool> crossed;
};

struct FitResult {
  Network net;
  std::vector<CandidateReport> candidates;
  std::size_t chosen = 0;
};

// The weights, zero side by side, that the crossed sub-networks of this
// candidate read.
int cross_weights(const CandidateReport& report, const std::vector<Crossing>& crossings);

// Throws std::invalid_argument naming the first candidate that the engine
// cannot hold or that does not pack side by side, a start network not of
// the one candidate's layout, or crossings without sub-networks or not
// reading their own and another sub-network's neurons once each.
void check_candidates(const FitOptions& options);

// Trains every start of every sub-network of every candidate, fine-tunes
// them if asked, keeps per sub-network the start with the lowest target
// score on the validation and selection cases, and returns the candidate
// with the lowest such score.
FitResult fit_network(const std::vector<Sample>& train, const std::vector<Sample>& valid,
                      const FitOptions& options);

// Every every-th case (in case order) is held out for validation.
void split_validation(const std::vector<Sample>& all, int every, std::vector<Sample>& train,
                      std::vector<Sample>& valid);

}  // namespace pavtrain
