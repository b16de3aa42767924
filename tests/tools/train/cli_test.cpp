// The trainer's command line refuses bad arguments and bad data with a
// message naming them and status 2, before any work, and says so when it
// cannot start its threads.
#include "cli.hpp"
#include "net_files.hpp"
#include "scratch_folder.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace pavtrain {
namespace {

namespace fs = std::filesystem;

// What a user would see of one run: the exit status and the text of the two output streams, kept
// apart so that a test can ask for silence on one of them.
struct CliRun {
  int status;
  std::string out, err;
};

// Calls the command line in this process, not as a program of its own, so a change to the process,
// such as a limit or another user, has to be made in a forked child.
CliRun run_program(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = run_cli(args, out, err);
  return {status, out.str(), err.str()};
}

// The first seven columns are the case number and the six inputs, the last three the outputs.
const std::string kHeader = "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection\n";

// Twenty cases over the box, enough for a training and a validation set.
std::string cases(const std::string& last_row = "") {
  std::string csv = kHeader;
  for (int c = 0; c < 20; ++c) {
    // Runs from 0 to 1, so case 0 has x = 0, y = 115, k = 50 and case 19 has x = 85, y = 0, k =
    // 500. Later tests rely on case 0 having the lowest k.
    const double f = c / 19.0;
    csv += std::to_string(c) + "," + std::to_string(85 * f) + "," + std::to_string(115 * (1 - f)) +
           "," + std::to_string(50 + 450 * f) + ",15,50,50," + std::to_string(300 + 100 * f) + "," +
           std::to_string(400 - 100 * f) + "," + std::to_string(0.05 - 0.02 * f) + "\n";
  }
  return csv + last_row;
}

TEST(PavtrainCli, RefusesBadArgumentsAndDataBeforeAnyWork) {
  Folder dir;
  const std::string data = dir.write("cases.csv", cases());
  // 1e39 is a valid double but above the largest 4-byte real, about 3.4e38, so it must be refused
  // for its size and not as bad text. One file has it in an input, the other in an output.
  const std::string huge_input =
      dir.write("huge-input.csv", cases("20,1e39,0,50,12,25,25,400,500,0.1\n"));
  const std::string huge_response =
      dir.write("huge-response.csv", cases("20,0,0,50,12,25,25,1e39,500,0.1\n"));
  // Its case number 0 also occurs in the training data, but its inputs are different. It must
  // count as a new case later, so cases cannot be matched by number alone.
  const std::string fresh = dir.write("fresh.csv", kHeader + "0,1,2,60,13,30,30,400,500,0.1\n");
  const std::string header_only = dir.write("header-only.csv", kHeader);
  // One output folder for all the rows: none of the refused runs may create it, and the first run
  // that succeeds does.
  const std::string out = (dir.path / "net").string();
  const std::vector<std::string> fit = {"fit", "--data", data, "--out", out, "--iterations", "1"};
  // Adds to a command that is complete and valid by itself, so the added arguments are the only
  // reason for a refusal. An option already in the command, such as --iterations, would be given
  // twice.
  const auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = fit;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  };
  // A bad argument's message is followed by the usage text; a bad file's
  // (data) stands alone, so that its name and line are what the user sees.
  const struct {
    std::vector<std::string> args;
    // The text right after "pavtrain: ". It may be only the start of the message, where the rest
    // is of no interest.
    std::string message;
    // True where the fault is in a file and not in the arguments; such a message comes without the
    // usage text.
    bool data = false;
  } rows[] = {
      {{}, "no command"},
      {{"train"}, "unknown command 'train'"},
      {with({"--iteratons", "3"}), "unknown argument '--iteratons'"},
      {with({"extra"}), "unknown argument 'extra'"},
      {with({"--restarts", "abc"}), "--restarts must be a whole number from 1 to 1000, got 'abc'"},
      {with({"--restarts", "0"}), "--restarts must be a whole number"},
      {with({"--seed", "-1"}),
       "--seed must be a whole number from 0 to 18446744073709551615, got '-1'"},
      {with({"--seed", "18446744073709551616"}), "--seed must be a whole number"},
      {with({"--decay", "nan"}), "--decay must be a number from 0 to 1, got 'nan'"},
      {with({"--decay", "1e308"}), "--decay must be a number from 0 to 1, got '1e308'"},
      {with({"--margin", "-1"}), "--margin must be a number from 0 to 10, got '-1'"},
      {with({"--margin", "nan"}), "--margin must be a number from 0 to 10, got 'nan'"},
      {with({"--output-top", "1"}), "--output-top must be a number from 0.05 to 0.95, got '1'"},
      {with({"--output-top", "x:sigma_x"}),
       "--output-top must be a number from 0.05 to 0.95, got 'x'"},
      {with({"--margin", "0.1", "--output-top", "0.5"}),
       "--margin and --output-top place the output ranges in two ways: give one"},
      {with({"--output-top", "0.5:sigma_z"}),
       "--output-top 0.5:sigma_z: give sigma_x, sigma_y or deflection"},
      {with({"--output-top", "0.5:sigma_x,sigma_x"}),
       "--output-top 0.5:sigma_x,sigma_x: sigma_x given twice"},
      {with({"--output-top", "0.5:"}), "--output-top 0.5:: name the outputs after the colon"},
      {with({"--output-scale", "1.1"}),
       "--output-scale must be a number from 0.95 to 1.05, got '1.1'"},
      {with({"--output-scale", "1.001:sigma_y,sigma_y"}),
       "--output-scale 1.001:sigma_y,sigma_y: sigma_y given twice"},
      {with({"--threads", "100000"}), "--threads must be a whole number from 1 to 1024"},
      {with({"--validate-every", "1"}), "--validate-every must be a whole number from 2"},
      {with({"--high-weight", "0.5"}), "--high-weight must be a number from 1 to 1000"},
      {with({"--high-deflection", "-0.3"}),
       "--high-deflection must be a number of in. from 0 to 100, got '-0.3'"},
      {with({"--layers", "16,x"}),
       "every size in --layers '16,x' must be a whole number from 1 to 50, got 'x'"},
      {with({"--layers", "16,"}), "--layers needs sizes such as 16,16"},
      {with({"--layers", "16,16/16,16"}),
       "--layers: give one set of hidden layers, or one per sub-network (3)"},
      {with({"--layers", "20,20/20,20/20,20"}),
       "--layers: hidden layer 1 of 60 neurons does not fit the engine's 50"},
      {with({"--layers", "10/10,10/10"}),
       "--layers: the sub-networks need as many hidden layers each"},
      {with({"--power", "4"}), "--power and --power-iterations go together"},
      {with({"--power", "1.5", "--power-iterations", "5"}),
       "--power must be a number from 2 to 16"},
      {with({"--start", out, "--layers", "2"}), "--start needs --power and --power-iterations"},
      {with({"--start", out, "--power", "4", "--power-iterations", "5", "--restarts", "2"}),
       "--start fine-tunes one network: --restarts must be 1"},
      {with({"--start", out, "--power", "4", "--power-iterations", "5", "--select", data}),
       "--select chooses among starts, which --start does not train"},
      {with({"--start", out, "--power", "4", "--power-iterations", "5", "--output-top", "0.5"}),
       "--start keeps its network's output ranges: give no --margin or --output-top"},
      {with({"--power-low-weight", "10"}),
       "--power-low-weight needs --power and --power-iterations"},
      {with({"--cross", "sigma_z", "--cross-iterations", "5"}),
       "--cross sigma_z: give sigma_x, sigma_y or deflection"},
      {with({"--cross", "sigma_x"}), "--cross and --cross-iterations go together"},
      {with({"--cross-iterations", "5"}), "--cross and --cross-iterations go together"},
      {with({"--cross-power", "8"}), "--cross-power needs --cross and --cross-iterations"},
      {with({"--cross-low-weight", "4"}),
       "--cross-low-weight needs --cross and --cross-iterations"},
      {with({"--cross", "sigma_x", "--cross-iterations", "5", "--cross-low-weight", "0.5"}),
       "--cross-low-weight must be a number from 1 to 1000"},
      {with({"--cross", "sigma_x", "--cross-iterations", "5", "--cross-power", "1"}),
       "--cross-power must be a number from 2 to 16"},
      {with({"--cross", "sigma_y", "--cross-iterations", "5", "--shared"}),
       "--cross needs sub-networks: a --shared network has none"},
      {with({"--cross", "sigma_y", "--cross", "sigma_y", "--cross-iterations", "5"}),
       "--cross sigma_y given twice"},
      {with({"--cross", "sigma_y", "--cross", "sigma_y:sigma_x", "--cross-iterations", "5"}),
       "--cross sigma_y given twice"},
      {with({"--cross", "sigma_x:", "--cross-iterations", "5"}),
       "--cross sigma_x:: name the outputs read after the colon"},
      {with({"--cross", "sigma_x:sigma_y,", "--cross-iterations", "5"}),
       "--cross sigma_x:sigma_y,: name the outputs read after the colon"},
      {with({"--cross", "sigma_x:sigma_x", "--cross-iterations", "5"}),
       "--cross sigma_x:sigma_x: sigma_x reads its own neurons anyway"},
      {with({"--cross", "deflection:sigma_y,sigma_y", "--cross-iterations", "5"}),
       "--cross deflection:sigma_y,sigma_y: sigma_y given twice"},
      {with({"--cross", "deflection:sigma_y;sigma_x", "--cross-iterations", "5"}),
       "--cross deflection:sigma_y;sigma_x: give sigma_x, sigma_y or deflection"},
      {with({"--iterations"}), "--iterations needs a value"},
      {with({"--seed", "1", "--seed", "2"}), "--seed given twice"},
      {{"fit", "--out", out}, "missing --data"},
      {{"fit", "--data", data}, "missing --out"},
      {{"fit", "--data", data, "--out", data}, "--out " + data + " is not a folder"},
      {{"fit", "--data", data, "--out", data + "/net"},
       "--out " + data + "/net: " + data + " is not a folder"},
      {{"fit", "--data", huge_input, "--out", out},
       huge_input + ": line 22: too large for a 4-byte real: '1e39'",
       true},
      {{"fit", "--data", huge_response, "--out", out},
       huge_response + ": line 22: too large for a 4-byte real: '1e39'",
       true},
      {with({"--select", fresh, "--select", huge_response}),
       huge_response + ": line 22: too large for a 4-byte real: '1e39'", true},
      {{"fit", "--data", data, "--data", header_only, "--out", out},
       "--data " + header_only + " holds no cases",
       true},
      {{"fit", "--data", data, "--data", huge_input, "--data",
        (dir.path / "." / "cases.csv").string(), "--out", out},
       (dir.path / "." / "cases.csv").string() + " is the same file as the --data " + data,
       true},
      {{"predict", "--net", out, "--data", data}, "missing --out"},
      {{"predict", "--net", out, "--data", data, "--out", out + ".csv", "--shared"},
       "unknown argument '--shared'"},
  };
  for (const auto& row : rows) {
    const CliRun r = run_program(row.args);
    // The expected message is printed with a failure, as the rows have no names of their own.
    EXPECT_EQ(r.status, kStatusUsage) << row.message;
    EXPECT_NE(r.err.find("pavtrain: " + row.message), std::string::npos) << r.err;
    // Both sides are truth values: the usage text must be missing for a data row and present for
    // the others, so one line checks both directions.
    EXPECT_EQ(r.err.find("usage: pavtrain") == std::string::npos, row.data) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out;
    // Also guards the rows that follow, since a folder left by one row could change what the next
    // is refused for.
    EXPECT_FALSE(fs::exists(out)) << row.message;
  }

