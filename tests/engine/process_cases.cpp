// The process cases of every platform, run through its run_pavnet.
#include "process_cases.hpp"

#include <gtest/gtest.h>

namespace process_test {

// Ends every value in CR LF, the last one too, and gives "" for an empty list. Cases that need a
// lone LF or an unterminated last line therefore spell out their text by hand.
std::string lines(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += value + "\r\n";
  return text;
}

// The context follows the number with no separator, so a caller passes its own leading ": ".
std::string report(const std::string& number, const std::string& context,
                   const std::string& message) {
  return "\r\nrun-time error " + number + context + "\r\n- " + message + "\r\n";
}

// For F6501, READ and query.info the first line comes out as "run-time error F6501:
// READ(query.info)".
std::string file_report(const std::string& number, const std::string& operation,
                        const std::string& file, const std::string& message) {
  return report(number, ": " + operation + "(" + file + ")", message);
}

// The normal end of a run, too: vectors are read until the query file has no more, so even a
// faultless run stops with this report and status 1. The header's extern declaration gives this
// const external linkage. It is built at start-up, so it must stay above the suites in this file
// that copy it.
const std::string kEndOfQuery =
    file_report("F6501", "READ", "query.info", "end of file encountered");

// Each record takes 12 bytes: two blanks, the field right-justified in 8 columns, and CR LF.
// ".217" gets four blanks of padding after the first two. A field must not exceed 8 characters, or
// the unsigned subtraction wraps round and the string constructor throws.
std::string records(const std::vector<std::string>& fields) {
  std::string text;
  for (const std::string& field : fields) {
    text += "  " + std::string(8 - field.size(), ' ') + field + "\r\n";
  }
  return text;
}

// Zero layers need no weights, so TRAINING.WEIGHTS is present but empty. In runs.info the
// three-number lines give each input's default, low and high, and the two-number lines give the
// output ranges. Those match the input ranges, which is why scaling and unscaling cancel.
Install pass_through(const std::string& query) {
  Install install;
  install.inputs["TRAINING.WEIGHTS"] = "";
  install.inputs["runs.info"] =
      lines({"0", "3", "0", "1", "1", "0 0 1", "0 0 1", "30 0 100", "0 1", "0 1", "0 100"});
  install.inputs["query.info"] = query;
  return install;
}

// The first two inputs default to 0, yet the transform turns them into .217 and .115. The third,
// 30, scales to 0.3 over 0 to 100 and comes back as 30.000.
const std::vector<std::string> kDefaultPass = {".217", ".115", "30.000"};
const std::string kOneQuery = lines({"234.855", "265.625", "42"});
// The transform takes both 234.855 and 265.625 to 1, the top of their ranges; 42 passes through
// unchanged.
const std::vector<std::string> kQueryPass = {"1.000", "1.000", "42.000"};

// One input, one neuron with bias 0.25 and weight 1.5, the input scaled to
// 0.5: the output is 1 / (e^-1 + 1).
Install one_neuron() {
  // The default 234.855 is 1 after the transform, half of the range 0 to 2. The sum is then 0.25 +
  // 1.5 * 0.5 = 1, and the empty query leaves the default pass as the only one.
  Install install;
  install.inputs["TRAINING.WEIGHTS"] = lines({"0.25", "1.5"});
  install.inputs["runs.info"] = lines({"1", "1", "1", "0", "1", "1", "234.855 0 2", "0.1 0.9"});
  install.inputs["query.info"] = "";
  return install;
}

TEST_P(Pavnet, EndsWithTheseBytes) {
  const ProcessCase& c = GetParam();
  const Outcome outcome = run_pavnet(c.install);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_EQ(outcome.out, c.out);
  EXPECT_EQ(outcome.err, c.err);
  // A case without results expects the old content byte for byte, which shows that the run stopped
  // before it cut the file. An empty string is a different expectation: no content at all.
  EXPECT_EQ(outcome.results, c.results.value_or(c.install.old_results));
}

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of a dump
// of its bytes.
void PrintTo(const ProcessCase& c, std::ostream* os) { *os << c.name; }

// Takes the install by value, so the change stays in the returned copy. The whole of runs.info is
// replaced, not merged.
Install with_runs(Install install, const std::vector<std::string>& runs) {
  install.inputs["runs.info"] = lines(runs);
  return install;
}

// A missing file is not the same as an empty one: pass_through runs with empty weights, but fails
// to open them once the entry is erased.
Install without(Install install, const std::string& name) {
  install.inputs.erase(name);
  return install;
}

Install results_mode(Install install, ResultsMode mode, std::string old_results) {
  install.results_mode = mode;
  install.old_results = std::move(old_results);
  return install;
}

std::string repeated_query(int vectors) {
  std::string query;
  for (int i = 0; i < vectors; ++i) query += kOneQuery;
  return query;
}

// Holds vectors + 1 passes, because the default pass is written before any query vector is read.
std::string repeated_records(int vectors) {
  std::string text = records(kDefaultPass);
  for (int i = 0; i < vectors; ++i) text += records(kQueryPass);
  return text;
}

// These stops end with status 0 and a message on standard output, whereas the other suites here
// expect status 1 and a report on standard error. The counts 4 and 51 lie just past the limits of
// 3 layers and 50 neurons.
INSTANTIATE_TEST_SUITE_P(
    LimitStops, Pavnet,
    ::testing::Values(
        // Nothing after the count is valid: the stop comes before it is read.
        ProcessCase{"too_many_layers", with_runs(pass_through(""), {"4", "x"}), 0,
                    " Too many layers in this network\r\n", "", std::nullopt},
        ProcessCase{"too_many_inputs", with_runs(pass_through(""), {"2", "51", "x"}), 0,
                    " Too many neurons in the input layer\r\n", "", std::nullopt},
        ProcessCase{"too_many_in_a_layer", with_runs(pass_through(""), {"3", "6", "20", "60", "x"}),
                    0, " Too many neurons in this layer\r\n", "", std::nullopt},
        ProcessCase{"negative_layer_count", with_runs(pass_through(""), {"-1", "x"}), 0,
                    " Negative layer count in this network\r\n", "", std::nullopt},
        ProcessCase{"no_inputs", with_runs(pass_through(""), {"0", "0", "x"}), 0,
                    " Too few neurons in the input layer\r\n", "", std::nullopt},
        ProcessCase{"negative_input_count", with_runs(pass_through(""), {"1", "-3", "x"}), 0,
                    " Too few neurons in the input layer\r\n", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// Whichever input is missing, results.out keeps its old content, so the old results are not cut
// before all the inputs have been opened.
INSTANTIATE_TEST_SUITE_P(
    MissingFiles, Pavnet,
    ::testing::Values(
        ProcessCase{"weights", without(pass_through(""), "TRAINING.WEIGHTS"), 1, "",
                    file_report("F6416", "OPEN", "TRAINING.WEIGHTS", "file not found"),
                    std::nullopt},
        ProcessCase{"runs", without(pass_through(""), "runs.info"), 1, "",
                    file_report("F6416", "OPEN", "runs.info", "file not found"), std::nullopt},
        ProcessCase{"query", without(pass_through(""), "query.info"), 1, "",
                    file_report("F6416", "OPEN", "query.info", "file not found"), std::nullopt},
        ProcessCase{"results", results_mode(pass_through(""), ResultsMode::kMissing, ""), 1, "",
                    file_report("F6416", "OPEN", "results.out", "file not found"), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// An integer and a real have separate reports: "3.0" is a valid real but fails as a count with
// F6101, while a malformed real gives F6103.
INSTANTIATE_TEST_SUITE_P(
    MalformedValues, Pavnet,
    ::testing::Values(
        ProcessCase{
            "runs", with_runs(pass_through(""), {"0", "3.0"}), 1, "",
            file_report("F6101", "READ", "runs.info", "character not allowed in an integer"),
            std::nullopt},
        ProcessCase{"runs_ends_early", with_runs(pass_through(""), {"0", "3", "0", "1", "1"}), 1,
                    "", file_report("F6501", "READ", "runs.info", "end of file encountered"),
                    std::nullopt},
        ProcessCase{"weights",
                    [] {
                      // The lambda is called on the spot, so an install with one altered file can
                      // be written as an expression in the list. The bias is valid here; the
                      // second point in "1.5.1" is the fault.
                      Install install = one_neuron();
                      install.inputs["TRAINING.WEIGHTS"] = lines({"0.25", "1.5.1"});
                      return install;
                    }(),
                    1, "", file_report("F6103", "READ", "TRAINING.WEIGHTS", "not a real number"),
                    std::nullopt},
        ProcessCase{"weights_one_short",
                    [] {
                      // One neuron with one input needs two values, and only the bias is present.
                      Install install = one_neuron();
                      install.inputs["TRAINING.WEIGHTS"] = lines({"0.25"});
                      return install;
                    }(),
                    1, "",
                    file_report("F6501", "READ", "TRAINING.WEIGHTS", "end of file encountered"),
                    std::nullopt},
        // The default pass's records are written before the bad query value.
        ProcessCase{"query", pass_through(lines({"1", "2x"})), 1, "",
                    file_report("F6103", "READ", "query.info", "not a real number"),
                    records(kDefaultPass)}),
    [](const auto& info) { return std::string(info.param.name); });

// Only complete vectors add records: two values of a second vector add none. Each value also needs
// a line of its own, so three on one line leave the next read at the end of the file. In the null
// case the lone comma stands for 42, giving 35 + 1 + 4 = 40 equal vectors.
INSTANTIATE_TEST_SUITE_P(
    Passes, Pavnet,
    ::testing::Values(
        ProcessCase{"empty_query", pass_through(""), 1, "", kEndOfQuery, records(kDefaultPass)},
        ProcessCase{"one_vector", pass_through(kOneQuery), 1, "", kEndOfQuery, repeated_records(1)},
        ProcessCase{"two_vectors_lone_lf_last_without_lf",
                    pass_through(kOneQuery + "234.855\n265.625\n42"), 1, "", kEndOfQuery,
                    repeated_records(2)},
        ProcessCase{"one_and_a_half_vectors", pass_through(kOneQuery + lines({"1", "2"})), 1, "",
                    kEndOfQuery, repeated_records(1)},
        ProcessCase{"all_on_one_line", pass_through("234.855 265.625 42\r\n"), 1, "", kEndOfQuery,
                    records(kDefaultPass)},
        // 93 records: the 86th is split across the first 1024-byte block.
        // A value left null keeps the value last read, in any lane of a batch.
        ProcessCase{"null_keeps_the_value_last_read",
                    pass_through(repeated_query(35) + lines({"234.855", "265.625", ","}) +
                                 repeated_query(4)),
                    1, "", kEndOfQuery, repeated_records(40)},
        ProcessCase{"past_one_block", pass_through(repeated_query(30)), 1, "", kEndOfQuery,
                    repeated_records(30)},
        ProcessCase{"one_neuron", one_neuron(), 1, "", kEndOfQuery, records({".731"})},
        ProcessCase{"long_old_results_are_gone",
                    results_mode(pass_through(""), ResultsMode::kWritable, std::string(5000, 'z')),
                    1, "", kEndOfQuery, records(kDefaultPass)}),
    [](const auto& info) { return std::string(info.param.name); });

std::string invalid() { return report("M6101", ": MATH", "floating-point error: invalid"); }
std::string divide_by_zero() {
  return report("M6103", ": MATH", "floating-point error: divide by zero");
}
std::string overflow() { return report("M6104", ": MATH", "floating-point error: overflow"); }
// The exponential has its own number and wording, so its overflow can be told apart from M6104, an
// overflow in a sum or a span.
std::string exp_overflow() { return report("M6203", ": MATH", "exp: OVERFLOW error"); }

// Apart from the gain, runs.info repeats the values in one_neuron, so a change to the ranges there
// must be made here as well.
Install one_neuron_with(const std::vector<std::string>& weights, const std::string& gain,
                        const std::string& query) {
  Install install = one_neuron();
  install.inputs["TRAINING.WEIGHTS"] = lines(weights);
  install.inputs["runs.info"] = lines({"1", "1", "1", "0", "1", gain, "234.855 0 2", "0.1 0.9"});
  install.inputs["query.info"] = query;
  return install;
}

// With equal bounds, 30 gives 25 / 0, a divide by zero, but 5 gives 0 / 0, which is invalid. Both
// overflows pass the 4-byte limit of about 3.4e38: the span is 6e38, the sum 3e38 + 3e38 * 0.5 =
// 4.5e38. In the exponential case the default sum is 500 and e^-500 is harmless; the query's
// negative input turns the exponent positive.
INSTANTIATE_TEST_SUITE_P(
    ArithmeticFaults, Pavnet,
    ::testing::Values(
        ProcessCase{"zero_width_range",
                    with_runs(pass_through(""), {"0", "3", "0", "1", "1", "0 0 1", "0 0 1",
                                                 "30 5 5", "0 1", "0 1", "0 100"}),
                    1, "", divide_by_zero(), std::nullopt},
        ProcessCase{"zero_width_range_at_its_value",
                    with_runs(pass_through(""), {"0", "3", "0", "1", "1", "0 0 1", "0 0 1", "5 5 5",
                                                 "0 1", "0 1", "0 100"}),
                    1, "", invalid(), std::nullopt},
        ProcessCase{"span_overflows_at_start_up",
                    with_runs(pass_through(""), {"0", "3", "-3e38", "3e38", "1", "x"}), 1, "",
                    overflow(), std::nullopt},
        ProcessCase{"running_sum_overflows", one_neuron_with({"3e38", "3e38"}, "1", ""), 1, "",
                    overflow(), std::nullopt},
        // The default pass is fine; the query's input drives the exponent past
        // the 8-byte range, and only the default pass's records stay.
        ProcessCase{"exponential_overflows_in_a_query",
                    one_neuron_with({"0", "1000"}, "1", "-1000\r\n"), 1, "", exp_overflow(),
                    records({"1.000"})},
        ProcessCase{"output_outside_range_is_not_clamped",
                    with_runs(pass_through("-300\r\n0\r\n250\r\n"),
                              {"0", "3", "0", "1", "1", "0 0 1", "0 0 1", "30 0 100", "0 1", "0 1",
                               "0 100"}),
                    1, "", kEndOfQuery,
                    records({".217", ".115", "30.000", "-.783", ".115", "250.000"})}),
    [](const auto& info) { return std::string(info.param.name); });

Install largest_network(const std::string& query) {
  Install install;
  std::vector<std::string> runs = {"3", "50", "50", "50", "50", "0", "1", "1"};
  for (int i = 0; i < 50; ++i) runs.push_back("0 -1000 1000");
  for (int i = 0; i < 50; ++i) runs.push_back("0 1");
  install.inputs["runs.info"] = lines(runs);
  // Three layers of 50 neurons, each with a bias and 50 weights, make 7650 values.
  install.inputs["TRAINING.WEIGHTS"] = lines(std::vector<std::string>(3 * 50 * 51, "0"));
  install.inputs["query.info"] = query;
  return install;
}

// Here passes includes the default pass, unlike the count given to repeated_records.
std::string largest_network_records(int passes) {
  std::string text;
  for (int i = 0; i < passes; ++i) text += records(std::vector<std::string>(50, ".500"));
  return text;
}

// Read from the struct's own default, so the two cannot drift apart.
const std::string kOldResults = Install{}.old_results;

// The largest network the limits accept.
TEST(PavnetLimits, LargestNetworkIsAccepted) {
  // The accepting side of the limits whose refusing side is in LimitStops. With an empty query
  // just the default pass is written, 50 records.
  const Outcome outcome = run_pavnet(largest_network(""));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, kEndOfQuery);
  EXPECT_EQ(outcome.results, largest_network_records(1));
}

}  // namespace process_test
