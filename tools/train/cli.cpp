/*
 * Turns the words of a command line into one of three jobs: training a network, tabulating its
 * predictions beside the cases' own responses, or running bare input lines through the engine's
 * arithmetic. run_cli picks the job by the first word, and Arguments sorts the rest by that job's
 * option table before the job reads its values by name. Each job checks its options first, then
 * reads its files, then does the long work, and touches its output last, so a failure on the way
 * leaves earlier results in place. Errors travel as exceptions: their type alone decides the exit
 * status and whether the usage text follows the message.
 */
#include "cli.hpp"

#include "fit.hpp"
#include "net_files.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace pavtrain {
namespace {

// One string literal split over lines, printed on request and after a UsageError. The defaults and
// limits quoted in it (0.15, 800, 0.95 to 1.05, 2 to 16) are typed by hand and repeat numbers in
// run_fit, so a change there needs one here.
const char* const kUsage =
    "usage: pavtrain fit --data CASES.csv... --out DIR [--layers 16,16]... [--shared]\n"
    "                    [--restarts N] [--seed S] [--iterations N] [--patience N]\n"
    "                    [--decay D] [--margin M] [--output-top U[:OUTPUT,...]]\n"
    "                    [--output-scale F[:OUTPUT,...]]\n"
    "                    [--validate-every K] [--threads T] [--high-stress PSI]\n"
    "                    [--high-deflection IN] [--high-weight W] [--low-weight L]\n"
    "                    [--power P --power-iterations N]\n"
    "                    [--power-low-weight L] [--start DIR] [--select CASES.csv]...\n"
    "                    [--cross OUTPUT[:OTHER,...]... --cross-iterations N\n"
    "                    [--cross-power P] [--cross-low-weight L]]\n"
    "       pavtrain predict --net DIR --data CASES.csv --out PRED.csv [--query FILE]\n"
    "       pavtrain evaluate --net DIR --query FILE --out OUT.txt\n"
    "evaluate writes the engine's three outputs for each line of six inputs in FILE.\n"
    "--margin M widens each output's range by M times its width on either side (default\n"
    "0.15); --output-top U places it instead so that a response of 0 is the sigmoid's\n"
    "lower limit and the largest training response a network output of U (for the\n"
    "outputs named after a colon alone, the others keeping their margins).\n"
    "--output-scale F multiplies the finished network's outputs (or those named) by F\n"
    "(from 0.95 to 1.05) through their ranges: a bias for an output that reads low\n"
    "at its worst more than high; the reported figures are the scaled network's.\n"
    "--high-weight W counts W times the errors of stresses of PSI (default 800) and more\n"
    "and of deflections of IN and more (default: none); --low-weight L counts L times\n"
    "an under-predicted governing stress (the larger of the two).\n"
    "--restarts N trains N starts of each sub-network (those of seeds S to S+N-1 alone)\n"
    "and keeps the one with the lowest target score on the validation cases and the\n"
    "--select cases, which choose among starts and candidates and are not trained on\n"
    "(those with the inputs of a training case are left out).\n"
    "--power P --power-iterations N fine-tunes each start for up to N steps\n"
    "on a loss that is least squares up to a relative error of 1 % and grows with its\n"
    "P-th power beyond, so that the worst errors govern (P from 2 to 16); --start DIR\n"
    "fine-tunes the network in DIR instead of training new ones (without --restarts\n"
    "above 1 or --select, since there are no starts to choose among); --power-low-weight L\n"
    "sets --low-weight for the fine-tuning alone.\n"
    "--cross OUTPUT (sigma_x, sigma_y or deflection) --cross-iterations N then trains\n"
    "that output's sub-network on for up to N steps with its second layer reading\n"
    "every first-layer neuron, the first layer held, under the fine-tuning's loss\n"
    "(or its power P and low weight L); it keeps this where its score falls.\n"
    "--cross OUTPUT:OTHER[,OTHER] reads, besides its own, only the first-layer neurons\n"
    "of the OTHER outputs' sub-networks, which costs the engine fewer terms.\n"
    "--layers gives one candidate: hidden layer sizes, shared by the three sub-networks,\n"
    "or one list per sub-network separated by '/' (19,19/19,19/10,10).\n";

// The position of a name is the output's number: output_named returns it, and the report uses it
// for its columns and sub-networks. The order must therefore stay that of the responses and the
// network's outputs.
constexpr const char* kOutputNames[kOutputCount] = {"sigma_x", "sigma_y", "deflection"};

// A bad argument, found before any work: the usage text follows its message.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Bad data in a file that the arguments name, found before any work: the
// same status as a bad argument, but the usage text would only bury the
// file's name and line.
struct DataError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// The option names that one command accepts, without their dashes. A name belongs in one list
// only, since the parser tries flags before the names that take a value.
struct OptionTable {
  std::vector<std::string> valued;    // --name VALUE, once
  std::vector<std::string> repeated;  // --name VALUE, any number of times
  std::vector<std::string> flags;     // --name
};

// The options of pavtrain fit.
const OptionTable kFitOptions = {{"out",
                                  "restarts",
                                  "seed",
                                  "iterations",
                                  "patience",
                                  "decay",
                                  "margin",
                                  "output-top",
                                  "output-scale",
                                  "threads",
                                  "validate-every",
                                  "high-stress",
                                  "high-deflection",
                                  "high-weight",
                                  "low-weight",
                                  "power",
                                  "power-iterations",
                                  "power-low-weight",
                                  "start",
                                  "cross-iterations",
                                  "cross-power",
                                  "cross-low-weight"},
                                 {"data", "layers", "select", "cross"},
                                 {"shared"}};

// Holds the options of one command after sorting them by its table. It checks only names, repeats
// and the presence of a value; the values stay text until whole_option, real_option or the command
// itself parses them.
class Arguments {
 public:
  // Walks the words once, taking two for an option with a value and one for a flag. It throws
  // UsageError at the first word it cannot place, so an object that exists holds only listed
  // options.
  Arguments(const std::vector<std::string>& args, const OptionTable& options) {
    const auto listed = [](const std::vector<std::string>& names, const std::string& name) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Word 0 is the command itself, which run_cli has already matched.
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& word = args[i];
      // A word without the two dashes gets an empty name, which no table lists, so a stray word
      // ends as an unknown argument below.
      const std::string name = word.rfind("--", 0) == 0 ? word.substr(2) : "";
      if (listed(options.flags, name)) {
        flags_.push_back(name);
      } else if (listed(options.valued, name) || listed(options.repeated, name)) {
        // The next word is taken as the value whatever it looks like. A negative number such as
        // --decay -1 thus reaches the range check and gets its message, instead of being mistaken
        // for an option.
        if (i + 1 >= args.size()) throw UsageError(word + " needs a value");
        if (listed(options.valued, name) && values_.count(name))
          throw UsageError(word + " given twice");
        // The increment steps over the value, so the loop does not read it as an option of its
        // own.
        values_.emplace(name, args[++i]);
      } else {
        throw UsageError("unknown argument '" + word + "'");
      }
    }
  }
  // Null means the option was not given, which callers also use as a plain test of presence. The
  // pointer leads into values_ and lasts as long as this object. For a repeatable option use
  // all(), as this yields just one of its values.
  const std::string* find(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : &it->second;
  }
  // For options the command cannot do without: absence is a UsageError, not an empty string.
  std::string get(const std::string& name) const {
    const std::string* v = find(name);
    if (!v) throw UsageError("missing --" + name);
    return *v;
  }
  // A multimap keeps equal keys in the order of insertion, so the values come back in command-line
  // order; the list is empty when the option was not given.
  std::vector<std::string> all(const std::string& name) const {
    std::vector<std::string> list;
    for (auto [it, end] = values_.equal_range(name); it != end; ++it) list.push_back(it->second);
    return list;
  }
  bool has_flag(const std::string& name) const {
    return std::find(flags_.begin(), flags_.end(), name) != flags_.end();
  }

