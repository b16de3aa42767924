/*
 * Turns a string of bytes into the text of a small neural network and its queries, reads the
 * shipped network and writes such text to disk. The first eleven bytes fix the network's shape,
 * the read sizes and how the rest is used; what follows becomes query records, through query_form
 * or as raw text. Network numbers come from a generator seeded with header bytes, so one build
 * makes the same files from the same input. The random byte maker relies on the same byte
 * positions and pick numbers, so a change to either must be made in both.
 */
#include "support/install_grammar.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>

namespace pavnet::testing {
namespace {

std::string decimal(double value, const char* format = "%.9g") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  // Past the end this gives 0, so even empty input fills the header: one input and no layers.
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool done() const { return at_ >= size_; }
  std::string_view rest() const {
    return {reinterpret_cast<const char*>(data_ + std::min(at_, size_)),
            size_ - std::min(at_, size_)};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every form a query record can take, each in a few variants; the byte that
// picks one also shapes its value. A form that ends in a value mostly ends
// its record too; the bytes themselves glue values together.
std::string query_form(std::uint8_t pick, std::uint8_t value, Nulls nulls) {
  // Runs from -20 to 298.75: a value of 100 gives "105", and 3 gives -16.25, printed as "-16".
  const std::string number = decimal(value * 1.25 - 20.0, value % 3 == 0 ? "%.0f" : "%.4g");
  const char* const ends[] = {"\r\n", "\r\n", "\n", " ", ",", "\r\n", "\t", " \r\n"};
  // The top three bits give 0 to 7, one for each of the eight ends; a value of 200 picks the tab.
  const std::string end = ends[value >> 5];
  constexpr int kLeavingNull[] = {0, 1, 2, 3, 5, 27, 28, 29};
  if (nulls == Nulls::kNone &&
      std::ranges::find(kLeavingNull, pick % 40) != std::end(kLeavingNull)) {
    // A plain number takes the place of the null form, so the pick still adds a value.
    return number + "\r\n";
  }
  switch (pick % 40) {
    case 0: return ",";
    case 1: return ", ,";
    case 2: return " , ";
    case 3: return std::to_string(1 + value % 40) + "*" + end;
    case 4: return std::to_string(1 + value % 40) + "*" + number + end;
    case 5: return "/";
    case 6: return number + " /";
    case 7: return "\r\n";
    case 8: return "\n";
    case 9: return "\r";
    case 10: return " ";
    case 11: return "\t";
    case 12: return number + " " + number + end;
    case 13: return number + "," + number + "\r\n";
    // Both numbers lie beyond the range of a float, about 3.4e38, yet fit a double.
    case 14: return (value % 2 ? "1e39" : "-3.5e38") + end;
    case 15: return (value % 2 ? "1e309" : "1d-50") + end;
    case 16: return (value % 2 ? "1.2.3" : "abc") + end;
    case 17: return "'" + number + "'" + end;
    case 18: return "(" + number + ")" + end;
    case 19: return "\r\n\r\n";
    case 20: return (value % 2 ? "0*" : "2*3*") + end;
    case 21: return "-0" + end;
    case 22: return number + "d0" + end;
    case 23: return "+." + std::to_string(value) + end;
    case 24: return std::string(value % 2 ? 520 : 519, '7') + end;
    case 25: return number + "\n";
    case 26: return number + "\r";
    case 27: return ",\r\n";
    case 28: return "1*\r\n";
    case 29: return "/\r\n";
    case 30: return "1e" + std::to_string(value % 80) + end;
    // Picks 31 to 39 modulo 40 land here; random_install_bytes uses 39 for its plain numbers.
    default: return number + "\r\n";
  }
}

}  // namespace

InstallFiles install_from_bytes(const std::uint8_t* data, std::size_t size, Nulls nulls) {
  Bytes bytes(data, size);
  const int inputs = 1 + bytes.next() % 50;
  const int layers = bytes.next() % 4;
  // Entry 0 holds the inputs, so neurons[layer - 1] is the width feeding any layer, and with no
  // layers the outputs equal the inputs.
  int neurons[4] = {inputs, 0, 0, 0};
  // All three bytes are consumed even when fewer layers are used, which keeps the later header
  // bytes at fixed positions.
  for (int layer = 1; layer <= 3; ++layer) neurons[layer] = bytes.next() % 51;
  const std::uint8_t kind = bytes.next();
  const std::uint8_t reads = bytes.next();
  const int plain_vectors = bytes.next() | bytes.next() << 8;
  const int repeats = 1 + bytes.next() % 8;
  // The read stands left of the ||, so the byte is consumed even when nulls are off; otherwise it
  // would slip into the records.
  const bool as_forms = bytes.next() % 2 == 0 || nulls == Nulls::kNone;

  std::mt19937 random(static_cast<std::uint32_t>(inputs * 131 + layers * 17 + kind * 7919 +
                                                 neurons[1] * 3 + neurons[2] * 5 + neurons[3]));
  const auto uniform = [&random](double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random);
  };
  InstallFiles files;
  const int outputs = neurons[layers];
  files.runs = std::to_string(layers) + "\r\n" + std::to_string(inputs) + "\r\n";
  for (int layer = 1; layer <= layers; ++layer)
    files.runs += std::to_string(neurons[layer]) + "\r\n";
  const char* const gains[] = {"1", "0.5", "3", "-1", "0", "-40", "1", "2"};
  files.runs += std::string(kind % 4 == 0 ? "-1" : "0") + "\r\n1\r\n" + gains[kind % 8] + "\r\n";
  // Weights of 10^0 to 10^37 make sums that overflow.
  const double scale = kind >> 6 == 3 ? std::pow(10.0, (kind >> 3) % 38) : 1.0;
  // Kind 200 gives 200 >> 3 = 25, which is odd, so holes are on, and its top two bits also set the
  // scale to 10^25.
  const bool holes = (kind >> 3) % 2 != 0;
  for (int layer = 1; layer <= layers; ++layer) {
    for (int j = 0; j < neurons[layer]; ++j) {
      // Each neuron has one leading value, never made a hole, then one per neuron of the layer
      // before. After a layer of no neurons only the leading value is left.
      files.weights += decimal(uniform(-1, 1) * scale) + "\r\n";
      for (int k = 0; k < neurons[layer - 1]; ++k) {
        files.weights +=
            holes && random() % 3 == 0 ? "0\r\n" : decimal(uniform(-1, 1) * scale) + "\r\n";
      }
    }
  }
  for (int i = 0; i < inputs; ++i) {
    files.runs += i < 2 ? decimal(uniform(0, 300), "%.2f") + " 0 1.5\r\n"
                        : decimal(uniform(0, 100), "%.3f") + " -10 120\r\n";
  }
  for (int i = 0; i < outputs; ++i) files.runs += "-50 500\r\n";