  // A trained network, then predict on data that the network cannot take.
  // Of the selection cases those that are training cases are left out.
  const CliRun trained = run_program(with({"--threads", "1", "--select", fresh, "--select", data}));
  // Ends the test on failure, because everything below needs the trained network.
  ASSERT_EQ(trained.status, 0) << trained.err;
  // The 20 cases split into 16 and 4. The selection files hold 1 + 20 = 21 cases; without the 16
  // training cases 5 are left, the fresh one and the 4 of validation.
  EXPECT_NE(trained.out.find("training cases 16, validation cases 4, selection cases 5 (scored "
                             "with the validation cases; 16 left out, which are training cases)"),
            std::string::npos)
      << trained.out;
  // The three starts of every sub-network are scored and one is kept.
  for (const std::string name : {"sigma_x", "sigma_y", "deflection"}) {
    // Six inputs, two hidden layers of 16 and one output for each sub-network. The leading line
    // end ties the match to the start of a line.
    const std::string head = "\n- 6-16-16-1 for " + name + ":";
    // Position of the line end before the heading, not of its first letter. The search for the end
    // of the line therefore starts at at + 1; from at it would find this same line end.
    const std::size_t at = trained.out.find(head);
    ASSERT_NE(at, std::string::npos) << trained.out;
    std::istringstream line(
        trained.out.substr(at + head.size(), trained.out.find('\n', at + 1) - at - head.size()));
    std::vector<std::string> scores;
    for (std::string score; line >> score;) scores.push_back(score);
    EXPECT_EQ(scores.size(), 3u) << line.str();
    // The star at the end of a score marks the start that was kept.
    EXPECT_EQ(std::count_if(scores.begin(), scores.end(),
                            [](const std::string& score) { return score.back() == '*'; }),
              1)
        << line.str();
  }
  const std::string pred = (dir.path / "pred.csv").string();
  const CliRun r = run_program({"predict", "--net", out, "--data", huge_input, "--out", pred});
  EXPECT_EQ(r.status, kStatusUsage);
  EXPECT_NE(r.err.find(huge_input + ": line 22: too large"), std::string::npos) << r.err;
  // The bad value is on the last line, so a predict that wrote while reading would have left a
  // file here.
  EXPECT_FALSE(fs::exists(pred));
  // The inputs as the engine would be given them, written by predict beside its table.
  const std::string query = (dir.path / "query.txt").string();
  EXPECT_EQ(run_program({"predict", "--net", out, "--data", data, "--out", pred, "--query", query})
                .status,
            0);
  EXPECT_TRUE(fs::exists(pred));