 private:
  std::multimap<std::string, std::string> values_;
  std::vector<std::string> flags_;
};

// Accepts the text only if the number fills it completely: from_chars skips no spaces and takes no
// plus sign, "16x" stops before the x, and a number too large for Int sets ec. With an unsigned
// Int, as for the seed, "-1" is refused too. Both limits are inclusive, and `name` opens the
// message, so callers pass the dashes or a whole phrase.
template <class Int>
Int parse_whole(const std::string& name, const std::string& text, Int min, Int max) {
  Int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || v < min || v > max)
    throw UsageError(name + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", got '" + text + "'");
  return v;
}

// The fallback is returned as it is, without a check against min and max.
template <class Int>
Int whole_option(const Arguments& args, const std::string& name, Int fallback, Int min, Int max) {
  const std::string* text = args.find(name);
  return text ? parse_whole<Int>("--" + name, *text, min, max) : fallback;
}

// `range` is only the wording of the limits for the message and must be kept in step with min and
// max by hand.
double real_in_range(const std::string& name, const std::string& text, double min, double max,
                     const std::string& range) {
  double v = 0;
  try {
    v = parse_decimal(text);
  } catch (const std::invalid_argument&) {
    // Text that is no number becomes NaN, so that it fails the range check below and shares its
    // message.
    v = std::nan("");
  }
  // Written as a negated "inside" test because every comparison with NaN is false: "v < min || v >
  // max" would let NaN through.
  if (!(v >= min && v <= max))
    throw UsageError("--" + name + " must be a number " + range + ", got '" + text + "'");
  return v;
}

// The fallback is not checked either, and some calls rely on that: --cross-power falls back to 0,
// outside its 2 to 16, so "not given" cannot be confused with a value that was typed.
double real_option(const Arguments& args, const std::string& name, double fallback, double min,
                   double max, const std::string& range) {
  const std::string* text = args.find(name);
  return text ? real_in_range(name, *text, min, max, range) : fallback;
}

