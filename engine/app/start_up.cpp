#include "app/start_up.hpp"

#include <memory>
#include <string_view>

#include "io/program_end.hpp"
#include "io/record_input.hpp"
#include "net/arithmetic.hpp"
#include "net/records.hpp"
#include "net/weights.hpp"
#include "passes/prediction_passes.hpp"

namespace pavnet {
namespace {

[[noreturn]] void stop(std::string_view text) {
  stop_with_message(text.data(), static_cast<int>(text.size()));
}

TextUnit& open_named(std::int32_t unit_number, std::string_view name) {
  return open_existing(unit_number, name.data(), static_cast<std::int32_t>(name.size()));
}

void read_shape(TextUnit& runs, NetworkShape& shape) {
  read_values(runs, {shape.layer_count});
  if (shape.layer_count > kMaxLayers) stop(" Too many layers in this network");
  // Without a last layer there is nothing to take the outputs from.
  if (shape.layer_count < 0) stop(" Negative layer count in this network");
  read_values(runs, {shape.input_count});
  if (shape.input_count > kMaxNeurons) stop(" Too many neurons in the input layer");
  // With no inputs no pass would ever read the query file, and so never end.
  if (shape.input_count <= 0) stop(" Too few neurons in the input layer");
  for (std::int32_t layer = 1; layer <= shape.layer_count; ++layer) {
    read_values(runs, {shape.neuron_count[layer]});
    if (shape.neuron_count[layer] > kMaxNeurons) stop(" Too many neurons in this layer");
  }
  shape.neuron_count[0] = shape.input_count;
  shape.output_count = shape.neuron_count[shape.layer_count];
}

}  // namespace

void reset_engine() {
  forget_units();
  reset_program_end();
  // In place: the records are too large for a temporary on a small stack.
  std::construct_at(&engine_records());
}

void run_engine(Evaluation evaluation) {
  reset_engine();
  EngineRecords& records = engine_records();

  records.weights_unit = &open_named(kWeightsUnit, "TRAINING.WEIGHTS");
  records.runs_unit = &open_named(kRunsUnit, "runs.info");
  records.query_unit = &open_named(kQueryUnit, "query.info");
  records.results_unit = &open_named(kResultsUnit, "results.out");
  // Writing to a file that is also read would destroy an input: refused
  // before the first cut, whatever links make the names differ.
  for (const TextUnit* input : {records.weights_unit, records.runs_unit, records.query_unit}) {
    refuse_same_file(*records.results_unit, *input);
  }
  lock_for_writing(*records.results_unit);

  TextUnit& runs = *records.runs_unit;
  read_shape(runs, records.shape);
  ActivationParams& activation = records.activation;
  read_values(runs, {activation.low});
  read_values(runs, {activation.high});
  read_values(runs, {activation.gain});
  activation.span =
      store_real(static_cast<double>(activation.high) - static_cast<double>(activation.low));

  load_weights();

  for (std::int32_t i = 0; i < records.shape.input_count; ++i) {
    InputRange& input = records.inputs[i];
    read_values(runs, {input.value, input.min, input.max});
  }
  for (std::int32_t i = 0; i < records.shape.output_count; ++i) {
    OutputRange& output = records.outputs[i];
    read_values(runs, {output.min, output.max});
  }
  run_passes(evaluation);
}

}  // namespace pavnet
