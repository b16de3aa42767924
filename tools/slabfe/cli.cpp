/*
 * Turns a list of argument strings into one of four commands and its outcome into an exit status.
 * run_cli picks the command by the first argument; the command reads its positional arguments, if
 * it has them, and builds an Options over the rest. Small helpers then turn option text into
 * checked values before the model runs and results go to the given streams. Errors travel as
 * exceptions: bad arguments as UsageError, bad case files as DataError, and run_cli alone turns
 * them into messages and statuses.
 */
#include "cli.hpp"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "batch.hpp"
#include "case_solver.hpp"
#include "design.hpp"
#include "drawing_text.hpp"
#include "number_text.hpp"
#include "parallel.hpp"
#include "sampler.hpp"

namespace slabfe {

namespace {

// Printed after the message of every UsageError and by --help. The limits quoted here are plain
// text, so they have to be changed together with the checks in region_option and the option lists
// in the commands.
const char* const kUsage =
    "usage: slabfe solve X Y K T LTEX LTEY [--mesh SCALE] [--jobs J] [--field]\n"
    "       slabfe mesh X Y K T LTEX LTEY [--mesh SCALE]\n"
    "       slabfe batch CASES [--mesh SCALE] [--jobs J]\n"
    "       slabfe sample --n N --out FILE.csv [--seed S] [--jobs J] [--mesh SCALE] [--quiet]\n"
    "                     [--x LO:HI] [--y LO:HI] [--k LO:HI] [--t LO:HI] [--ltex LO:HI]\n"
    "                     [--ltey LO:HI] [--corners F]\n"
    "X, Y: in. from the joints to the gear's outer tire edges; K: psi/in.; T: in.;\n"
    "LTEX, LTEY: %. SCALE multiplies every element size (1: production mesh).\n"
    "--x .. --ltey narrow the sampled part of the input box; --corners F keeps every\n"
    "input in the outer fraction F (above 0, at most 0.5) of its range at either end.\n"
    "--field adds the nodal stresses and deflections; mesh prints the case's grid lines.\n"
    "batch solves one case per line of CASES (X Y K T LTEX LTEY) and prints one line\n"
    "of responses per case, in order.\n";

// A bad argument: the usage text follows its message.
struct UsageError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// A bad line in a file of cases: the same status as a bad argument, but the
// usage text would only bury the file's name and line.
struct DataError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// from_chars ignores the locale, skips no leading blanks and stops at the first character it
// cannot use. Comparing end with the end of the text therefore refuses "12in", and empty text
// fails through ec.
double parse_double(const std::string& name, const std::string& text) {
  double v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars accepts "inf" and "nan" as numbers, so the finite check is what keeps them out of
  // the range checks and the model.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) {
    throw UsageError(name + " is not a number: '" + text + "'");
  }
  return v;
}

// Follows the whole-text rule of parse_double, so "1e6" is refused at the "e". A value too large
// for Int is reported in ec instead of wrapping, and an unsigned Int takes no minus sign, so a
// seed of "-1" is an error.
template <class Int>
Int parse_integer(const std::string& name, const std::string& text, Int min, Int max) {
  Int v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < min || v > max) {
    throw UsageError(name + " must be a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max) + ": '" + text + "'");
  }
  return v;
}

// Far beyond any data set worth solving, and small enough to hold its design.
constexpr int kMaxCases = 10'000'000;
constexpr int kMaxJobs = 1024;

// Options of the form --name VALUE after the positional arguments.
class Options {
 public:
  // Sorts the arguments from index `from` on into flags and name-value pairs; `valued` and `flags`
  // name what the command accepts, and anything else is refused. A repeated flag is harmless, but
  // a repeated valued option would leave two answers and is an error.
  Options(const std::vector<std::string>& args, std::size_t from, std::vector<std::string> valued,
          std::vector<std::string> flags) {
    for (std::size_t i = from; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
        set_.push_back(a);
      } else if (std::find(valued.begin(), valued.end(), a) != valued.end()) {
        // Checked before the value is read, because the ++i below would otherwise run past the end
        // of args.
        if (i + 1 == args.size()) throw UsageError(a + " needs a value");
        if (find(a)) throw UsageError(a + " given twice");
        // The increment consumes the value, so the loop goes on with the next option.
        values_.emplace_back(a, args[++i]);
      } else {
        throw UsageError("unknown argument '" + a + "'");
      }
    }
  }
  // The pointer leads into values_, so it is valid only while this Options exists. Null means the
  // option was not given, which callers use to keep their defaults.
  const std::string* find(const std::string& name) const {
    for (const auto& [k, v] : values_) {
      if (k == name) return &v;
    }
    return nullptr;
  }
  bool flag(const std::string& name) const {
    return std::find(set_.begin(), set_.end(), name) != set_.end();
  }

 private:
  std::vector<std::pair<std::string, std::string>> values_;
  std::vector<std::string> set_;
};