  // Plain vectors first, up to about 150 KB of them.
  const int most_vectors = 150000 / (inputs * 8) + 1;
  for (int v = 0; v < plain_vectors % most_vectors; ++v) {
    for (int i = 0; i < inputs; ++i) {
      files.query += decimal(i < 2 ? uniform(0, 300) : uniform(0, 100), "%.3f") + "\r\n";
    }
  }
  std::string rest;
  if (as_forms) {
    while (!bytes.done()) {
      // Read in its own statement so that the pick comes before the value; as two arguments of one
      // call their order would be unspecified. A lone last byte gets the value 0.
      const std::uint8_t pick = bytes.next();
      rest += query_form(pick, bytes.next(), nulls);
    }
  } else {
    rest = bytes.rest();
  }
  // Copies join with nothing between them, so the end of one can merge with the start of the next:
  // "1 2" twice reads "1 21 2".
  for (int r = 0; r < repeats; ++r) files.query += rest;

  switch (reads % 4) {
    case 0: break;
    case 1: files.read_sizes = {1}; break;
    case 2: files.read_sizes = {65535, 1, 7}; break;
    default:
      // Sizes start at 1, since a size of 0 would make MemoryFileSystem::read report the end of
      // the file.
      for (int i = 0; i < 16; ++i) files.read_sizes.push_back(1 + random() % 70000);
      break;
  }
  return files;
}

std::vector<std::uint8_t> random_install_bytes(std::uint32_t seed) {
  std::mt19937 random(seed);
  // Eleven header bytes and 0 to 399 pairs of pick and value, at most 809 bytes.
  std::vector<std::uint8_t> bytes(11 + 2 * (random() % 400));
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  // Mostly networks that do not overflow, short runs of plain vectors, some
  // long enough to cross a block, and forms rather than bytes.
  if (random() % 4 != 0) bytes[5] &= 0x3F;
  bytes[8] = random() % 4 == 0 ? static_cast<std::uint8_t>(random() % 8) : 0;
  bytes[10] = random() % 16 == 0 ? 1 : 0;
  // Mostly numbers, as a query file mostly holds, often the other forms
  // that leave the run going, and now and then one that ends it.
  constexpr std::uint8_t kGoingOn[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                       12, 13, 19, 21, 22, 23, 25, 26, 27, 28, 29};
  constexpr std::uint8_t kEnding[] = {14, 15, 16, 17, 18, 20, 24, 30};
  for (std::size_t i = 11; i + 1 < bytes.size(); i += 2) {
    // Of 600 draws, 330 give a plain number, 268 a form that goes on and 2 one that ends the run.
    // An average input of about 200 pairs thus holds fewer than one ending form.
    const unsigned kind = random() % 600;
    bytes[i] = kind < 330   ? 39
               : kind < 598 ? kGoingOn[random() % std::size(kGoingOn)]
                            : kEnding[random() % std::size(kEnding)];
  }
  return bytes;
}

InstallFiles shipped_install() {
  const auto shipped = [](const char* name) {
    std::ifstream file(std::string(PAVRESP_DIST_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  // The order must match the members of InstallFiles: weights, runs, query, read sizes.
  return {shipped("TRAINING.WEIGHTS"), shipped("runs.info"), "", {}};
}

// Binary mode keeps CR and LF as generated. The read sizes have no file here, so a caller wanting
// them must pass them on itself.
void write_install(const InstallFiles& files, const std::string& folder) {
  for (const auto& [name, content] :
       {std::pair{"TRAINING.WEIGHTS", &files.weights}, std::pair{"runs.info", &files.runs},
        std::pair{"query.info", &files.query}}) {
    std::ofstream(folder + "/" + name, std::ios::binary) << *content;
  }
}

}  // namespace pavnet::testing
