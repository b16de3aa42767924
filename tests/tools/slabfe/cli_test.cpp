/*
 * Tests the command line by its exit status and its two output streams. Nearly every test calls
 * run_cli in this process through run_program; the last one starts the built program, because it
 * has to run as another user. Several tests compare commands with each other: solve is the
 * yardstick for sample, mesh and batch, so a difference in inputs, mesh or number format shows up
 * as a mismatch. Solved cases use --mesh 4 throughout to stay quick, and figures are comparable
 * only between runs at the same mesh. Files live in a TempDir that each test makes for itself.
 */
#include "cli.hpp"

#include "assembly.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "temp_dir.hpp"

namespace slabfe {
namespace {

// What one run leaves behind: the status run_cli returned and the full text of both streams, kept
// apart so that a test can require one of them to be empty.
struct CliRun {
  int status;
  std::string out, err;
};

// Runs a command in this process. The arguments start at the command word, without a program name,
// so an empty list is the "no command" case.
CliRun run_program(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  int status = run_cli(args, out, err);
  return {status, out.str(), err.str()};
}

TEST(Cli, RejectsBadArgumentsWithAMessageAndStatus2) {
  TempDir dir;
  std::string f = dir.file("d.csv");
  // Each row has one thing wrong, and its text need only occur somewhere in the error output. The
  // six numbers are x, y, k, thickness, LTE-x and LTE-y. Rows that end in a line break also pin
  // down where the message stops, so 1e300 must appear as 1e+300 with nothing after it.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{}, "no command"},
      {{"draw"}, "unknown command"},
      {{"mesh", "0", "0", "300"}, "mesh needs six numbers"},
      {{"mesh", "0", "250", "300", "15", "50", "50"}, "y must be between"},
      {{"solve", "0", "0", "300"}, "six numbers"},
      {{"solve", "0", "1e", "300", "15", "50", "50"}, "Y is not a number"},
      {{"solve", "0", "0", "300", "15", "50", "nan"}, "LTEY is not a number"},
      {{"solve", "500", "0", "300", "15", "50", "50"}, "x must be between"},
      {{"solve", "0", "0", "300", "15", "50", "50", "--mesh", "0"}, "--mesh must"},
      {{"solve", "0", "0", "300", "15", "50", "50", "--fast"}, "unknown argument"},
      {{"sample", "--n", "10"}, "needs --n N and --out"},
      {{"sample", "--n", "0", "--out", f}, "--n must"},
      {{"sample", "--n", "2x", "--out", f}, "--n must"},
      {{"sample", "--n", "20000000", "--out", f}, "--n must"},
      {{"sample", "--n", "5", "--out", f, "--jobs", "0"}, "--jobs must"},
      {{"sample", "--n", "5", "--out", f, "--seed", "-1"}, "--seed must"},
      {{"sample", "--n", "5", "--out", f, "--n", "6"}, "given twice"},
      {{"sample", "--n", "5", "--out"}, "--out needs a value"},
      {{"sample", "--n", "5", "--out", f, "--y", "8"}, "--y needs LO:HI: '8'"},
      {{"sample", "--n", "5", "--out", f, "--y", "8:0"},
       "--y must be LO:HI with 0 <= LO < HI <= 115: '8:0'"},
      {{"sample", "--n", "5", "--out", f, "--k", "10:100"},
       "--k must be LO:HI with 50 <= LO < HI <= 500"},
      {{"sample", "--n", "5", "--out", f, "--t", "12:nan"}, "--t is not a number: 'nan'"},
      {{"sample", "--n", "5", "--out", f, "--corners", "0.6"},
       "--corners must be above 0 and at most 0.5"},
      {{"sample", "--n", "5", "--out", f, "--corners", "0"}, "--corners must be above 0"},
      // Range messages write numbers as a person would.
      {{"solve", "1e300", "0", "300", "15", "50", "50"},
       "x must be between 0 and 169.71 in. (the gear stays on the loaded slab), got 1e+300\n"},
      {{"solve", "0", "0", "300", "15", "50", "1e300"},
       "LTE-y must be between 0 and 97 %, got 1e+300\n"},
  };
  for (const auto& c : cases) {
    CliRun r = run_program(c.args);
    EXPECT_EQ(r.status, kStatusUsage) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("usage:"), std::string::npos);
    EXPECT_TRUE(r.out.empty());
  }
  // Several rows name this file as --out. It must not exist afterwards: arguments are refused
  // before the output is created.
  EXPECT_FALSE(std::filesystem::exists(f));
}

