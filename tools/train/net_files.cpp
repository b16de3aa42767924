#include "net_files.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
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
      if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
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
  if (end != copy.c_str() + copy.size() || (errno == ERANGE && std::fabs(value) > 1.0) || !std::isfinite(value))
    throw std::invalid_argument("not a number: '" + copy + "'");
  return value;
}

float parse_real(std::string_view text) {
  const double value = parse_decimal(text);
  // Halfway between the largest float and the next power of two rounds to
  // infinity.
  if (std::fabs(value) >= 0x1.ffffffp127) throw std::invalid_argument("too large for a 4-byte real: '" + std::string(text) + "'");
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
    out << format_real(in.value) << ' ' << format_real(in.min) << ' ' << format_real(in.max) << kLineEnd;
  for (const OutputRange& o : net.outputs) out << format_real(o.min) << ' ' << format_real(o.max) << kLineEnd;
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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void write_network(const Network& net, const std::filesystem::path& dir) {
  const std::string runs = runs_info_text(net);
  const std::string weights = weights_text(net);
  write_file(dir / "runs.info", runs);
  write_file(dir / "TRAINING.WEIGHTS", weights);
}

Network read_network(const std::filesystem::path& dir) {
  return parse_network(read_file(dir / "runs.info"), read_file(dir / "TRAINING.WEIGHTS"));
}

}  // namespace pavtrain
