#include "net_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pavtrain {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

bool reads_back(const std::string& text, float value) {
  const float back = parse_real(text);
  return std::memcmp(&back, &value, sizeof value) == 0;
}

// Splits a text into lines (LF ends a line, a CR ends its data) and the
// lines into blank- or comma-separated fields.
class LineReader {
 public:
  LineReader(std::string_view text, std::string name) : text_(text), name_(std::move(name)) {}

  std::vector<float> reals(std::size_t count) {
    std::vector<float> values;
    while (values.size() < count) {
      if (pos_ >= text_.size()) throw std::invalid_argument(name_ + ": ends early");
      std::size_t end = text_.find('\n', pos_);
      if (end == std::string_view::npos) end = text_.size();
      std::string_view line = text_.substr(pos_, end - pos_);
      pos_ = end + 1;
      if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos)
        line = line.substr(0, cr);
      std::size_t i = 0;
      while (values.size() < count) {
        i = line.find_first_not_of(" ,", i);
        if (i == std::string_view::npos) break;
        const std::size_t stop = std::min(line.find_first_of(" ,", i), line.size());
        values.push_back(parse_real(line.substr(i, stop - i)));
        i = stop;
      }
    }
    return values;
  }

  int count() {
    const float value = reals(1)[0];
    if (value != std::floor(value) || std::fabs(value) > kMaxNeurons)
      throw std::invalid_argument(name_ + ": count expected");
    return static_cast<int>(value);
  }

  // No line after the last one read starts with a number. PAVNET reads
  // nothing further, so other text there is no fault; a number is a weight
  // that no neuron of the shape takes.
  void expect_end(const std::string& what) const {
    for (std::size_t at = pos_; at < text_.size();) {
      std::size_t end = text_.find('\n', at);
      if (end == std::string_view::npos) end = text_.size();
      const std::string_view line = text_.substr(at, end - at);
      at = end + 1;
      const std::size_t start = line.find_first_not_of(" ,\t\r");
      if (start == std::string_view::npos) continue;
      const std::size_t stop = std::min(line.find_first_of(" ,\t\r", start), line.size());
      try {
        parse_decimal(line.substr(start, stop - start));
      } catch (const std::invalid_argument&) {
        continue;
      }
      throw std::invalid_argument(name_ + ": " + what);
    }
  }

 private:
  std::string_view text_;
  std::string name_;
  std::size_t pos_ = 0;
};

}  // namespace

double parse_decimal(std::string_view text) {
  // strtod alone would also take blanks, hexadecimal, inf and nan.
  const std::string copy(text);
  if (copy.empty() || copy.find_first_not_of("0123456789+-.eE") != std::string::npos)
    throw std::invalid_argument("not a number: '" + copy + "'");
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || (errno == ERANGE && std::fabs(value) > 1.0) ||
      !std::isfinite(value))
    throw std::invalid_argument("not a number: '" + copy + "'");
  return value;
}

float parse_real(std::string_view text) {
  const double value = parse_decimal(text);
  // Halfway between the largest float and the next power of two rounds to
  // infinity.
  if (std::fabs(value) >= 0x1.ffffffp127)
    throw std::invalid_argument("too large for a 4-byte real: '" + std::string(text) + "'");
  return static_cast<float>(value);
}

std::string format_real(float value) {
  // Reading goes decimal -> double -> float, which could in principle round
  // the shortest float text to a neighbour; a search over every finite float
  // found none, and the check keeps a file from ever holding such a value.
  char buffer[64];
  std::string text(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
  if (!reads_back(text, value)) throw std::logic_error("no exact decimal for " + text);
  return text;
}

std::string runs_info_text(const Network& net) {
  net.check();
  std::ostringstream out;
  out << net.layers.size() << kLineEnd << net.input_count() << kLineEnd;
  for (const Layer& layer : net.layers) out << layer.bias.size() << kLineEnd;
  const Activation& a = net.activation;
  for (float v : {a.low, a.high, a.gain}) out << format_real(v) << kLineEnd;
  for (const InputRange& in : net.inputs)
    out << format_real(in.value) << ' ' << format_real(in.min) << ' ' << format_real(in.max)
        << kLineEnd;
  for (const OutputRange& o : net.outputs)
    out << format_real(o.min) << ' ' << format_real(o.max) << kLineEnd;
  return out.str();
}

std::string weights_text(const Network& net) {
  net.check();
  std::string out;
  for (const Layer& layer : net.layers)
    for (Eigen::Index j = 0; j < layer.bias.size(); ++j) {
      out += format_real(static_cast<float>(layer.bias(j)));
      out += kLineEnd;
      for (Eigen::Index k = 0; k < layer.weight.cols(); ++k) {
        out += format_real(static_cast<float>(layer.weight(j, k)));
        out += kLineEnd;
      }
    }
  return out;
}

Network parse_network(std::string_view runs_info, std::string_view weights) {
  LineReader runs(runs_info, "runs.info");
  Network net;
  const int layer_count = runs.count();
  const int input_count = runs.count();
  if (layer_count < 1 || layer_count > kMaxLayers || input_count < 1)
    throw std::invalid_argument("runs.info: shape out of range");
  std::vector<int> sizes{input_count};
  for (int l = 0; l < layer_count; ++l) {
    sizes.push_back(runs.count());
    if (sizes.back() < 1) throw std::invalid_argument("runs.info: empty layer");
  }
  net.activation.low = runs.reals(1)[0];
  net.activation.high = runs.reals(1)[0];
  net.activation.gain = runs.reals(1)[0];
  LineReader file(weights, "TRAINING.WEIGHTS");
  for (int l = 1; l <= layer_count; ++l) {
    Layer layer{Eigen::MatrixXd(sizes[l], sizes[l - 1]), Eigen::VectorXd(sizes[l])};
    for (int j = 0; j < sizes[l]; ++j) {
      layer.bias(j) = file.reals(1)[0];
      for (int k = 0; k < sizes[l - 1]; ++k) layer.weight(j, k) = file.reals(1)[0];
    }
    net.layers.push_back(std::move(layer));
  }
  file.expect_end("holds more numbers than the shape in runs.info takes: not the same network's");
  for (int i = 0; i < input_count; ++i) {
    const std::vector<float> v = runs.reals(3);
    net.inputs.push_back({v[0], v[1], v[2]});
  }
  for (int i = 0; i < sizes.back(); ++i) {
    const std::vector<float> v = runs.reals(2);
    net.outputs.push_back({v[0], v[1]});
  }
  net.check();
  return net;
}

std::string read_file(const std::filesystem::path& path) {
  // Non-blocking so that a FIFO cannot hang the open; only a regular file is
  // read (a device such as /dev/zero would be read until memory runs out).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0)
    throw std::runtime_error("cannot open " + path.string() + ": " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw std::runtime_error(path.string() + " is not a regular file");
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(error));
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return text;
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  while (!text.empty()) {
    const ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int error = put < 0 ? errno : ENOSPC;
      ::close(fd);
      throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(error));
    }
    text.remove_prefix(static_cast<std::size_t>(put));
  }
  // On disk before it can be renamed over the file it replaces.
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