  // evaluate gives, line by line, the engine columns of predict.
  std::ifstream query_in(query, std::ios::binary);
  // Read in binary, so the line ends arrive as they were written; the loop below depends on that.
  std::string all((std::istreambuf_iterator<char>(query_in)), std::istreambuf_iterator<char>());
  std::string vectors, line;
  // The query has one number to a line, while evaluate takes six to a line. The loop drops the
  // character that stands before each newline and joins the numbers with blanks; n % 6 == 5 is the
  // sixth of a case and ends its line, so numbers 0 to 5 form the first case.
  std::istringstream query_lines(all);
  for (int n = 0; std::getline(query_lines, line); ++n)
    vectors += line.substr(0, line.size() - 1) + (n % 6 == 5 ? "\n" : " ");
  const std::string vector_file = dir.write("vectors.txt", vectors),
                    evaluated = (dir.path / "engine.txt").string();
  ASSERT_EQ(
      run_program({"evaluate", "--net", out, "--query", vector_file, "--out", evaluated}).status,
      0);
  std::ifstream pred_in(pred), engine_in(evaluated);
  // Skips the header of the table; the engine file has none, so from here on the two files go line
  // by line.
  std::getline(pred_in, line);
  int compared = 0;
  // Stops at the end of the shorter file. That alone would let a short or empty file pass, which
  // is why the lines are counted.
  for (std::string engine; std::getline(pred_in, line) && std::getline(engine_in, engine);
       ++compared) {
    std::string expected = line;
    // Each pass cuts the text up to and including the next comma, so 13 columns go and the engine
    // columns remain. A column added before them in the table changes this count.
    for (int comma = 0; comma < 13; ++comma) expected = expected.substr(expected.find(',') + 1);
    // The table separates by commas, evaluate by blanks. The numbers are compared as text, so both
    // commands must also print them alike.
    std::replace(expected.begin(), expected.end(), ',', ' ');
    EXPECT_EQ(engine, expected);
  }
  // One line for each of the 20 cases.
  EXPECT_EQ(compared, 20);
  // A refused query leaves the output of the last run as it was: it is
  // refused before anything is written.
  std::ifstream evaluated_in(evaluated, std::ios::binary);
  // The bytes of the good output, to compare with after each refused run.
  const std::string good((std::istreambuf_iterator<char>(evaluated_in)),
                         std::istreambuf_iterator<char>());
  const struct {
    // The first line of each query is valid, so the fault is found only after one case could
    // already have been evaluated and written.
    std::string query, message;
  } bad_queries[] = {
      {"1 2 3 4 5 6\n1 2 3\n", "line 2: expected 6 inputs"},
      // Cut off while written: its last number still reads as one.
      {"1 2 3 4 5 6\n1 2 3 4 5 60", "line 2: cut off (no line end)"},
  };
  for (const auto& q : bad_queries) {
    const std::string file = dir.write("bad.txt", q.query);
    // Writes to the same file as the good run, which is what puts its content at risk.
    const CliRun bad = run_program({"evaluate", "--net", out, "--query", file, "--out", evaluated});
    EXPECT_EQ(bad.status, kStatusUsage);
    // The whole error text is compared, so no usage text may follow and the file must be named.
    EXPECT_EQ(bad.err, "pavtrain: " + file + ": " + q.message + "\n");
    std::ifstream again(evaluated, std::ios::binary);
    EXPECT_EQ(
        std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()),
        good);
  }
}