// Without --mesh the result is a default MeshOptions. Both limits, 0.1 and 4, are themselves
// accepted.
MeshOptions mesh_option(const Options& o) {
  MeshOptions mesh;
  if (const std::string* s = o.find("--mesh")) {
    mesh.scale = parse_double("--mesh", *s);
    if (!(mesh.scale >= 0.1 && mesh.scale <= 4.0)) {
      throw UsageError("--mesh must be between 0.1 and 4");
    }
  }
  return mesh;
}

// kMaxJobs limits only a number given by the user; without --jobs the count comes straight from
// core_count.
int jobs_option(const Options& o) {
  const std::string* s = o.find("--jobs");
  return s ? parse_integer<int>("--jobs", *s, 1, kMaxJobs) : core_count();
}

std::string at(const Extreme& e) {
  return "at x " + format_number(e.x) + " in., y " + format_number(e.y) + " in. (" +
         slab_name(e.slab) + " slab)";
}

// The sampled part of the input box, from --x LO:HI and the like.
DesignRegion region_option(const Options& o) {
  // The order must match the indices of DesignRegion, where 0 is x and 5 is LTE-y, since d selects
  // both the option and the limits.
  static const char* const kOptions[kInputCount] = {"--x", "--y", "--k", "--t", "--ltex", "--ltey"};
  DesignRegion region = input_box();
  const DesignRegion box = region;
  for (int d = 0; d < kInputCount; ++d) {
    const std::string* s = o.find(kOptions[d]);
    if (!s) continue;
    const std::string name = kOptions[d];
    auto colon = s->find(':');
    if (colon == std::string::npos) throw UsageError(name + " needs LO:HI: '" + *s + "'");
    // The split is at the first colon. An empty half, as in "5:", fails in parse_double, and so
    // does a second colon, which ends up in the upper half.
    double lo = parse_double(name, s->substr(0, colon)),
           hi = parse_double(name, s->substr(colon + 1));
    // LO and HI may equal the limits of the box but not each other, so a narrowed range always has
    // some width.
    if (!(lo >= box.lo[d] && lo < hi && hi <= box.hi[d])) {
      throw UsageError(name + " must be LO:HI with " + readable_number(box.lo[d]) +
                       " <= LO < HI <= " + readable_number(box.hi[d]) + ": '" + *s + "'");
    }
    region.lo[d] = lo;
    region.hi[d] = hi;
  }
  if (const std::string* s = o.find("--corners")) {
    region.corner_band = parse_double("--corners", *s);
    // Zero is refused because sample_design reads a band of 0 as no band at all. At 0.5 the two
    // bands meet in the middle and cover the whole range.
    if (!(region.corner_band > 0 && region.corner_band <= 0.5)) {
      throw UsageError("--corners must be above 0 and at most 0.5: '" + *s + "'");
    }
  }
  return region;
}

// The six numbers after the command, checked as the model takes them.
CaseInput case_arguments(const std::vector<std::string>& args) {
  static const char* const kNames[] = {"X", "Y", "K", "T", "LTEX", "LTEY"};
  // args[0] is the command itself, so the six numbers are args[1] to args[6] and seven entries are
  // needed. Options start at index 7.
  if (args.size() < 7) throw UsageError(args[0] + " needs six numbers: X Y K T LTEX LTEY");
  double v[6];
  for (int i = 0; i < 6; ++i) v[i] = parse_double(kNames[i], args[1 + i]);
  CaseInput in{v[0], v[1], v[2], v[3], v[4], v[5]};
  try {
    check_case(in);
  } catch (const std::invalid_argument& e) {
    // Thrown again as UsageError so that run_cli prints the usage text and returns kStatusUsage; a
    // plain invalid_argument would end as kStatusFailed.
    throw UsageError(e.what());
  }
  return in;
}

int solve_command(const std::vector<std::string>& args, std::ostream& out) {
  const CaseInput in = case_arguments(args);
  Options o(args, 7, {"--mesh", "--jobs"}, {"--field"});
  MeshOptions mesh = mesh_option(o);
  // The calibration and solve_case get the same mesh options, so the joint stiffnesses and the
  // case rest on the same element sizes.
  LteCalibration calibration(mesh, jobs_option(o));
  PlateSolution field;
  CaseResult r = solve_case(in, calibration, mesh, &field);
  const Responses& s = r.responses;
  // k in psi/in. times the radius in in. gives psi, which makes AGG/kl a pure number: with k 200
  // and a radius of 40, kl is 8000 and an AGG of 4000 prints as 0.5.
  double kl = in.k * r.radius;
  // The first line holds the three bare numbers in the form batch prints per case; the lines after
  // it explain them.
  out << format_number(s.sigma_x.value) << " " << format_number(s.sigma_y.value) << " "
      << format_number(s.deflection.value) << "\n"
      << "maximum bottom stress in x, psi, " << at(s.sigma_x) << "\n"
      << "maximum bottom stress in y, psi, " << at(s.sigma_y) << "\n"
      << "maximum deflection, in., " << at(s.deflection) << "\n"
      << "top tension in x " << format_number(s.top_x.value) << " psi " << at(s.top_x) << "\n"
      << "top tension in y " << format_number(s.top_y.value) << " psi " << at(s.top_y) << "\n"
      << "radius of relative stiffness " << format_number(r.radius) << " in.\n"
      << "joint stiffness x " << format_number(r.agg_x) << " psi (AGG/kl "
      << format_number(r.agg_x / kl) << "), y " << format_number(r.agg_y) << " psi (AGG/kl "
      << format_number(r.agg_y / kl) << ")\n"
      << "unknowns " << s.unknowns << "\n";
  if (o.flag("--field")) write_field(out, field, s, in.thickness);
  return 0;
}