namespace {

void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw std::runtime_error("cannot rename " + from.string() + " to " + to.string() + ": " +
                             std::strerror(errno));
}

// A name beside the file for what this process writes to take its place
// ("new") or keeps of what it held ("old").
std::filesystem::path beside(const std::filesystem::path& path, const char* what) {
  return path.string() + "." + what + "-" + std::to_string(::getpid());
}

// Holds an exclusive lock on a folder while the pair in it is replaced, so
// that two trainings writing to the same folder cannot interleave their
// renames into a pair of one file from each. Where the folder cannot be
// locked at all (no read access to it, a file system without locks), the
// pair is written without: the lock guards against a second writer only.
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) return;
    // Another writer holds it for a few renames; one that holds it longer is
    // not a training's.
    for (int attempt = 0; ::flock(fd_, LOCK_EX | LOCK_NB) != 0; ++attempt) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) return;
      if (attempt == 100) {
        ::close(fd_);
        throw std::runtime_error("cannot lock " + dir.string() + ": another program holds it");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

}  // namespace

void replace_file(const std::filesystem::path& path, std::string_view text) {
  const std::filesystem::path temporary = beside(path, "new");
  try {
    write_file(temporary, text);
    rename_file(temporary, path);
  } catch (const std::runtime_error&) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

void write_network(const Network& net, const std::filesystem::path& dir) {
  // Both files under temporary names first, then renamed into place, the
  // weights before runs.info, so that PAVNET never meets a new runs.info
  // with partial weights. A copy of the old weights puts them back if
  // runs.info cannot follow them.
  const std::filesystem::path weights = dir / "TRAINING.WEIGHTS", runs = dir / "runs.info";
  const std::filesystem::path weights_new = beside(weights, "new"), runs_new = beside(runs, "new"),
                              weights_old = beside(weights, "old");
  bool weights_replaced = false, had_weights = false;
  try {
    const FolderLock lock(dir);
    write_file(weights_new, weights_text(net));
    write_file(runs_new, runs_info_text(net));
    had_weights = std::filesystem::exists(weights);
    if (had_weights) write_file(weights_old, read_file(weights));
    rename_file(weights_new, weights);
    weights_replaced = true;
    rename_file(runs_new, runs);
  } catch (const std::runtime_error& e) {
    std::error_code ignored;
    std::filesystem::remove(weights_new, ignored);
    std::filesystem::remove(runs_new, ignored);
    // Back to the old weights, or to none where there were none.
    const bool whole =
        !weights_replaced || (had_weights ? std::rename(weights_old.c_str(), weights.c_str()) == 0
                                          : std::filesystem::remove(weights, ignored));
    if (whole) {
      std::filesystem::remove(weights_old, ignored);
      throw std::runtime_error(std::string(e.what()) + "; the network was not written to " +
                               dir.string());
    }
    std::string mixed = std::string(e.what()) + "; " + dir.string();
    mixed +=
        " now holds the new TRAINING.WEIGHTS beside the old runs.info, which PAVNET must not run";
    if (had_weights) mixed += ": the old weights are in " + weights_old.string();
    throw std::runtime_error(mixed);
  }
  std::error_code ignored;
  std::filesystem::remove(weights_old, ignored);
}

Network read_network(const std::filesystem::path& dir) {
  return parse_network(read_file(dir / "runs.info"), read_file(dir / "TRAINING.WEIGHTS"));
}

}  // namespace pavtrain
