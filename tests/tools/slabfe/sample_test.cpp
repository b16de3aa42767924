/*
 * Tests the design of cases and the run that solves them and writes one row for each to a data
 * file. The design is a function of the count, the seed and the region, and a row is tied to its
 * case by the index in its first column, which is what lets an interrupted run be resumed. Most
 * run tests start from the text of one shared finished run, cut, altered or paired with other
 * options, and then look at what is kept, redone or refused. Where a run is refused, the file must
 * keep its content.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "design.hpp"
#include "sampler.hpp"
#include "temp_dir.hpp"

namespace slabfe {
namespace {

// With n cases and n strata, n different stratum numbers mean that each stratum holds exactly one
// case. This is checked for each input on its own.
TEST(Design, LatinHypercubeFillsEveryStratumAndEndsWithThePresets) {
  const int n = 40;
  std::vector<CaseInput> d = sample_design(n, 7);
  ASSERT_EQ(d.size(), static_cast<std::size_t>(n + kPresetCount));
  const double lo[] = {kXMin, kYMin, kKMin, kThicknessMin, kLteMin, kLteMin};
  const double hi[] = {kXMax, kYMax, kKMax, kThicknessMax, kLteMax, kLteMax};
  for (int dim = 0; dim < 6; ++dim) {
    std::set<int> strata;
    for (int i = 0; i < n; ++i) {
      const CaseInput& c = d[i];
      const double v[] = {c.x, c.y, c.k, c.thickness, c.lte_x, c.lte_y};
      // The place of the value in its range, from 0 to 1. Times n and cut to a whole number it
      // gives the stratum: 0.26 of the range is 10.4 of 40, so stratum 10.
      double u = (v[dim] - lo[dim]) / (hi[dim] - lo[dim]);
      ASSERT_GE(u, 0.0);
      // Strictly below 1, as a value at the upper end would count as stratum 40, one past the
      // last.
      ASSERT_LT(u, 1.0);
      strata.insert(static_cast<int>(u * n));
    }
    EXPECT_EQ(strata.size(), static_cast<std::size_t>(n)) << "input " << dim;
  }
  const double presets[3][2] = {{0, 115}, {85, 115}, {0, 0}};
  for (int p = 0; p < kPresetCount; ++p) {
    // The presets come after the n sampled cases, so they start at index n.
    const CaseInput& c = d[n + p];
    EXPECT_EQ(c.x, presets[p][0]);
    EXPECT_EQ(c.y, presets[p][1]);
    EXPECT_EQ(c.k, 300);
    EXPECT_EQ(c.thickness, 15);
    EXPECT_EQ(c.lte_x, 50);
    EXPECT_EQ(c.lte_y, 50);
  }
}

// A targeted design keeps every case in its part of the box, one stratum
// per case there; with a corner band every input sits in the band at one
// end or the other, both ends used.
TEST(Design, RegionAndCornerBandHoldTheCases) {
  const int n = 40;
  // Start from the whole box and narrow two inputs: index 1 is y and index 3 the thickness, in the
  // order of the arrays v in these tests.
  DesignRegion near_joint = input_box();
  near_joint.lo[1] = 0;
  near_joint.hi[1] = 8;
  near_joint.lo[3] = 12;
  near_joint.hi[3] = 14;
  std::set<int> strata;
  std::vector<CaseInput> d = sample_design(n, 3, near_joint);
  for (int i = 0; i < n; ++i) {
    ASSERT_GE(d[i].y, 0.0);
    ASSERT_LT(d[i].y, 8.0);
    ASSERT_GE(d[i].thickness, 12.0);
    ASSERT_LT(d[i].thickness, 14.0);
    // The strata divide the narrowed range, not the whole box: y = 3.3 is 16.5 of 40 parts of 8,
    // so stratum 16.
    strata.insert(static_cast<int>(d[i].y / 8 * n));
  }
  EXPECT_EQ(strata.size(), static_cast<std::size_t>(n));
  EXPECT_EQ(d[n].x, 0);  // the presets still follow

  DesignRegion corners = input_box();
  corners.corner_band = 0.1;
  d = sample_design(n, 3, corners);
  const DesignRegion box = input_box();
  for (int dim = 0; dim < kInputCount; ++dim) {
    int low = 0, high = 0;
    for (int i = 0; i < n; ++i) {
      const CaseInput& c = d[i];
      const double v[] = {c.x, c.y, c.k, c.thickness, c.lte_x, c.lte_y};
      const double u = (v[dim] - box.lo[dim]) / (box.hi[dim] - box.lo[dim]);
      ASSERT_TRUE((u >= 0 && u <= 0.1) || (u >= 0.9 && u <= 1)) << u;
      (u <= 0.1 ? low : high)++;
    }
    // The split is exact, 20 cases at each end for every input, not merely even on average.
    EXPECT_EQ(low, n / 2) << "input " << dim;
    EXPECT_EQ(high, n / 2) << "input " << dim;
  }
}

TEST(Design, SeedFixesTheDesign) {
  auto a = sample_design(20, 1), b = sample_design(20, 1), c = sample_design(20, 2);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].lte_y, b[i].lte_y);
    // Compared case by case: a new seed must move every one of the 20 cases, not just some.
    EXPECT_NE(a[i].x, c[i].x);
    EXPECT_NE(a[i].k, c[i].k);
  }
}

// Three sampled cases and the presets make six rows. The large mesh scale means a coarse mesh,
// which keeps the many runs in these tests short. Tests that rebuild the design must use the same
// n and seed.
SampleOptions small_run() {
  SampleOptions o;
  o.n = 3;
  o.seed = 11;
  o.jobs = 4;
  o.mesh.scale = 4.0;
  return o;
}

// A last line without a line end is still returned, and a final line end adds no empty line, so
// the size is the number of rows with the header.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Skips the header; stoi stops at the first comma, so "3,40.1" gives 3. A set hides a case written
// twice, so callers check the number of lines as well.
std::set<int> case_indices(const std::vector<std::string>& lines) {
  std::set<int> indices;
  for (std::size_t i = 1; i < lines.size(); ++i) indices.insert(std::stoi(lines[i]));
  return indices;
}

// One finished run of small_run(), shared by the tests that start from it.
const std::string& finished_run() {
  // Solved once, at the first call; later calls return the same text, which lives to the end of
  // the program.
  static const std::string text = [] {
    TempDir dir;
    auto file = open_data_file(dir.file("d.csv"));
    run_sample(small_run(), *file, nullptr);
    // Let go of the data file before its text is read back. The text is returned before the folder
    // is removed.
    file.reset();
    return read_text(dir.file("d.csv"));
  }();
  return text;
}

TEST(Sample, WritesEveryCaseOnceWithTheInputsOfTheDesign) {
  std::vector<std::string> lines = lines_of(finished_run());
  ASSERT_EQ(lines.size(), 1u + 3 + kPresetCount);
  // A search from position 0 only, so this asks that the header begins with these columns and
  // leaves those after deflection open.
  EXPECT_EQ(lines[0].rfind("case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection,", 0), 0u);
  EXPECT_EQ(case_indices(lines), (std::set<int>{0, 1, 2, 3, 4, 5}));
  std::vector<CaseInput> design = sample_design(3, 11);
  for (std::size_t l = 1; l < lines.size(); ++l) {
    std::vector<double> v;
    std::istringstream row(lines[l]);
    for (std::string field; std::getline(row, field, ',');) v.push_back(std::stod(field));
    // Rows need not be in the order of the design, so the case is looked up by the row's own
    // index.
    const CaseInput& c = design[static_cast<int>(v[0])];
    // Exact equality: the inputs must be written with enough digits to read back as the same
    // doubles.
    EXPECT_EQ(v[1], c.x);
    EXPECT_EQ(v[4], c.thickness);
    EXPECT_EQ(v[6], c.lte_y);
    EXPECT_GT(v[7], 50.0);  // psi
    EXPECT_GT(v[8], 50.0);
    EXPECT_GT(v[9], 0.005);  // in.
  }
}

TEST(Sample, ResumeKeepsFinishedRowsAndRedoesOnlyTheRest) {
  std::vector<std::string> full = lines_of(finished_run());
  TempDir dir;
  std::string path = dir.file("d.csv");
  // Two finished rows, then a row cut off by an interruption.
  std::string partial = full[0] + "\n" + full[3] + "\n" + full[5] + "\n" + full[1].substr(0, 30);
  // The kept rows are the third and fifth of the full run, so the resume must go by the index and
  // not by the number of rows. The last row has no line end, which marks it as cut off.
  write_text(path, partial);
  auto file = open_data_file(path);
  SampleSummary s = run_sample(small_run(), *file, nullptr);
  EXPECT_EQ(s.total, 6);
  EXPECT_EQ(s.resumed, 2);
  EXPECT_EQ(s.solved, 4);
  std::vector<std::string> now = lines_of(read_text(path));
  ASSERT_EQ(now.size(), 7u);
  // Finished rows stay where they were, ahead of the redone ones.
  EXPECT_EQ(now[1], full[3]);
  EXPECT_EQ(now[2], full[5]);
  EXPECT_EQ(case_indices(now), (std::set<int>{0, 1, 2, 3, 4, 5}));
  // The redone rows equal a fresh run's.
  std::set<std::string> fresh(full.begin() + 1, full.end()), resumed(now.begin() + 1, now.end());
  // Compared as sets, since the order of the redone rows may differ, but the text of each row must
  // be the same.
  EXPECT_EQ(fresh, resumed);
  // Nothing is left to do.
  EXPECT_EQ(run_sample(small_run(), *file, nullptr).solved, 0);
}

TEST(Sample, LeavesFilesOfOtherContentAlone) {
  std::vector<std::string> full = lines_of(finished_run());
  const std::string other_seed = [&] {
    SampleOptions o = small_run();
    o.seed = 12;
    TempDir dir;
    auto file = open_data_file(dir.file("d.csv"));
    run_sample(o, *file, nullptr);
    file.reset();
    return read_text(dir.file("d.csv"));
  }();
  // Unlike the cut-off row of a resumed file, the damaged row here has its line end, so it cannot
  // pass for an interruption and must not be dropped silently.
  const std::string contents[] = {
      other_seed,                                        // same n, other seed
      full[0] + "\n" + full[1] + "\n" + full[1] + "\n",  // a case twice
      full[0] + "\n" + full[1].substr(0, 40) + "\n",     // a damaged row
      "x,y\n1,2\n",                                      // some other table
      "notes",                                           // some other text
  };
  for (const std::string& content : contents) {
    TempDir dir;
    std::string path = dir.file("d.csv");
    write_text(path, content);
    auto file = open_data_file(path);
    EXPECT_THROW(run_sample(small_run(), *file, nullptr), std::runtime_error) << content;
    // The refusal has to come before anything is cut or appended.
    EXPECT_EQ(read_text(path), content);
  }
}

TEST(Sample, RefusesToMixMeshes) {
  TempDir dir;
  std::string path = dir.file("d.csv");
  // A complete file, so there is no case left to solve: the mesh is compared even then.
  write_text(path, finished_run());
  SampleOptions finer = small_run();
  finer.mesh.scale = 3.5;
  auto file = open_data_file(path);
  EXPECT_THROW(run_sample(finer, *file, nullptr), std::runtime_error);
  EXPECT_EQ(read_text(path), finished_run());
}

TEST(Sample, RefusesAFileAnotherRunIsWriting) {
  TempDir dir;
  auto first = open_data_file(dir.file("d.csv"));
  first->append(data_header() + "\n");
  // Opening the file a second time succeeds; it is run_sample that refuses. The first handle stays
  // in scope so that the file is still in use at that point.
  auto second = open_data_file(dir.file("d.csv"));
  EXPECT_THROW(run_sample(small_run(), *second, nullptr), std::runtime_error);
  EXPECT_EQ(read_text(dir.file("d.csv")), data_header() + "\n");
}

// The file fails after a number of appends, as a full disk would.
class FailingFile : public DataFile {
 public:
  explicit FailingFile(int appends) : left_(appends) {}
  // No earlier content to resume from, so the run starts with the header.
  std::optional<std::string> read() override { return std::nullopt; }
  void truncate(std::size_t) override {}
  void append(std::string_view text) override {
    // With left_ = 3 the calls see 3, 2 and 1 and pass; the fourth sees 0 and throws, as does each
    // one after it. Nothing of a failed append is kept.
    if (left_-- <= 0) throw std::runtime_error("no space left on device");
    written += text;
  }
  std::string written;

 private:
  int left_;
};

TEST(Sample, WriteFailureEndsTheRunWithAnError) {
  FailingFile file(3);  // the header and two rows
  EXPECT_THROW(run_sample(small_run(), file, nullptr), std::runtime_error);
  // One append per line, and no part of a later row.
  EXPECT_EQ(lines_of(file.written).size(), 3u);
}

}  // namespace
}  // namespace slabfe
