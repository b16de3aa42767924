// The folder lock's system side, on every target (under wine for Windows).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "lock_file.hpp"

namespace pavresp::lock_file {
namespace {

class LockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path() / ("pavresp-lock-" + std::to_string(seed()));
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::filesystem::path query() const { return folder_ / "query.info"; }
  std::string read_query() const {
    std::ifstream file(query(), std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }
  void write_query(const std::string& bytes) const {
    std::ofstream(query(), std::ios::binary | std::ios::trunc) << bytes;
  }

  Handle opened() const {
    const Opened result = open(query());
    EXPECT_EQ(result.failure, "");
    return result.handle;
  }

  std::filesystem::path folder_;
};

TEST_F(LockFile, OpenCreatesAMissingFileAndNeverEmptiesOne) {
  close(opened());
  EXPECT_TRUE(std::filesystem::exists(query()));
  EXPECT_EQ(read_query(), "");
  write_query("40\r\n50\r\n");
  close(opened());
  EXPECT_EQ(read_query(), "40\r\n50\r\n");
}

// Each open is a holder of its own, as each window's is.
TEST_F(LockFile, OneHolderAtATimeUntilItCloses) {
  const Handle first = opened();
  const Handle second = opened();
  EXPECT_EQ(try_lock(first).attempt, Attempt::kHeld);
  EXPECT_EQ(try_lock(second).attempt, Attempt::kHeldElsewhere);
  EXPECT_EQ(try_lock(second).attempt, Attempt::kHeldElsewhere);
  close(first);
  EXPECT_EQ(try_lock(second).attempt, Attempt::kHeld);
  const Handle third = opened();
  EXPECT_EQ(try_lock(third).attempt, Attempt::kHeldElsewhere);
  close(second);
  close(third);
}

// The window rewrites query.info and the engine reads it while the lock is
// held: Windows refuses both for locked bytes, so none of its data may be.
// (wine refuses neither, so there only a real Windows tells.)
TEST_F(LockFile, TheHeldFileCanStillBeWrittenAndRead) {
  const Handle holder = opened();
  ASSERT_EQ(try_lock(holder).attempt, Attempt::kHeld);
  const std::string query_text = "40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n";
  write_query(query_text);
  EXPECT_EQ(read_query(), query_text);
  close(holder);
}

// A replaced file holds the new bytes whole and stays locked by its
// holder; an open made after cannot take the lock. Where files are replaced
// by a rename, an open made before no longer names the file; Windows
// replaces no open file, and there it is rewritten in place.
TEST_F(LockFile, ReplacingKeepsTheLockOnTheFileTheNameNowStandsFor) {
  write_query("old\r\n");
  Handle holder = opened();
  const Handle earlier = opened();
  ASSERT_EQ(try_lock(holder).attempt, Attempt::kHeld);
  EXPECT_TRUE(names(holder, query()));
  const std::string query_text = "40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n";
  EXPECT_EQ(replace(holder, query(), query_text), "");
  EXPECT_EQ(read_query(), query_text);
  EXPECT_TRUE(names(holder, query()));
#ifdef _WIN32
  EXPECT_TRUE(names(earlier, query()));
#else
  EXPECT_FALSE(names(earlier, query()));
#endif
  const Handle later = opened();
  EXPECT_EQ(try_lock(later).attempt, Attempt::kHeldElsewhere);
  close(holder);
  EXPECT_EQ(try_lock(later).attempt, Attempt::kHeld);
  close(earlier);
  close(later);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(LockFile, AFileThatCannotBeOpenedGivesTheSystemsReason) {
  const Opened result = open(folder_ / "no such folder" / "query.info");
  EXPECT_NE(result.failure, "");
  EXPECT_EQ(result.handle.token, -1);
}

}  // namespace
}  // namespace pavresp::lock_file