// Cuts text at each separator. Two separators in a row give an empty part, but one at the very end
// adds none: "a\nb\n" gives two lines, so line counts need no correction. Empty text gives no
// parts.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, sep);) parts.push_back(part);
  return parts;
}

// solve and sample give the same figures for the same case: the preset
// "Edge" is case n of a data set of n cases.
TEST(Cli, SolvePrintsTheResponsesFirstAsTheDataSetHasThem) {
  TempDir dir;
  std::string f = dir.file("d.csv");
  // With --n 1 the preset is case 1, so its row is the one that starts with "1,". The run reports
  // 4 cases, more than the one asked for, so the row has to be looked up by number.
  CliRun sampled = run_program({"sample", "--n", "1", "--out", f, "--mesh", "4", "--quiet"});
  ASSERT_EQ(sampled.status, 0) << sampled.err;
  EXPECT_NE(sampled.out.find("4 cases"), std::string::npos);
  std::vector<std::string> edge_row;
  for (const std::string& line : split(read_text(f), '\n')) {
    // Searching backwards from position 0 can match only at the start of the line, which makes
    // this a prefix test. The comma keeps case 10 or 11 from matching.
    if (line.rfind("1,", 0) == 0) edge_row = split(line, ',');
  }
  // Fields 7 to 9 are read below, so the row needs at least ten.
  ASSERT_GE(edge_row.size(), 10u);

  CliRun solved = run_program({"solve", "0", "115", "300", "15", "50", "50", "--mesh", "4"});
  ASSERT_EQ(solved.status, 0) << solved.err;
  std::vector<std::string> first = split(split(solved.out, '\n').at(0), ' ');
  ASSERT_EQ(first.size(), 3u);
  // The figures are compared as text, not as numbers, so a change in rounding or format in one of
  // the two commands fails as well.
  EXPECT_EQ(first[0], edge_row[7]);
  EXPECT_EQ(first[1], edge_row[8]);
  EXPECT_EQ(first[2], edge_row[9]);
  EXPECT_NE(solved.out.find("maximum bottom stress in y, psi, at x 0 in."), std::string::npos);
}

// Reads the words of a line as numbers after passing over the first skip words, which are labels.
// std::stod throws on a word that does not start with a number, so an unexpected label or a double
// space fails the test.
std::vector<double> numbers_after(const std::string& line, std::size_t skip) {
  std::vector<std::string> words = split(line, ' ');
  std::vector<double> values;
  for (std::size_t i = skip; i < words.size(); ++i) values.push_back(std::stod(words[i]));
  return values;
}

