/*
 * Runs a designed set of slab cases in parallel and keeps the results in a CSV file that an
 * interrupted run can pick up again. run_sample rebuilds the design, checks the rows already in
 * the file against it and against the calibration of the current mesh, and only then cuts off a
 * partial line and solves what is left. Worker threads share the file and the progress bar under
 * one mutex. Rows are identified by case number, since they are written in the order in which
 * cases finish.
 */
#include "sampler.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "case_solver.hpp"
#include "design.hpp"
#include "number_text.hpp"
#include "parallel.hpp"

namespace slabfe {

namespace {

// The order is shared with the values in format_row, and read_finished takes the six columns after
// the first as the case's inputs. Any change here makes existing files fail the header check.
const char* const kColumns[] = {"case",
                                "x",
                                "y",
                                "k",
                                "t",
                                "ltex",
                                "ltey",
                                "sigma_x",
                                "sigma_y",
                                "deflection",
                                "sigma_x_at_x",
                                "sigma_x_at_y",
                                "sigma_y_at_x",
                                "sigma_y_at_y",
                                "deflection_at_x",
                                "deflection_at_y",
                                "top_sigma_x",
                                "top_sigma_y",
                                "radius",
                                "agg_x",
                                "agg_y"};
constexpr int kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// Opened once for reading and appending, and locked, so that two runs cannot
// write the same data set at the same time.
class PosixDataFile : public DataFile {
 public:
  explicit PosixDataFile(std::string path) : path_(std::move(path)) {}
  // Closing the descriptor also gives up the lock.
  ~PosixDataFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  // Reads from offset 0 by explicit position, whatever was written before. Opening creates a
  // missing file, so this class returns empty text for it and not nullopt.
  std::optional<std::string> read() override {
    open_locked();
    std::string content;
    char buffer[1 << 16];
    for (off_t at = 0;;) {
      ssize_t got = ::pread(fd_, buffer, sizeof buffer, at);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) fail("cannot read");
      if (got == 0) break;
      content.append(buffer, static_cast<std::size_t>(got));
      at += got;
    }
    return content;
  }

  void truncate(std::size_t size) override {
    open_locked();
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) fail("cannot shorten");
  }

  void append(std::string_view text) override {
    open_locked();
    // write may take only part of the text, so the rest is offered again. O_APPEND puts each piece
    // at the current end, also after truncate has moved it.
    while (!text.empty()) {
      ssize_t put = ::write(fd_, text.data(), text.size());
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) fail("cannot write");
      text.remove_prefix(static_cast<std::size_t>(put));
    }
  }

 private:
  // Every operation passes through here; the first one opens and locks, later ones return at once.
  void open_locked() {
    if (fd_ >= 0) return;
    // Non-blocking so that a FIFO cannot hang the open; it is refused below.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) fail("cannot open");
    // A device such as /dev/zero would be read without end as the existing
    // data set.
    struct stat st;
    // Checks the open descriptor and not the path, so the file tested is the one used afterwards.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      throw std::runtime_error(path_ + " is not a regular file");
    }
    // LOCK_NB reports a second run immediately instead of waiting for the first to end.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      throw std::runtime_error("another run is writing " + path_);
    }
    // Set only after all checks, so a refused file is never taken for an open one.
    fd_ = fd;
  }
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + " " + path_ + ": " + std::strerror(errno));
  }
  std::string path_;
  int fd_ = -1;
};

// Keeps empty parts: "a,,b" gives three, and empty text gives one empty part. The parts are views
// into `line`, whose text must outlive them.
std::vector<std::string_view> split(std::string_view line, char sep) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = line.find(sep);
    parts.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return parts;
    line.remove_prefix(at + 1);
  }
}

// The whole text must be one finite number. "1.5x", " 1.5" and empty text fail, and so do "inf"
// and "nan", which from_chars itself would accept.
bool parse_exact(std::string_view text, double& value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// A resumed run compares the inputs read back with the design exactly, so format_number has to
// write enough digits to restore the same double.
std::string format_row(int index, const CaseInput& in, const CaseResult& r) {
  const Responses& s = r.responses;
  const double values[] = {in.x,
                           in.y,
                           in.k,
                           in.thickness,
                           in.lte_x,
                           in.lte_y,
                           s.sigma_x.value,
                           s.sigma_y.value,
                           s.deflection.value,
                           s.sigma_x.x,
                           s.sigma_x.y,
                           s.sigma_y.x,
                           s.sigma_y.y,
                           s.deflection.x,
                           s.deflection.y,
                           s.top_x.value,
                           s.top_y.value,
                           r.radius,
                           r.agg_x,
                           r.agg_y};
  std::string row = std::to_string(index);
  for (double v : values) {
    row += ',';
    row += format_number(v);
  }
  row += '\n';
  return row;
}

// An unknown name is a mistake in the program and not in the data, hence logic_error.
int column_of(std::string_view name) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (name == kColumns[c]) return c;
  }
  throw std::logic_error("no column " + std::string(name));
}

