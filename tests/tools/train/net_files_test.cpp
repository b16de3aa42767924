#include "net_files.hpp"

#include "scratch_folder.hpp"
#include "test_networks.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <thread>

namespace pavtrain {
namespace {

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(FormatReal, ReadsBackExactlyByTheEnginesRule) {
  // Awkward values first: constants of the engine, extremes, subnormals,
  // values whose shortest text is long or uses an exponent.
  std::vector<float> values = {
      0.1f,        0.8f,          65.14500427246094f, 1.0f / 3, -0.0f, 0.0f,
      16777217.0f, 3.4028235e38f, -1.17549435e-38f,   1.4e-45f, 1e-5f, 123456.79f,
      -7.0e20f};
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t b = rng() & 0xFF7FFFFFu;  // any finite bit pattern
    float f;
    std::memcpy(&f, &b, sizeof f);
    values.push_back(f);
  }
  for (float v : values) {
    const std::string text = format_real(v);
    EXPECT_EQ(bits(static_cast<float>(std::strtod(text.c_str(), nullptr))), bits(v)) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789+-.e"), std::string::npos) << text;
  }
}

TEST(ParseReal, AcceptsPlainDecimalsOnly) {
  EXPECT_EQ(parse_real("2.5e-2"), 0.025f);
  EXPECT_EQ(parse_real("-.5"), -0.5f);
  for (const char* bad : {"", " 1", "0x10", "inf", "nan", "1e999", "1,5", "abc"})
    EXPECT_THROW(parse_real(bad), std::invalid_argument) << bad;
}

TEST(NetworkFiles, LayOutTheRunDescriptionAndWeightsInTheEnginesOrder) {
  Network net;
  net.activation = {0.0f, 1.0f, 1.0f};
  net.inputs = {{40, 0.2f, 0.5f}, {50, 0.1f, 0.5f}};
  net.outputs = {{0.5f, 1500}};
  net.layers = {Layer{Eigen::MatrixXd{{1.5, -2.25}}, Eigen::VectorXd{{0.25}}}};
  EXPECT_EQ(runs_info_text(net),
            "1\r\n2\r\n1\r\n0\r\n1\r\n1\r\n40 0.2 0.5\r\n50 0.1 0.5\r\n0.5 1500\r\n");
  // Bias first, then the weights from input 1 and input 2.
  EXPECT_EQ(weights_text(net), "0.25\r\n1.5\r\n-2.25\r\n");
}

TEST(NetworkFiles, RoundTripGivesTheShippedFloats) {
  Network net = random_network({6, 10, 10, 3}, 3);
  const std::string weights = weights_text(net);
  EXPECT_EQ(std::count(weights.begin(), weights.end(), '\n'), 10 * 7 + 10 * 11 + 3 * 11);
  const Network back = parse_network(runs_info_text(net), weights);
  net.round_to_float();
  ASSERT_EQ(back.layers.size(), net.layers.size());
  for (std::size_t l = 0; l < net.layers.size(); ++l) {
    EXPECT_EQ(back.layers[l].weight, net.layers[l].weight);
    EXPECT_EQ(back.layers[l].bias, net.layers[l].bias);
  }
  for (int i = 0; i < net.input_count(); ++i) {
    EXPECT_EQ(back.inputs[i].value, net.inputs[i].value);
    EXPECT_EQ(back.inputs[i].min, net.inputs[i].min);
    EXPECT_EQ(back.inputs[i].max, net.inputs[i].max);
  }
  EXPECT_EQ(back.outputs[2].max, net.outputs[2].max);
  EXPECT_EQ(back.activation.gain, net.activation.gain);
}

TEST(NetworkFiles, RefuseShortOrMalformedFilesAndUnshippableNetworks) {
  const Network net = random_network({6, 4, 3}, 5);
  const std::string runs = runs_info_text(net);
  const std::string weights = weights_text(net);
  const auto without_last_line = [](const std::string& text) {
    return text.substr(0, text.rfind("\r\n", text.size() - 3) + 2);
  };
  EXPECT_THROW(parse_network(runs, without_last_line(weights)), std::invalid_argument);
  EXPECT_THROW(parse_network(without_last_line(runs), weights), std::invalid_argument);
  EXPECT_THROW(parse_network("4\r\n" + runs.substr(3), weights), std::invalid_argument);

  Network wide = random_network({6, 51, 3}, 5);
  EXPECT_THROW(runs_info_text(wide), std::invalid_argument);
  Network flat = net;
  flat.inputs[3].max = flat.inputs[3].min;  // the engine would divide by zero
  EXPECT_THROW(weights_text(flat), std::invalid_argument);
  Network broken = net;
  broken.layers[0].weight(1, 1) = std::nan("");
  EXPECT_THROW(weights_text(broken), std::invalid_argument);
}

// runs.info that cannot follow the new weights into place (here a folder
// of that name, which no file can be renamed over) leaves the old weights,
// not the new ones beside the old runs.info; and no file of the attempt.
TEST(WriteNetwork, PutsTheOldWeightsBackWhenRunsInfoCannotFollow) {
  for (const bool had_weights : {true, false}) {
    Folder dir;
    const std::string old_weights = weights_text(random_network({6, 4, 3}, 1));
    if (had_weights) write_file(dir.path / "TRAINING.WEIGHTS", old_weights);
    std::filesystem::create_directory(dir.path / "runs.info");
    const std::vector<std::string> before = dir.names();
    try {
      write_network(random_network({6, 4, 3}, 2), dir.path);
      ADD_FAILURE() << "written over a folder";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("; the network was not written to " + dir.path.string()),
                std::string::npos)
          << e.what();
    }
    EXPECT_EQ(dir.names(), before) << had_weights;
    if (had_weights) {
      EXPECT_EQ(read_file(dir.path / "TRAINING.WEIGHTS"), old_weights);
    }
  }
}