// The drawing's mesh is the one solve uses, and the field's largest nodal
// values and their places are the responses solve reports first.
TEST(Cli, MeshAndFieldAreThoseOfTheSolvedCase) {
  const std::vector<std::string> inputs = {"30", "40", "150", "13", "60", "40"};
  std::vector<std::string> mesh_args = {"mesh"}, solve_args = {"solve"};
  mesh_args.insert(mesh_args.end(), inputs.begin(), inputs.end());
  solve_args.insert(solve_args.end(), inputs.begin(), inputs.end());
  // Both commands get the same mesh option, and it must agree with the MeshOptions{4} below, or
  // the grids could not be equal.
  for (auto* args : {&mesh_args, &solve_args}) args->insert(args->end(), {"--mesh", "4"});
  solve_args.push_back("--field");

  CliRun mesh = run_program(mesh_args);
  ASSERT_EQ(mesh.status, 0) << mesh.err;
  std::vector<std::string> mesh_lines = split(mesh.out, '\n');
  ASSERT_EQ(mesh_lines.size(), 2u);
  const CaseInput in{30, 40, 150, 13, 60, 40};
  // The stiffnesses can be 0 here because only the node coordinates of the problem are used.
  const PlateProblem problem = four_slab_problem(in, 0, 0, MeshOptions{4});
  // Exact equality holds only if the printed digits read back as the very same doubles.
  EXPECT_EQ(numbers_after(mesh_lines[0], 1), problem.xs);
  EXPECT_EQ(numbers_after(mesh_lines[1], 1), problem.ys);

  CliRun solved = run_program(solve_args);
  ASSERT_EQ(solved.status, 0) << solved.err;
  std::vector<std::string> lines = split(solved.out, '\n');
  const std::vector<double> first = numbers_after(lines.at(0), 0);
  // Starts below any real value, so that a field with only negative stresses would still give its
  // true maximum.
  double largest[3] = {-1e300, -1e300, -1e300};
  std::vector<double> xs_seen;
  int slabs = 0;
  std::vector<std::vector<double>> maxima;
  bool in_field = false;
  for (const std::string& line : lines) {
    // Stays true once the line "field" has been seen. The lines before it are the summary, which
    // must not be counted as field data.
    in_field = in_field || line == "field";
    if (!in_field) continue;
    // On a line without a space, find gives npos and substr returns the whole line.
    const std::string name = line.substr(0, line.find(' '));
    if (name == "slab") ++slabs;
    // Keeps the grid of the first slab listed, which is compared with the loaded slab's at the
    // end.
    if (name == "xs" && slabs == 1) xs_seen = numbers_after(line, 1);
    const char* fields[] = {"sigma_x", "sigma_y", "deflection"};
    for (int f = 0; f < 3; ++f) {
      if (name != fields[f]) continue;
      // The maximum runs over the lines of all slabs, since each slab repeats these names.
      for (double v : numbers_after(line, 1)) largest[f] = std::max(largest[f], v);
    }
    // Two words are skipped, "maximum" and the one after it, so the value itself is element 0.
    if (name == "maximum") maxima.push_back(numbers_after(line, 2));
  }
  EXPECT_EQ(slabs, 4);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(maxima.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(largest[f], first[f]) << f;
    EXPECT_EQ(maxima[f][0], first[f]) << f;
  }
  // The loaded slab's grid is the mesh's from its joint to its outer edge.
  std::vector<double> loaded(problem.xs.begin() + (problem.xs.size() - xs_seen.size()),
                             problem.xs.end());
  // The loaded slab takes the last nodes of the mesh. If the mesh had 50 x values and the slab 30,
  // the last 30 would have to match.
  EXPECT_EQ(xs_seen, loaded);
}

// One batch run gives, case by case and in order, the figures of separate
// solve runs: the shared joint table changes nothing.
TEST(Cli, BatchGivesTheFiguresOfSolveInTheCasesOrder) {
  TempDir dir;
  std::string f = dir.file("cases.txt");
  const std::vector<std::vector<std::string>> cases = {{"24.3", "1.8", "452", "12", "86", "27"},
                                                       {"0", "0", "50", "24", "25", "90"},
                                                       {"0", "115", "300", "15", "50", "50"}};
  // The file mixes what batch must accept: a blank first line, a tab among the spaces, and CRLF
  // line ends.
  std::string text = "\n";
  for (const auto& c : cases)
    text += c[0] + " " + c[1] + "\t" + c[2] + " " + c[3] + " " + c[4] + " " + c[5] + "\r\n";
  write_text(f, text);
  CliRun batch = run_program({"batch", f, "--mesh", "4", "--jobs", "2"});
  ASSERT_EQ(batch.status, 0) << batch.err;
  std::vector<std::string> lines = split(batch.out, '\n');
  // The blank line must give no output line, or every later result would be off by one.
  ASSERT_EQ(lines.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::vector<std::string> args = {"solve"};
    args.insert(args.end(), cases[i].begin(), cases[i].end());
    args.insert(args.end(), {"--mesh", "4"});
    CliRun solved = run_program(args);
    ASSERT_EQ(solved.status, 0) << solved.err;
    // Only the first line of solve is compared, the one with the three responses. With two jobs
    // the cases may finish in any order, so this also checks that the output keeps the file's
    // order.
    EXPECT_EQ(lines[i], split(solved.out, '\n').at(0)) << i;
  }
}