// A row found finished, with what tells which mesh solved it.
struct FinishedRow {
  int line, index;
  double agg_x, agg_y;
};

// The finished rows of `content`, after checking that every row belongs to
// `design`; `complete` is set to the length of the complete lines.
std::vector<FinishedRow> read_finished(const std::string& content,
                                       const std::vector<CaseInput>& design,
                                       std::size_t& complete) {
  complete = content.rfind('\n');
  // For "ab\ncd" the last line end is at 2, so 3 bytes are complete and "cd" is left out.
  complete = complete == std::string::npos ? 0 : complete + 1;
  std::vector<FinishedRow> rows;
  std::string_view text(content.data(), complete);
  std::string header = data_header();
  if (complete == 0) {
    // Without a complete line, only the beginning of a header is accepted, as a run stopped while
    // writing it would leave. Empty content passes as well; anything else is taken for a foreign
    // file.
    if (header.compare(0, content.size(), content) != 0) {
      throw std::runtime_error("the file exists and is not a data set of slabfe");
    }
    return rows;
  }
  // The last line end is dropped first, or split would add an empty line that fails as damaged.
  auto lines = split(text.substr(0, text.size() - 1), '\n');
  std::vector<bool> seen(design.size(), false);
  if (lines[0] != header)
    throw std::runtime_error("the file exists and is not a data set of slabfe");
  for (std::size_t l = 1; l < lines.size(); ++l) {
    auto fields = split(lines[l], ',');
    std::string where = "line " + std::to_string(l + 1) + " of the file";
    if (static_cast<int>(fields.size()) != kColumnCount)
      throw std::runtime_error(where + " is damaged");
    int index = -1;
    auto [end, ec] = std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), index);
    // Trailing characters and numbers too large for int are refused along with indices outside the
    // design.
    if (ec != std::errc() || end != fields[0].data() + fields[0].size() || index < 0 ||
        index >= static_cast<int>(design.size())) {
      throw std::runtime_error(where + " has no case of this design (another --n?)");
    }
    std::vector<double> values(kColumnCount - 1);
    for (int c = 1; c < kColumnCount; ++c) {
      if (!parse_exact(fields[c], values[c - 1])) throw std::runtime_error(where + " is damaged");
    }
    const CaseInput& in = design[index];
    const double expected[] = {in.x, in.y, in.k, in.thickness, in.lte_x, in.lte_y};
    for (int c = 0; c < 6; ++c) {
      // Exact comparison is intended: the same options must reproduce the same inputs, and a near
      // match means another design.
      if (values[c] != expected[c]) {
        throw std::runtime_error(
            where + " holds case " + std::to_string(index) +
            " of another design: use the same --n, --seed and region, or another file");
      }
    }
    if (seen[index]) throw std::runtime_error(where + " repeats case " + std::to_string(index));
    seen[index] = true;
    // `values` lacks the case column, so each position is one less: agg_x is column 19 and sits at
    // values[18].
    rows.push_back({static_cast<int>(l + 1), index, values[column_of("agg_x") - 1],
                    values[column_of("agg_y") - 1]});
  }
  return rows;
}

// The joint stiffnesses depend slightly on the mesh through the
// calibration: rows that this run would calibrate otherwise came from
// another --mesh, and mixing them would spoil the data set.
void check_same_mesh(const std::vector<FinishedRow>& rows, const std::vector<CaseInput>& design,
                     LteCalibration& calibration) {
  // Relative tolerance, so it works for soft and stiff joints alike. Against 1000, 1000.00005
  // counts as the same and 1000.001 as different; two zeros are equal.
  auto differs = [](double a, double b) {
    return std::abs(a - b) > 1e-7 * std::max(std::abs(a), std::abs(b));
  };
  for (const FinishedRow& row : rows) {
    const CaseInput& in = design[row.index];
    PlateMaterial m = concrete(in.k, in.thickness);
    if (differs(row.agg_x, calibration.joint_stiffness(Direction::x, in.lte_x, m)) ||
        differs(row.agg_y, calibration.joint_stiffness(Direction::y, in.lte_y, m))) {
      throw std::runtime_error(
          "line " + std::to_string(row.line) +
          " of the file was solved on another mesh: use the same --mesh, or another file");
    }
  }
}