// A write that fails half way (a file-size limit fails it as a full disk
// does) leaves the file it was to replace as it was, and no other file.
TEST(ReplaceFile, AFailedWriteLeavesTheOldFile) {
  Folder dir;
  const std::filesystem::path file = dir.path / "pred.csv";
  write_file(file, "old contents\n");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit small{4096, 4096};
    if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(99);
    try {
      replace_file(file, std::string(10000, 'x'));
    } catch (const std::runtime_error& e) {
      _exit(std::string(e.what()).find("cannot write") != std::string::npos ? 0 : 1);
    }
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(file), "old contents\n");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"pred.csv"});
}

// A second writer into the same folder waits for the first to finish its
// pair, so that their renames cannot interleave into one file of each.
TEST(WriteNetwork, WaitsForAnotherWriterOfTheSameFolder) {
  Folder dir;
  const Network first = random_network({6, 4, 3}, 1), second = random_network({6, 4, 3}, 2);
  write_network(first, dir.path);
  const int held = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  std::thread writer([&] { write_network(second, dir.path); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(read_file(dir.path / "TRAINING.WEIGHTS"), weights_text(first));
  close(held);
  writer.join();
  EXPECT_EQ(read_file(dir.path / "TRAINING.WEIGHTS"), weights_text(second));
  EXPECT_EQ(read_file(dir.path / "runs.info"), runs_info_text(second));
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"TRAINING.WEIGHTS", "runs.info"}));
}

// A folder that cannot be locked (here one its user may write in but not
// read, so it cannot be opened) still takes the pair: the lock only keeps
// a second writer out.
TEST(WriteNetwork, WritesIntoAFolderItCannotLock) {
  Folder dir;
  const passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  const std::filesystem::path out = dir.path / "write-only";
  std::filesystem::create_directory(out);
  ASSERT_EQ(chown(out.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  std::filesystem::permissions(
      out, std::filesystem::perms::owner_write | std::filesystem::perms::owner_exec);
  const Network net = random_network({6, 4, 3}, 1);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(99);
    if (open(out.c_str(), O_RDONLY | O_DIRECTORY) >= 0) _exit(98);  // the folder must be unreadable
    try {
      write_network(net, out);
    } catch (const std::runtime_error&) {
      _exit(1);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(out / "TRAINING.WEIGHTS"), weights_text(net));
}

// Weights beyond those that runs.info's shape takes are another network's.
TEST(NetworkFiles, RefuseWeightsLeftOverAfterTheShape) {
  const Network net = random_network({6, 4, 3}, 5);
  const std::string runs = runs_info_text(net), weights = weights_text(net);
  // Text after the weights PAVNET never reads, but a number is one more.
  EXPECT_NO_THROW(parse_network(runs, weights + "\r\n  \r\n\t\r\n\x1a\r\ntrained 2026\r\n"));
  try {
    parse_network(runs, weights + "0.5\r\n");
    ADD_FAILURE() << "accepted";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "TRAINING.WEIGHTS: holds more numbers than the shape in runs.info takes: not the "
                 "same network's");
  }
}

}  // namespace
}  // namespace pavtrain