// The mesh alone, as solve would build it for this case; the joints'
// stiffness does not change it.
int mesh_command(const std::vector<std::string>& args, std::ostream& out) {
  const CaseInput in = case_arguments(args);
  Options o(args, 7, {"--mesh"}, {});
  // The two zeros stand in for the joint stiffnesses, so no calibration is needed here.
  write_mesh(out, four_slab_problem(in, 0.0, 0.0, mesh_option(o)));
  return 0;
}

int batch_command(const std::vector<std::string>& args, std::ostream& out) {
  // rfind with position 0 tests only the start of the text. It catches a forgotten file name, as
  // in "batch --mesh 2", before the option is taken for a file.
  if (args.size() < 2 || args[1].rfind("--", 0) == 0)
    throw UsageError("batch needs a file of cases");
  // Options are checked before the file is read, so a bad one is reported without touching the
  // cases.
  Options o(args, 2, {"--mesh", "--jobs"}, {});
  MeshOptions mesh = mesh_option(o);
  int jobs = jobs_option(o);
  std::vector<CaseInput> cases;
  try {
    cases = parse_batch(read_regular_file(args[1]));
  } catch (const std::invalid_argument& e) {
    // Puts the file's name before the message. Exceptions of other types pass through and end as
    // kStatusFailed.
    throw DataError(args[1] + ": " + e.what());
  }
  for (const CaseResult& r : solve_batch(cases, mesh, jobs)) {
    const Responses& s = r.responses;
    out << format_number(s.sigma_x.value) << " " << format_number(s.sigma_y.value) << " "
        << format_number(s.deflection.value) << "\n";
  }
  return 0;
}

int sample_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o(args, 1,
            {"--n", "--out", "--seed", "--jobs", "--mesh", "--x", "--y", "--k", "--t", "--ltex",
             "--ltey", "--corners"},
            {"--quiet"});
  const std::string* n = o.find("--n");
  const std::string* file = o.find("--out");
  // Options only refuses what it does not know, so missing required options have to be caught
  // here.
  if (!n || !file) throw UsageError("sample needs --n N and --out FILE.csv");
  if (file->empty()) throw UsageError("--out needs a file name");
  SampleOptions options;
  options.n = parse_integer<int>("--n", *n, 1, kMaxCases);
  if (const std::string* s = o.find("--seed")) {
    options.seed = parse_integer<std::uint64_t>("--seed", *s, 0, UINT64_MAX);
  }
  options.jobs = jobs_option(o);
  options.mesh = mesh_option(o);
  options.region = region_option(o);
  // Opened only after every option has passed its checks, so a bad argument leaves the data file
  // alone.
  auto data = open_data_file(*file);
  // A null stream is how --quiet is passed on. The summary below goes to out in either case.
  SampleSummary summary = run_sample(options, *data, o.flag("--quiet") ? nullptr : &err);
  out << summary.total << " cases in " << *file << ": " << summary.resumed << " found finished, "
      << summary.solved << " solved\n";
  return 0;
}

}  // namespace

int run_cli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    if (args.empty()) throw UsageError("no command");
    if (args[0] == "solve") return solve_command(args, out);
    if (args[0] == "mesh") return mesh_command(args, out);
    if (args[0] == "sample") return sample_command(args, out, err);
    if (args[0] == "batch") return batch_command(args, out);
    // Help that was asked for goes to out with status 0, unlike the usage text after an error,
    // which goes to err.
    if (args[0] == "--help" || args[0] == "-h") {
      out << kUsage;
      return 0;
    }
    throw UsageError("unknown command '" + args[0] + "'");
  } catch (const UsageError& e) {
    // UsageError and DataError both derive from std::exception, so their handlers must stay ahead
    // of the general one or they would lose their status and the usage text.
    err << "slabfe: " << e.what() << "\n" << kUsage;
    return kStatusUsage;
  } catch (const DataError& e) {
    err << "slabfe: " << e.what() << "\n";
    return kStatusUsage;
  } catch (const std::exception& e) {
    // The leading newline starts the message on a fresh line even if err already holds part of
    // one.
    err << "\nslabfe: " << e.what() << "\n";
    return kStatusFailed;
  }
}

}  // namespace slabfe