class ProgressBar {
 public:
  // `done` starts at the number of resumed cases, so the bar shows the whole data set, while
  // solved_ counts this run alone.
  ProgressBar(std::ostream* out, int total, int done) : out_(out), total_(total), done_(done) {}
  void advance() {
    ++done_;
    ++solved_;
    auto now = std::chrono::steady_clock::now();
    // Redraws at most about every 200 ms, but always for the last case so that the bar ends full.
    if (out_ && (done_ == total_ || now - last_ > std::chrono::milliseconds(200))) {
      last_ = now;
      draw(now);
    }
  }
  void finish() {
    if (out_) *out_ << "\n" << std::flush;
  }

 private:
  void draw(std::chrono::steady_clock::time_point now) {
    constexpr int kWidth = 40;
    double elapsed = std::chrono::duration<double>(now - start_).count();
    // Multiplies in long long, since 40 * done_ could overflow an int.
    int filled =
        total_ == 0 ? kWidth : static_cast<int>(static_cast<long long>(kWidth) * done_ / total_);
    // Average wall time per case solved in this run, times the cases left: 10 cases in 30 s with
    // 50 to go gives 150 s. Resumed cases would make it too short. Parallel work is already
    // reflected in the wall time.
    double left = solved_ == 0 ? 0.0 : elapsed / solved_ * (total_ - done_);
    *out_ << "\r[" << std::string(filled, '#') << std::string(kWidth - filled, '.') << "] " << done_
          << "/" << total_ << " cases, " << static_cast<int>(elapsed) << " s, about "
          << static_cast<int>(left) << " s left " << std::flush;
  }
  std::ostream* out_;
  int total_, done_, solved_ = 0;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now(), last_{};
};

}  // namespace

// Does not touch the disk; errors in opening or locking appear at the first read, truncate or
// append.
std::unique_ptr<DataFile> open_data_file(const std::string& path) {
  return std::make_unique<PosixDataFile>(path);
}

std::string data_header() {
  std::string h = kColumns[0];
  for (int c = 1; c < kColumnCount; ++c) {
    h += ',';
    h += kColumns[c];
  }
  return h;
}

SampleSummary run_sample(const SampleOptions& options, DataFile& file, std::ostream* progress) {
  if (options.n < 1) throw std::invalid_argument("--n must be at least 1");
  std::vector<CaseInput> design = sample_design(options.n, options.seed, options.region);
  SampleSummary summary;
  summary.total = static_cast<int>(design.size());
  std::optional<std::string> content = file.read();
  std::size_t complete = 0;
  std::vector<FinishedRow> finished;
  if (content) finished = read_finished(*content, design, complete);

  LteCalibration calibration(options.mesh, options.jobs);
  // The radius of relative stiffness grows with thickness and falls with subgrade stiffness, so
  // these two corners bound it over the input range.
  double l_lo = concrete(kKMax, kThicknessMin).radius_of_relative_stiffness();
  double l_hi = concrete(kKMin, kThicknessMax).radius_of_relative_stiffness();
  calibration.prepare(l_lo, l_hi);
  check_same_mesh(finished, design, calibration);

  // Comes after both checks, so existing content that is refused stays as it was. It must also
  // precede any append, or the next row would be joined to the partial line.
  if (content && complete < content->size()) file.truncate(complete);
  // Covers a new file and one whose header was cut short, which the line above has just emptied.
  if (complete == 0) file.append(data_header() + "\n");
  std::vector<bool> done(design.size(), false);
  for (const FinishedRow& row : finished) done[row.index] = true;
  std::vector<int> todo;
  for (int i = 0; i < summary.total; ++i) {
    if (done[i]) {
      ++summary.resumed;
    } else {
      todo.push_back(i);
    }
  }
  if (todo.empty()) return summary;

  std::mutex write_mutex;
  ProgressBar bar(progress, summary.total, summary.resumed);
  parallel_for(static_cast<int>(todo.size()), options.jobs, [&](int t) {
    int index = todo[t];
    CaseResult r;
    try {
      r = solve_case(design[index], calibration, options.mesh);
    } catch (const std::exception& e) {
      // Adds the case number, which the error text alone would not give.
      throw std::runtime_error("case " + std::to_string(index) + ": " + e.what());
    }
    // Taken only after the slow solve, so threads wait for each other just to write. It keeps rows
    // whole and also guards summary.solved and the bar. Counting follows the append, so a row that
    // failed to write is not counted.
    std::lock_guard lock(write_mutex);
    file.append(format_row(index, design[index], r));
    ++summary.solved;
    bar.advance();
  });
  bar.finish();
  return summary;
}

}  // namespace slabfe