// Reads one list such as "19,19" into {19, 19}. `text` is that list alone, while `whole` is the
// full --layers value it came from, used in the messages. An empty part, as in "16,,16", is
// refused by parse_whole.
std::vector<int> parse_layer_sizes(const std::string& text, const std::string& whole) {
  std::vector<int> sizes;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ',');)
    sizes.push_back(
        parse_whole<int>("every size in --layers '" + whole + "'", part, 1, kMaxNeurons));
  // std::getline yields no last empty part after a trailing comma, so "16," would pass for "16"
  // without this test. Checking for no sizes first also keeps back() from being called on an empty
  // string.
  if (sizes.empty() || text.back() == ',')
    throw UsageError("--layers needs sizes such as 16,16, got '" + whole + "'");
  return sizes;
}

// "19,19/19,19/10,10" gives three lists and "16,16" a single one. Whether the number of lists
// suits the sub-networks is not checked here; run_fit hands the candidates to check_candidates for
// that.
Architecture parse_architecture(const std::string& text) {
  Architecture architecture;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, '/');)
    architecture.push_back(parse_layer_sizes(part, text));
  // The same trailing-separator test as for the commas. An empty list in the middle, as in
  // "16//16", has already been refused by parse_layer_sizes.
  if (architecture.empty() || text.back() == '/')
    throw UsageError("--layers needs sizes such as 16,16, got '" + text + "'");
  return architecture;
}

// Sizes {16, 16} give "6-16-16-1": six inputs, the hidden layers, one output.
std::string sub_network_name(const std::vector<int>& hidden) {
  std::string name = std::to_string(kInputCount);
  for (int h : hidden) name += '-' + std::to_string(h);
  return name + "-1";
}

// Names the whole network with the sub-networks side by side, so their widths add up layer by
// layer. Lists of 19,19, 19,19 and 10,10 give "6-48-48-3 (6-19-19-1, 6-19-19-1, 6-10-10-1)", and a
// single 16,16 for three groups gives "6-48-48-3 (3 x 6-16-16-1)". The depth comes from the first
// list, so the others must have as many layers.
std::string layers_name(const Architecture& architecture, int groups) {
  std::string name = std::to_string(kInputCount);
  for (std::size_t l = 0; l < architecture[0].size(); ++l) {
    int width = 0;
    for (int g = 0; g < groups; ++g)
      width += hidden_of(architecture, static_cast<std::size_t>(g))[l];
    name += '-' + std::to_string(width);
  }
  name += '-' + std::to_string(kOutputCount);
  if (groups == 1) return name;
  if (architecture.size() == 1)
    return name + " (" + std::to_string(groups) + " x " + sub_network_name(architecture[0]) + ")";
  name += " (";
  for (std::size_t g = 0; g < architecture.size(); ++g)
    name += (g ? ", " : "") + sub_network_name(architecture[g]);
  return name + ")";
}

// Trainable parameters; the zero cross weights of side-by-side packing are
// not counted.
int parameter_count(const Architecture& architecture, int groups, int outputs_per_group) {
  int count = 0;
  for (int g = 0; g < groups; ++g)
    count += sub_network_parameters(hidden_of(architecture, static_cast<std::size_t>(g)),
                                    outputs_per_group);
  return count;
}

// snprintf cuts the text at the buffer's end, so an enormous value is shortened and cannot overrun
// it.
std::string two_places(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", v);
  return buffer;
}

// Takes a fraction: 0.0123 becomes "1.23". The caller supplies the percent sign.
std::string percent(double v) { return two_places(100 * v); }

// Every case file, read and checked before any work.
std::vector<Sample> read_case_file(const std::string& file) {
  // Only invalid_argument, which marks bad content, is turned into a DataError. Other exceptions
  // pass through and end in run_cli as a failure, not as a bad argument.
  try {
    return read_samples(file);
  } catch (const std::invalid_argument& e) {
    throw DataError(e.what());
  }
}