TEST(Cli, BatchRefusesABadCaseFileNamingTheLine) {
  TempDir dir;
  std::string f = dir.file("cases.txt"), fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const struct {
    std::string content;
    const char* message;
  } bad[] = {
      {"0 0 300 15 50 50\n0 0 300 15 50\n", "line 2: expected six numbers"},
      {"0 0 300 15 50 5O\n", "line 1: not a number: '5O'"},
      {"\n500 0 300 15 50 50\n", "line 2: x must be between"},
      // Cut off while written: 90 would still read as a number, 9.
      {"0 0 300 15 50 50\n85 115 500 24 90 9", "line 2: cut off (no line end)"},
  };
  for (const auto& c : bad) {
    write_text(f, c.content);
    CliRun r = run_program({"batch", f, "--mesh", "4"});
    EXPECT_EQ(r.status, kStatusUsage);
    EXPECT_NE(r.err.find("slabfe: " + f + ": " + c.message), std::string::npos) << r.err;
    // The file's line alone: the usage text would bury it.
    EXPECT_EQ(r.err.find("usage:"), std::string::npos) << r.err;
    // The first and last files begin with a valid case, so empty output shows that the whole file
    // is checked before any result is printed.
    EXPECT_TRUE(r.out.empty());
  }
  // Reading /dev/zero would never end, and opening a FIFO that has no writer would block. These
  // count as failures of the run, not as wrong usage, hence the other status.
  for (const std::string& path : {std::string("/dev/zero"), fifo}) {
    CliRun r = run_program({"batch", path, "--mesh", "4"});
    EXPECT_EQ(r.status, kStatusFailed);
    EXPECT_NE(r.err.find(path + " is not a regular file"), std::string::npos) << r.err;
  }
  CliRun missing = run_program({"batch", dir.file("none.txt")});
  EXPECT_EQ(missing.status, kStatusFailed);
  EXPECT_NE(missing.err.find("cannot open"), std::string::npos) << missing.err;
}

// A device would be read without end as the existing data set, and a FIFO
// would hang the run: only a regular file (or none yet) is taken.
TEST(Cli, SampleRefusesAnOutputThatIsNotARegularFile) {
  TempDir dir;
  std::string fifo = dir.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  // /dev/full reads like /dev/zero but fails each write for lack of space.
  for (const std::string& out : {std::string("/dev/zero"), std::string("/dev/full"), fifo}) {
    CliRun r = run_program({"sample", "--n", "1", "--mesh", "4", "--quiet", "--out", out});
    EXPECT_EQ(r.status, kStatusFailed) << out;
    EXPECT_NE(r.err.find(out + " is not a regular file"), std::string::npos) << r.err;
  }
}

// An existing data file that can be written but not read must not be taken
// for a new one and appended to. Run as an unprivileged user: root reads any
// file.
TEST(Cli, UnreadableDataFileIsReportedAndKept) {
  TempDir dir;
  // The other user must be able to enter the folder, so that the refusal comes from the data
  // file's own permissions.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  std::string f = dir.file("d.csv"), err = dir.file("err.txt");
  write_text(f, "precious");
  // Write permission for everyone and read permission for no one: opening the file to append would
  // succeed, opening it to read fails.
  ASSERT_EQ(chmod(f.c_str(), 0222), 0);
  // A copy of the program in the folder, which that user can reach.
  std::string program = dir.file("slabfe");
  std::filesystem::copy_file(SLABFE_PROGRAM, program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  // As root, setpriv drops to an unprivileged user and group and clears the extra groups. Any
  // other user can run the program directly.
  std::string as_user = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  std::string command =
      as_user + program + " sample --n 1 --mesh 4 --quiet --out " + f + " 2>" + err;
  // The shell opens the 2> file before setpriv starts, so it is created with the rights of the
  // user running the test. std::system returns a wait status, which is why WIFEXITED comes before
  // WEXITSTATUS.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), kStatusFailed);
  EXPECT_NE(read_text(err).find("cannot open"), std::string::npos) << read_text(err);
  // The message alone is not enough: the old content must still be there, with nothing added or
  // replaced.
  EXPECT_EQ(read_text(f), "precious");
}

}  // namespace
}  // namespace slabfe