// A network fitted in two steps to the cases in data, in the folder's "net";
// empty where the fit failed.
fs::path fitted_network(const Folder& dir, const std::string& data) {
  // Two iterations do not give a good network, only one that can be written, read and run.
  const fs::path out = dir.path / "net";
  const CliRun fit = run_program(
      {"fit", "--data", data, "--out", out.string(), "--iterations", "2", "--threads", "1"});
  // An ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
  // the empty path tells the caller to stop.
  EXPECT_EQ(fit.status, 0) << fit.err;
  return fit.status == 0 ? out : fs::path();
}

// A network that PAVNET would stop on (one neuron's sum far below the
// exponential's range, which training without --decay can reach) gives no
// outputs: evaluate and predict name where it stops, and fit does not put it
// in place of a network that runs. PAVNET's first pass, on runs.info's
// default inputs, counts as much as any query.
TEST(PavtrainCli, NeverGivesOrWritesANetworkThatPavnetStopsOn) {
  Folder dir;
  const std::string data = dir.write("cases.csv", cases());
  const fs::path out = fitted_network(dir, data);
  ASSERT_FALSE(out.empty());
  // Compared at the end, after two fits that were told to write to this same folder.
  const std::string old_weights = read_file(out / "TRAINING.WEIGHTS");
  // The first neuron's sum: -1000 + weight * k scaled (0.1 at k = 50), beyond
  // the range for the lowest k of the cases and not at the default of 300;
  // with no weight, beyond it everywhere.
  const auto stopping = [&](const char* name, double k_weight) {
    // Each call starts from the fitted network as it is on disk, so the two altered ones do not
    // affect each other.
    Network net = read_network(out);
    // With a weight of 1500 the sum at k = 50 is -1000 + 1500 * 0.1 = -850. The whole row is set
    // to zero first, so that no other input shifts the sum and only k decides where it stops.
    net.layers[0].bias(0) = -1000;
    net.layers[0].weight.row(0).setZero();
    net.layers[0].weight(0, 2) = k_weight;
    const fs::path folder = dir.path / name;
    // The folder is made before write_network is given it.
    fs::create_directory(folder);
    write_network(net, folder);
    return folder.string();
  };
  // Two kinds of fault: low-k passes the default inputs and fails on some cases, while always
  // fails on the default inputs, before a case is reached.
  const std::string low_k = stopping("low-k", 1500), always = stopping("always", 0);
  // Layers and neurons count from 1 in the message, so this is layers[0] and bias(0).
  const std::string fault = "exp overflow in layer 1, neuron 1";
  const std::string first_pass = "the default inputs in runs.info: PAVNET would stop: " + fault;
  const std::string vectors = dir.write("vectors.txt", "40 50 300 15 50 50\n40 50 50 15 50 50\n");
  const std::string engine = (dir.path / "engine.txt").string(),
                    pred = (dir.path / "pred.csv").string();
  const struct {
    std::vector<std::string> args;
    // Where the text ends in a line end, nothing may follow it on that line; the fit rows end with
    // the folder instead.
    std::string message;
  } rows[] = {
      {{"fit", "--data", data, "--out", out.string(), "--start", low_k, "--power", "4",
        "--power-iterations", "1", "--threads", "1"},
       // Where PAVNET stops on the fine-tuned network depends on the tuning.
       "; the network was not written to " + out.string()},
      {{"fit", "--data", data, "--out", out.string(), "--start", always, "--power", "4",
        "--power-iterations", "1", "--threads", "1"},
       first_pass + "; the network was not written to " + out.string()},
      {{"evaluate", "--net", low_k, "--query", vectors, "--out", engine},
       vectors + ": line 2: PAVNET would stop: " + fault + "\n"},
      {{"evaluate", "--net", always, "--query", vectors, "--out", engine}, first_pass + "\n"},
      {{"predict", "--net", low_k, "--data", data, "--out", pred},
       "case 0: PAVNET would stop: " + fault + "\n"},
      {{"predict", "--net", always, "--data", data, "--out", pred}, first_pass + "\n"},
  };
  for (const auto& row : rows) {
    const CliRun r = run_program(row.args);
    // The arguments and files are well formed, so this is a failed run and not a usage error.
    EXPECT_EQ(r.status, kStatusFailed) << row.message;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    // Needed for the first row, whose own message leaves out the reason because its place is not
    // known beforehand.
    EXPECT_NE(r.err.find("PAVNET would stop"), std::string::npos) << r.err;
  }
  // Neither fit replaced the good network, though both ended their training with one to write.
  EXPECT_EQ(read_file(out / "TRAINING.WEIGHTS"), old_weights);
  EXPECT_FALSE(fs::exists(engine));
  EXPECT_FALSE(fs::exists(pred));
}