// Joins the files in the order given, each with its cases in file order. An empty list of files
// means that --data was missing.
std::vector<Sample> read_all_samples(const std::vector<std::string>& files) {
  if (files.empty()) throw UsageError("missing --data");
  // A file given twice would put copies of its cases in the validation set
  // beside the training cases they copy.
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = 0; j < i; ++j) {
      // With an error code, equivalent returns false instead of throwing. It compares the files
      // themselves and not their names, so one file reached by two paths or through a link is
      // still caught.
      std::error_code unknown;  // a file that cannot be found is reported by its read
      if (std::filesystem::equivalent(files[j], files[i], unknown))
        throw DataError(files[i] + " is the same file as the --data " + files[j]);
    }
  std::vector<Sample> all;
  for (const std::string& file : files) {
    const std::vector<Sample> part = read_case_file(file);
    // What a data set's writer leaves when it is stopped before its first
    // case: training on without it would pass unnoticed.
    if (part.empty()) throw DataError("--data " + file + " holds no cases");
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

// A selection case that the training also fits would favour the start that
// fits it best, which is no test of the box between the training cases: such
// cases (the box's corners, say, in a search's points) are left out.
std::vector<Sample> read_selection(const std::vector<std::string>& files,
                                   const std::vector<Sample>& train, std::size_t& left_out) {
  // Inputs are compared as exact floats, so only a case with six identical values counts as
  // trained. `train` is the training part alone: a selection case that repeats a validation case
  // stays in, and so do repeats among the selection files.
  std::set<std::array<float, kInputCount>> trained;
  for (const Sample& s : train) trained.insert(s.input);
  std::vector<Sample> all;
  left_out = 0;
  for (const std::string& file : files)
    for (const Sample& s : read_case_file(file)) {
      if (trained.count(s.input))
        ++left_out;
      else
        all.push_back(s);
    }
  return all;
}

// Reads the folder named by --net, or by --start when fitting, and insists on the shape that the
// rest of this code assumes.
Network read_engine_network(const Arguments& args, const std::string& option = "net") {
  Network net;
  try {
    net = read_network(args.get(option));
  } catch (const std::invalid_argument& e) {
    // A missing option lands here as well, since UsageError is an invalid_argument. args.get then
    // throws it anew before a DataError can be built, so "missing --net" still gets the usage
    // text.
    throw DataError(args.get(option) + ": " + e.what());
  }
  if (net.input_count() != kInputCount || net.output_count() != kOutputCount)
    throw DataError(args.get(option) + ": the network is not one of 6 inputs and 3 outputs");
  return net;
}

// The folder, or the nearest one above it that exists (fit creates the
// rest), must take new files: found out before the training, not after it.
void check_writable(const std::filesystem::path& out_dir) {
  // The path is made absolute so that the climb through its parents ends at a real folder: a
  // relative "nets/a" would run out at an empty path. With only /data existing, /data/nets/new is
  // judged by /data. The root is its own parent, which is what the last loop condition stops on.
  std::filesystem::path dir = std::filesystem::absolute(out_dir);
  while (!std::filesystem::exists(dir) && dir.has_parent_path() && dir.parent_path() != dir)
    dir = dir.parent_path();
  // The nearest existing entry can be an ordinary file in the middle of the path, and no folder
  // could be created below that.
  if (!std::filesystem::is_directory(dir))
    throw UsageError("--out " + out_dir.string() + ": " + dir.string() + " is not a folder");
  // Creating an entry in a folder takes both write and search permission on it, hence the two
  // bits.
  if (::access(dir.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("--out " + out_dir.string() + ": cannot write in " + dir.string() +
                             ": " + std::strerror(errno));
}

// The inputs of PAVNET's first pass, which it runs on runs.info's default
// values before it reads a query.
std::vector<float> default_inputs(const Network& net) {
  std::vector<float> inputs;
  for (const InputRange& in : net.inputs) inputs.push_back(in.value);
  return inputs;
}

// Where PAVNET would stop on its first pass, the reason, else nothing.
std::optional<std::string> first_pass_fault(const Network& net) {
  // The fault is returned as text because callers finish it differently: check_engine_runs adds
  // that nothing was written, while the other commands throw it as it stands. Exceptions other
  // than EngineFault are not absorbed.
  try {
    engine_predict(net, default_inputs(net));
  } catch (const EngineFault& fault) {
    return std::string("the default inputs in runs.info: PAVNET would stop: ") + fault.what();
  }
  return std::nullopt;
}

// A network that PAVNET stops on (a neuron's sum too large for its
// exponential, say, from weights grown without --decay) must not replace
// one that it runs: it is tried through the engine's arithmetic on its
// default inputs and on every case trained or validated on.
void check_engine_runs(const Network& net, const std::vector<Sample>& train,
                       const std::vector<Sample>& valid, const std::filesystem::path& out_dir) {
  // The loop goes on after a fault, so the message can give the number of cases that stop as well
  // as the first of them.
  std::size_t stopped = 0;
  std::string first;
  for (const std::vector<Sample>* set : {&train, &valid})
    for (const Sample& s : *set) {
      try {
        engine_predict(net, s.input);
      } catch (const EngineFault& fault) {
        if (stopped++ == 0) first = "case " + std::to_string(s.case_id) + ": " + fault.what();
      }
    }
  // Reported ahead of the cases, because a fault on the default inputs stops PAVNET before it
  // reads any query.
  if (const auto fault = first_pass_fault(net))
    throw std::runtime_error(*fault + "; the network was not written to " + out_dir.string());
  if (stopped)
    throw std::runtime_error("PAVNET would stop on " + std::to_string(stopped) + " of the " +
                             std::to_string(train.size() + valid.size()) + " cases (first " +
                             first + "); the network was not written to " + out_dir.string() +
                             " (a --decay keeps the weights, and so the sums, small)");
}

// Works in a fixed order: options and their combinations, the output folder, the case files, the
// training, the report, the trial through the engine's arithmetic, and the writing. A new check of
// the arguments belongs before the case files are read, where a mistake still costs nothing.
int run_fit(const Arguments& args, std::ostream& out) {
  FitOptions options;
  // Cleared so that the list holds just the candidates asked for; if there were none, the single
  // 16,16 is put in below.
  options.candidates.clear();
  for (const std::string& text : args.all("layers"))
    options.candidates.push_back(parse_architecture(text));
  if (options.candidates.empty()) options.candidates.push_back({{16, 16}});
  options.shared = args.has_flag("shared");
  options.restarts = whole_option<int>(args, "restarts", 3, 1, 1000);
  options.seed = whole_option<std::uint64_t>(args, "seed", 1, 0, UINT64_MAX);
  options.max_iterations = whole_option<int>(args, "iterations", 400, 1, 1'000'000);
  options.patience = whole_option<int>(args, "patience", 40, 1, 1'000'000);
  // Beyond 1 the decay outweighs any fit: the network would not learn.
  options.decay = real_option(args, "decay", 0, 0, 1, "from 0 to 1");
  options.output_margin = real_option(args, "margin", 0.15, 0, 10, "from 0 to 10");
  options.emphasis.stress =
      real_option(args, "high-stress", 800, 0, 1e6, "of psi from 0 to 1000000");
  options.emphasis.deflection = real_option(args, "high-deflection", options.emphasis.deflection, 0,
                                            100, "of in. from 0 to 100");
  options.emphasis.weight = real_option(args, "high-weight", 1, 1, 1000, "from 1 to 1000");
  options.emphasis.governing_low = real_option(args, "low-weight", 1, 1, 1000, "from 1 to 1000");
  // Up to 16 the loss of a residual of 100 % (100^16) stays far within a double.
  options.power = real_option(args, "power", 2, 2, 16, "from 2 to 16");
  options.power_iterations = whole_option<int>(args, "power-iterations", 0, 0, 1'000'000);
  // The fallback of 0 lies outside the accepted 1 to 1000 and so marks the option as not given.
  options.power_governing_low = real_option(args, "power-low-weight", 0, 1, 1000, "from 1 to 1000");
  // Comparing the two tests with != is an exclusive or: it is true when one is set without the
  // other.
  if ((options.power != 2) != (options.power_iterations > 0))
    throw UsageError("--power and --power-iterations go together");
  if (args.find("power-low-weight") && options.power_iterations == 0)
    throw UsageError("--power-low-weight needs --power and --power-iterations");
  // The tests below ask whether an option was typed, not what it holds. --restarts defaults to 3,
  // so its value counts against --start only when it was given, and --margin is refused even with
  // its default value.
  if (args.find("start")) {
    if (options.power_iterations == 0)
      throw UsageError("--start needs --power and --power-iterations");
    // The start is the one network fine-tuned: there are no starts to choose among.
    if (args.find("restarts") && options.restarts > 1)
      throw UsageError("--start fine-tunes one network: --restarts must be 1");
    if (args.find("select"))
      throw UsageError("--select chooses among starts, which --start does not train");
    if (args.find("margin") || args.find("output-top"))
      throw UsageError(
          "--start keeps its network's output ranges: give no --margin or --output-top");
    // Loaded here so that a wrong folder is reported before any case file is read.
    options.start = read_engine_network(args, "start");
  }
  // Turns a name into its output number, "deflection" into 2. `option` only opens the message, so
  // --cross, --output-top and --output-scale can share this.
  const auto output_named = [](const std::string& name, const std::string& option) {
    const auto* found = std::find(std::begin(kOutputNames), std::end(kOutputNames), name);
    if (found == std::end(kOutputNames))
      throw UsageError(option + ": give sigma_x, sigma_y or deflection");
    return static_cast<int>(found - std::begin(kOutputNames));
  };
  // Builds the list of sub-networks each crossed output reads: "deflection" gives output 2 reading
  // {2, 0, 1}, and "deflection:sigma_x" gives it reading {2, 0}.
  for (const std::string& value : args.all("cross")) {
    const std::string option = "--cross " + value;
    // Without a colon this is npos, and substr(0, npos) is then the whole value, so the output's
    // name is cut out the same way in both forms.
    const std::size_t colon = value.find(':');
    Crossing crossing;
    crossing.output = output_named(value.substr(0, colon), option);
    for (const Crossing& earlier : options.crossings)
      if (earlier.output == crossing.output)
        throw UsageError("--cross " + value.substr(0, colon) + " given twice");
    // The output's own number goes in first, so the duplicate search below also catches an output
    // that names itself.
    crossing.reads.push_back(crossing.output);
    if (colon == std::string::npos) {
      for (int o = 0; o < kOutputCount; ++o)
        if (o != crossing.output) crossing.reads.push_back(o);
    } else {
      std::istringstream sources(value.substr(colon + 1));
      for (std::string source; std::getline(sources, source, ',');) {
        const int o = output_named(source, option);
        if (std::find(crossing.reads.begin(), crossing.reads.end(), o) != crossing.reads.end())
          throw UsageError(
              option + ": " + source +
              (o == crossing.output ? " reads its own neurons anyway" : " given twice"));
        crossing.reads.push_back(o);
      }
      // Fewer than two entries means that nothing was named after the colon. The trailing comma
      // needs its own test because getline gives no empty part for it.
      if (crossing.reads.size() < 2 || value.back() == ',')
        throw UsageError(option + ": name the outputs read after the colon");
    }
    options.crossings.push_back(crossing);
  }
  // "V" for every output or "V:OUTPUT[,OUTPUT]" for those named alone.
  struct PerOutput {
    double value = 0;
    std::array<bool, kOutputCount> named{};
    // Set only by the form without a colon. Naming all three outputs fills `named` in the same way
    // but leaves this false.
    bool all = false;
  };
  // An option that was not given returns a result with no output named, so the loop that applies
  // it changes nothing.
  const auto per_output = [&](const std::string& name, double min, double max,
                              const std::string& range) {
    PerOutput result;
    const std::string* value = args.find(name);
    if (!value) return result;
    const std::size_t colon = value->find(':');
    // With no colon the substring is the whole value, as for --cross.
    result.value = real_in_range(name, value->substr(0, colon), min, max, range);
    if (colon == std::string::npos) {
      result.all = true;
      result.named.fill(true);
      return result;
    }
    const std::string option = "--" + name + " " + *value;
    std::istringstream outputs(value->substr(colon + 1));
    for (std::string output; std::getline(outputs, output, ',');) {
      // A reference into the array, so that the same slot first shows a repeat and then records
      // the name.
      bool& named = result.named[static_cast<std::size_t>(output_named(output, option))];
      if (named) throw UsageError(option + ": " + output + " given twice");
      named = true;
    }
    if (value->back() == ',' || colon + 1 == value->size())
      throw UsageError(option + ": name the outputs after the colon");
    return result;
  };
  const PerOutput top = per_output("output-top", 0.05, 0.95, "from 0.05 to 0.95");
  // Only the plain form clashes with --margin: where outputs are named, the others still take
  // their ranges from the margin.
  if (top.all && args.find("margin"))
    throw UsageError("--margin and --output-top place the output ranges in two ways: give one");
  const PerOutput scale = per_output("output-scale", 0.95, 1.05, "from 0.95 to 1.05");
  // Outputs that were not named keep what FitOptions holds for them.
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    if (top.named[o]) options.output_top[o] = top.value;
    if (scale.named[o]) options.output_scale[o] = scale.value;
  }
  options.cross_iterations = whole_option<int>(args, "cross-iterations", 0, 0, 1'000'000);
  if (options.crossings.empty() != (options.cross_iterations == 0))
    throw UsageError("--cross and --cross-iterations go together");
  options.cross_power = real_option(args, "cross-power", 0, 2, 16, "from 2 to 16");
  options.cross_governing_low = real_option(args, "cross-low-weight", 0, 1, 1000, "from 1 to 1000");
  for (const char* name : {"cross-power", "cross-low-weight"})
    if (args.find(name) && options.crossings.empty())
      throw UsageError(std::string("--") + name + " needs --cross and --cross-iterations");
  if (options.shared && !options.crossings.empty())
    throw UsageError("--cross needs sub-networks: a --shared network has none");
  // hardware_concurrency may return 0 when the number is unknown, hence at least 1.
  const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  options.threads = whole_option<int>(args, "threads", hardware, 1, 1024);
  const int every = whole_option<int>(args, "validate-every", 5, 2, 1'000'000);
  const std::filesystem::path out_dir = args.get("out");  // before the long part, not after it
  if (out_dir.empty()) throw UsageError("--out needs a folder name");
  if (std::filesystem::exists(out_dir) && !std::filesystem::is_directory(out_dir))
    throw UsageError("--out " + out_dir.string() + " is not a folder");
  check_writable(out_dir);
  // A shared network is one group with all outputs; otherwise each output has a sub-network of its
  // own, so a group's number is also its output's number. The names and parameter counts in the
  // report rest on this.
  const int groups = options.shared ? 1 : kOutputCount;
  try {
    // Done before the case files are read; the message is prefixed with the option that the
    // candidates came from.
    check_candidates(options);
  } catch (const std::invalid_argument& e) {
    throw UsageError(std::string("--layers: ") + e.what());
  }

  std::vector<Sample> train, valid;
  // Several case files may be given; each keeps its own case order.
  split_validation(read_all_samples(args.all("data")), every, train, valid);
  if (train.empty() || valid.empty())
    throw DataError("too few cases for a training and a validation set");
  // This has to follow the split, since the cases to leave out are those that ended up in the
  // training part.
  std::size_t left_out = 0;
  options.selection = read_selection(args.all("select"), train, left_out);
  out << "training cases " << train.size() << ", validation cases " << valid.size();
  if (args.find("select")) {
    out << ", selection cases " << options.selection.size() << " (scored with the validation cases";
    if (left_out) out << "; " << left_out << " left out, which are training cases";
    out << ")";
  }
  out << "\n";
  // A steady clock is not moved by changes of the system time. It covers the fitting alone, not
  // the reading of the files.
  const auto start = std::chrono::steady_clock::now();
  const FitResult fit = fit_network(train, valid, options);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  // The report is a Markdown table. The separator row is typed out for eight columns (four, one
  // for each of three outputs, and the score), so a further column needs another entry there.
  out << "\n| network | parameters | steps | CPU s |";
  for (const char* name : kOutputNames) out << ' ' << name << " mean / p95 / max % |";
  out << " score |\n|---|---|---|---|---|---|---|---|\n";
  for (std::size_t c = 0; c < fit.candidates.size(); ++c) {
    const CandidateReport& r = fit.candidates[c];
    // The parameter column adds the weights gained by crossing to those of the plain sub-networks.
    out << "| " << layers_name(r.hidden, groups) << (c == fit.chosen ? " (chosen)" : "") << " | "
        << parameter_count(r.hidden, groups, kOutputCount / groups) +
               cross_weights(r, options.crossings)
        << " | " << r.iterations << " | " << static_cast<int>(r.cpu_seconds) << " |";
    for (const ErrorStats& e : r.valid)
      out << ' ' << percent(e.mean) << " / " << percent(e.p95) << " / " << percent(e.max) << " |";
    out << ' ' << two_places(r.score) << " |\n";
  }
  // With a single start there is nothing to compare, so the list is left out. The first candidate
  // and its first group stand for the rest in this test.
  if (fit.candidates[0].start_scores[0].size() > 1) {
    out << "\nscore of each start (seed " << options.seed << " on) on the validation "
        << (options.selection.empty() ? "" : "and selection ") << "cases, * kept:\n";
    for (const CandidateReport& r : fit.candidates)
      for (std::size_t g = 0; g < r.start_scores.size(); ++g) {
        out << "- "
            << (groups == 1 ? layers_name(r.hidden, 1)
                            : sub_network_name(hidden_of(r.hidden, g)) + " for " + kOutputNames[g])
            << ":";
        // Scores appear in seed order with a star after the kept one, as in "1.92 1.75* 2.10".
        for (std::size_t s = 0; s < r.start_scores[g].size(); ++s)
          out << ' ' << two_places(r.start_scores[g][s])
              << (static_cast<int>(s) == r.chosen_starts[g] ? "*" : "");
        out << "\n";
      }
  }
  if (!fit.candidates[0].cross_scores.empty()) {
    out << "\nscore of each crossed sub-network on the validation "
        << (options.selection.empty() ? "" : "and selection ")
        << "cases, before and after its second layer read other sub-networks' first-layer "
           "neurons, * kept:\n";
    for (const CandidateReport& r : fit.candidates)
      for (const Crossing& crossing : options.crossings) {
        // The output's number can serve as the sub-network's index because --shared together with
        // --cross was refused above. The score "before" is that of the start which was kept.
        const auto g = static_cast<std::size_t>(crossing.output);
        const double before = r.start_scores[g][static_cast<std::size_t>(r.chosen_starts[g])];
        // Exactly one of the two scores gets the star: the second if the crossing was kept, the
        // first if not.
        out << "- " << sub_network_name(hidden_of(r.hidden, g)) << " for " << kOutputNames[g]
            << ": " << two_places(before) << (r.crossed[g] ? "" : "*") << ' '
            << two_places(r.cross_scores[g]) << (r.crossed[g] ? "*" : "") << "\n";
      }
  }
  // Adding 0.5 before the cut to int rounds to whole seconds. endl flushes, so the report is out
  // even if the check that follows throws.
  out << "\nwall time " << static_cast<int>(wall + 0.5) << " s on " << options.threads << " threads"
      << std::endl;
  // This must stay ahead of the two steps after it: when it throws, the folder has been neither
  // created nor changed.
  check_engine_runs(fit.net, train, valid, out_dir);
  std::filesystem::create_directories(out_dir);
  write_network(fit.net, out_dir);
  return 0;
}

// Writes one CSV row per case: inputs, the file's responses, the network's outputs from predict,
// and those from the engine's arithmetic. Rows collect in memory and reach the disk only after the
// last case, so a fault on any case leaves an existing file as it was.
int run_predict(const Arguments& args) {
  const std::string out = args.get("out");
  const Network net = read_engine_network(args);
  if (const auto fault = first_pass_fault(net)) throw std::runtime_error(*fault);
  const std::vector<Sample> samples = read_all_samples({args.get("data")});
  std::string csv =
      "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection,net_sigma_x,net_sigma_y,net_deflection,"
      "engine_sigma_x,engine_sigma_y,engine_deflection\n";
  // The same inputs as the CSV, one value to a line with CR LF ends, so six lines per case. This
  // differs from the query that run_evaluate reads, which has six values on each line.
  std::string query;
  for (const Sample& s : samples) {
    csv += std::to_string(s.case_id);
    for (float v : s.input) {
      csv += ',' + format_real(v);
      query += format_real(v) + "\r\n";
    }
    // Seventeen significant digits let a double be read back exactly. The longest text, with
    // comma, sign, point, exponent and closing zero, takes 26 characters and so fits.
    char buffer[32];
    for (double v : s.response) {
      std::snprintf(buffer, sizeof buffer, ",%.17g", v);
      csv += buffer;
    }
    for (double v : predict(net, s.input)) {
      std::snprintf(buffer, sizeof buffer, ",%.17g", v);
      csv += buffer;
    }
    try {
      // These values are floats and go through format_real like the inputs, while the doubles
      // above are printed in full.
      for (float v : engine_predict(net, s.input)) csv += ',' + format_real(v);
    } catch (const EngineFault& fault) {
      throw std::runtime_error("case " + std::to_string(s.case_id) +
                               ": PAVNET would stop: " + fault.what());
    }
    csv += '\n';
  }
  replace_file(out, csv);
  if (const std::string* q = args.find("query")) replace_file(*q, query);
  return 0;
}

// The engine's outputs for many input vectors at once, without the slab
// model's responses: for a search that looks where the network is steep.
int run_evaluate(const Arguments& args) {
  // Fetched first so that a missing --out is reported before any file is read.
  const std::string out = args.get("out");
  const Network net = read_engine_network(args);
  if (const auto fault = first_pass_fault(net)) throw std::runtime_error(*fault);
  const std::string query = args.get("query");
  const std::string text = read_file(query);
  std::string result;
  std::size_t pos = 0;
  long line_number = 0;
  // Each round takes one line and sets pos just past its line end. For a last line without one,
  // pos becomes size + 1, which ends the loop as well.
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    const bool ended = end != std::string::npos;
    if (!ended) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    ++line_number;
    // Built before parsing so that each error below can name the file and line.
    const std::string where = query + ": line " + std::to_string(line_number) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::vector<float> input;
    try {
      for (std::string word; words >> word;) input.push_back(parse_real(word));
    } catch (const std::invalid_argument& e) {
      throw DataError(where + e.what());
    }
    // Blank lines give no output line but still count in line_number. Result lines therefore match
    // the non-blank query lines in order, not by line number. Standing before the line-end test,
    // this also lets trailing blanks at the end of the file pass.
    if (input.empty()) continue;
    // A file cut off while it was written: its last number still reads as one.
    if (!ended) throw DataError(where + "cut off (no line end)");
    if (input.size() != kInputCount) throw DataError(where + "expected 6 inputs");
    std::vector<float> outputs;
    try {
      outputs = engine_predict(net, input);
    } catch (const EngineFault& fault) {
      throw std::runtime_error(where + "PAVNET would stop: " + fault.what());
    }
    // Outputs are separated by single spaces, with none at the end of the line.
    for (std::size_t o = 0; o < outputs.size(); ++o) {
      if (o) result += ' ';
      result += format_real(outputs[o]);
    }
    result += '\n';
  }
  // Reached only when every line has been evaluated, so a bad line leaves an existing output file
  // untouched.
  replace_file(out, result);
  return 0;
}

}  // namespace

