/*
 * Reads a list of cases from text and solves them together against one shared joint table. Parsing
 * validates every case before any solving starts, so a bad line stops the run early. The solver
 * then finds the range of radii the cases cover, has the table prepared for that range, and
 * spreads the cases over the threads.
 */
#include "batch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "parallel.hpp"

namespace slabfe {

namespace {

// The returned views point into the caller's text, which must outlive them. Runs of blanks yield
// no empty words.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

std::vector<CaseInput> parse_batch(std::string_view text) {
  std::vector<CaseInput> cases;
  long number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    const bool ended = end != std::string_view::npos;
    std::string_view line = text.substr(0, end);
    // Consumed before the line is examined, so skipping a blank line still advances the loop.
    text.remove_prefix(ended ? end + 1 : text.size());
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> w = words(line);
    // Blank lines have already been counted, so the number in an error matches the file.
    if (w.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // A file cut off while it was written: its last number still reads as one.
    if (!ended) throw std::invalid_argument(where + "cut off (no line end)");
    if (w.size() != 6)
      throw std::invalid_argument(where + "expected six numbers X Y K T LTEX LTEY");
    double v[6];
    for (int i = 0; i < 6; ++i) {
      auto [p, ec] = std::from_chars(w[i].data(), w[i].data() + w[i].size(), v[i]);
      // The whole word must be used up: \"12abc\" stops at the a and is refused. The finite test
      // is needed because from_chars also accepts inf and nan.
      if (ec != std::errc() || p != w[i].data() + w[i].size() || !std::isfinite(v[i])) {
        throw std::invalid_argument(where + "not a number: '" + std::string(w[i]) + "'");
      }
    }
    CaseInput in{v[0], v[1], v[2], v[3], v[4], v[5]};
    try {
      check_case(in);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(where + e.what());
    }
    cases.push_back(in);
  }
  return cases;
}

std::string read_regular_file(const std::string& path) {
  auto fail = [&](const char* what) {
    return std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
  };
  // Non-blocking so that a FIFO cannot hang the open; it is refused below.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw fail("cannot open");
  struct stat st;
  // Tests the open descriptor and not the path, so the file checked is the file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(path + " is not a regular file");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // The message is built before the close, which may change errno.
      auto e = fail("cannot read");
      ::close(fd);
      throw e;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

std::vector<CaseResult> solve_batch(const std::vector<CaseInput>& cases, const MeshOptions& mesh,
                                    int jobs) {
  std::vector<CaseResult> results(cases.size());
  if (cases.empty()) return results;
  LteCalibration calibration(mesh, jobs);
  // Starts inverted so that the first case sets both ends: a single radius of 40 gives min(112,
  // 40) and max(28, 40), both 40.
  double l_lo = LteCalibration::kMaxRadius, l_hi = LteCalibration::kMinRadius;
  for (const CaseInput& c : cases) {
    double l = concrete(c.k, c.thickness).radius_of_relative_stiffness();
    l_lo = std::min(l_lo, l);
    l_hi = std::max(l_hi, l);
  }
  // The table in parallel over its columns, then the cases over the threads.
  calibration.prepare(l_lo, l_hi);
  // Each task writes only its own slot, which keeps the order of the cases and needs no lock.
  parallel_for(static_cast<int>(cases.size()), jobs,
               [&](int i) { results[i] = solve_case(cases[i], calibration, mesh); });
  return results;
}

}  // namespace slabfe