// The training is not begun where its network could not be written.
TEST(PavtrainCli, RefusesAnOutputFolderItCannotWriteInBeforeTraining) {
  Folder dir;
  const std::string data = dir.write("cases.csv", cases());
  const fs::path locked = dir.path / "locked";
  fs::create_directory(locked);
  // Its owner may list and enter the folder but not write in it. Root would not be held back by
  // this, so the check has to run as another user.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Only root can give a folder away, so the test has to be started as root. Owned by nobody, the
  // folder applies its owner permissions to the child below.
  ASSERT_EQ(chown(locked.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  // First the folder exists but is locked, then it would have to be created inside the locked one.
  // In both cases the message names the locked folder as the place that cannot be written in.
  for (const fs::path& target : {locked, locked / "net"}) {
    // A process that gives up root cannot take it back, so it is done in a child and the parent
    // keeps its rights for the rest of the test.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The group goes first: after setuid the process no longer has the right to change it.
      // Status 99 sets a failed change of user apart from a failed check, which gives 1. _exit
      // leaves without running destructors or the test framework's own ending, which belong to the
      // parent.
      if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(99);
      const CliRun r = run_program(
          {"fit", "--data", data, "--out", target.string(), "--iterations", "2", "--threads", "1"});
      // Worked out in the child, because its output is in its own memory and only the exit status
      // reaches the parent.
      const bool named = r.err.find("pavtrain: --out " + target.string() + ": cannot write in " +
                                    locked.string() + ": Permission denied") != std::string::npos;
      // Nothing printed: the cases were not even read.
      _exit(r.status == kStatusFailed && named && r.out.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if a signal ended the child, in which case there is no exit status to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << target;
  }
}

// A device would be read until memory runs out and a FIFO would block:
// only a regular file is taken as data.
TEST(PavtrainCli, RefusesDataThatIsNotARegularFile) {
  Folder dir;
  const std::string fifo = (dir.path / "fifo").string();
  // No process ever opens it for writing, so a plain open for reading would hang the test instead
  // of failing it.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // The folder itself is the third kind: it exists and can be opened, but has no content to read
  // as a table.
  for (const std::string& data : {std::string("/dev/zero"), fifo, dir.path.string()}) {
    const CliRun r = run_program(
        {"fit", "--data", data, "--out", (dir.path / "net").string(), "--iterations", "1"});
    // The failed status and not the usage one, although the fault is in what an argument names.
    EXPECT_EQ(r.status, kStatusFailed) << data;
    EXPECT_NE(r.err.find("pavtrain: " + data + " is not a regular file"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "net"));
  }
}

// --output-scale reaches the ranges of the outputs it names and nothing
// else: the weights are those that the run without it writes.
TEST(PavtrainCli, AnOutputScaleMultipliesTheRangesOfTheOutputsNamed) {
  Folder dir;
  const std::string data = dir.write("cases.csv", cases());
  // Both networks come from the same data, iterations and default seed on one thread, so they can
  // differ only by what the extra arguments do.
  const auto fit = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "fit",          "--data", data,        "--out", (dir.path / name).string(),
        "--iterations", "2",      "--threads", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(run_program(args).status, 0) << name;
    // Read back from disk, so the test sees the ranges as they were written.
    return read_network(dir.path / name);
  };
  const Network plain = fit("plain", {});
  const Network scaled = fit("scaled", {"--output-scale", "1.02:sigma_y,deflection"});
  // Compared as the text of the weights, so a difference in any printed digit fails.
  EXPECT_EQ(weights_text(scaled), weights_text(plain));
  // In the order sigma_x, sigma_y, deflection. The first was not named and keeps the factor 1.
  const float factor[kOutputCount] = {1, 1.02f, 1.02f};
  for (int o = 0; o < kOutputCount; ++o) {
    // Both ends are multiplied, so the range is stretched from zero and not from its own middle:
    // 300 to 400 would become 306 to 408. Equality allows a few units in the last place, for
    // rounding.
    EXPECT_FLOAT_EQ(scaled.outputs[o].min, factor[o] * plain.outputs[o].min) << o;
    EXPECT_FLOAT_EQ(scaled.outputs[o].max, factor[o] * plain.outputs[o].max) << o;
  }
}

// A disk that fills while the new network is written (here a file-size
// limit, which fails the write as a full disk does) leaves the network
// already in --out whole and says which file could not be written.
TEST(PavtrainCli, AFailedWriteLeavesTheOldNetworkWhole) {
  Folder dir;
  const std::string data = dir.write("cases.csv", cases());
  const fs::path out = fitted_network(dir, data);
  ASSERT_FALSE(out.empty());
  // Name and content of each file in the folder. A temporary file left behind shows up as one more
  // entry, so cleaning up is checked together with the old content.
  const auto contents = [&] {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(out)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      files.push_back(entry.path().filename().string() + "\n" + text.str());
    }
    // A folder is listed in no fixed order; sorted, two listings can be compared and an entry has
    // a known place.
    std::sort(files.begin(), files.end());
    return files;
  };
  const std::vector<std::string> old_pair = contents();
  ASSERT_EQ(old_pair.size(), 2u);
  // Limits at which nothing, then half of the weights, can be written.
  for (const rlim_t limit : {rlim_t{0}, rlim_t{old_pair[0].size() / 2}}) {
    // The limit also sets the hard maximum, which an ordinary process cannot raise again, and it
    // would apply to all later tests. A child takes it along when it ends.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const rlimit small{limit, limit};
      // By default this signal kills a process that writes beyond the limit. Ignored, the write
      // returns an error, which is the path under test.
      if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(99);
      // Kept in memory, so the limit on files does not touch the messages themselves.
      std::ostringstream ignored, err;
      // A seed is given here and not in fitted_network, so the new weights can differ from the old
      // ones and a replaced file would be noticed.
      const int status = run_cli({"fit", "--data", data, "--out", out.string(), "--iterations", "2",
                                  "--threads", "1", "--seed", "7"},
                                 ignored, err);
      // Both parts must be there: the file that failed and the folder whose network was left
      // alone.
      const bool named =
          err.str().find("cannot write " + (out / "TRAINING.WEIGHTS").string()) !=
              std::string::npos &&
          err.str().find("the network was not written to " + out.string()) != std::string::npos;
      _exit(status == kStatusFailed && named ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "limit " << limit;
    // Checked in the parent and after each limit, so the second round starts from a folder known
    // to be whole.
    EXPECT_EQ(contents(), old_pair) << "limit " << limit;
  }
}

// With no thread to be had (a process limit of one for an unprivileged
// user), fit says so and ends with status 1 instead of aborting.
TEST(PavtrainCli, SaysSoWhenItCannotStartItsThreads) {
  Folder dir;
  const std::string data = dir.write("cases.csv", cases());
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  // Brings the status and the message back from the child, so that a failure can show the text and
  // not only a number.
  int pipe_fd[2];
  ASSERT_EQ(pipe(pipe_fd), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Each side closes the end it does not use.
    close(pipe_fd[0]);
    // Soft and hard limit are both 1. The limit counts what the user already runs, and the child
    // is one, so the next thread is refused.
    const rlimit one{1, 1};
    // The user is changed before the limit is set, as a process limit does not hold root back.
    // Here too the group has to go before the user.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0 ||
        setrlimit(RLIMIT_NPROC, &one) != 0)
      _exit(99);
    const CliRun r = run_program({"fit", "--data", data, "--out", (dir.path / "net").string(),
                                  "--iterations", "1", "--threads", "4"});
    // The status first, on a line of its own, then the error text as it was printed.
    const std::string report = std::to_string(r.status) + "\n" + r.err;
    // A separate exit status for a report that could not be sent.
    if (write(pipe_fd[1], report.data(), report.size()) < 0) _exit(98);
    _exit(0);
  }
  // Must be closed before reading: while the parent holds a writing end itself, read never meets
  // the end of the data and the loop would wait for ever.
  close(pipe_fd[1]);
  std::string report;
  char buffer[4096];
  // The report may arrive in pieces. read gives 0 at the end, once the child has exited, and -1 on
  // an error; both end the loop.
  for (ssize_t got; (got = read(pipe_fd[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<std::size_t>(got));
  close(pipe_fd[0]);
  int status = 0;
  // Waits only after the pipe has been emptied, since a child with a long report would block on a
  // full pipe and never exit.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the child could not drop its privileges";
  // The first two characters are a one-digit status and its line end.
  EXPECT_EQ(report.substr(0, 2), std::to_string(kStatusFailed) + "\n") << report;
  // The first of the four threads already fails, so the message also shows that the count starts
  // at 1.
  EXPECT_NE(report.find("pavtrain: cannot start thread 1 of 4"), std::string::npos) << report;
  // A run that ends for want of threads must leave no output folder behind.
  EXPECT_FALSE(fs::exists(dir.path / "net"));
}

}  // namespace
}  // namespace pavtrain