// Runs one command and returns the exit status: 0, kStatusUsage for a bad argument or bad data,
// kStatusFailed for the rest. Results and reports go to `out` or to files, and messages to `err`.
// The handlers for UsageError and DataError must stay ahead of the one for std::exception, their
// common base, which would otherwise take both.
int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    const std::string command = args.empty() ? "" : args[0];
    // The Arguments object is built before the command starts, so an unknown or repeated option
    // stops it before any file is opened.
    if (command == "fit") return run_fit(Arguments(args, kFitOptions), out);
    if (command == "predict")
      return run_predict(Arguments(args, {{"net", "data", "out", "query"}, {}, {}}));
    if (command == "evaluate")
      return run_evaluate(Arguments(args, {{"net", "query", "out"}, {}, {}}));
    // Help is recognised only as the first word; after a command, --help is an unknown argument.
    if (command == "--help" || command == "-h") {
      out << kUsage;
      return 0;
    }
    throw UsageError(command.empty() ? "no command" : "unknown command '" + command + "'");
  } catch (const UsageError& e) {
    err << "pavtrain: " << e.what() << "\n" << kUsage;
    return kStatusUsage;
  } catch (const DataError& e) {
    err << "pavtrain: " << e.what() << "\n";
    return kStatusUsage;
  } catch (const std::exception& e) {
    err << "pavtrain: " << e.what() << "\n";
    return kStatusFailed;
  }
}

}  // namespace pavtrain
