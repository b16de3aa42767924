/*
 * Turns CSV text into samples ordered by case number, and throws at the first bad line instead of
 * skipping it. parse_samples walks the text line by line: the first line that is not blank must be
 * the header, which fixes the column count, and later ones are cut by split_fields, converted and
 * checked. Error messages gain context on the way out, as parse_samples puts the line number in
 * front and read_samples the path.
 */
#include "samples.hpp"

#include "net_files.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace pavtrain {
namespace {

// The order fixes the indices used for the rows: field 0 is the case, 1 to 6 the inputs, 7 to 9
// the responses.
constexpr std::array<std::string_view, 10> kColumns = {
    "case", "x", "y", "k", "t", "ltex", "ltey", "sigma_x", "sigma_y", "deflection"};

// The views point into the caller's text, which must outlive them. Quotes have no special meaning,
// and a trailing comma yields an empty last field: "1, 2," gives "1", "2" and "".
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = line.find(',', start);
    std::string_view field = line.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    fields.push_back(field);
    if (comma == std::string_view::npos) return fields;
    start = comma + 1;
  }
}

}  // namespace

std::vector<Sample> parse_samples(std::string_view csv) {
  std::vector<Sample> samples;
  std::unordered_map<long, long> line_of;  // each case's line, for a repeated case
  std::size_t pos = 0;
  long line_number = 0;
  bool header_seen = false;
  std::size_t columns = 0;
  while (pos < csv.size()) {
    std::size_t end = csv.find('\n', pos);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = csv.size();
    std::string_view line = csv.substr(pos, end - pos);
    // Without a line end this lands beyond csv.size(), which ends the loop.
    pos = end + 1;
    ++line_number;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    // What the slab model leaves while it writes, or on a full disk: a
    // number cut short still reads as a number.
    if (!ended && line.find_first_not_of(" \r") != std::string_view::npos)
      throw std::invalid_argument(where + "cut off (no line end): '" + std::string(line) + "'");
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are skipped after being counted, so reported numbers still match the file.
    if (line.find_first_not_of(' ') == std::string_view::npos) continue;
    const std::vector<std::string_view> fields = split_fields(line);
    if (fields.size() < kColumns.size())
      throw std::invalid_argument(where + "expected at least 10 columns");
    // Applies to the ignored columns too: under a 12-column header, a row of 11 is refused even
    // though its first 10 are present.
    if (header_seen && fields.size() != columns)
      throw std::invalid_argument(where + "incomplete: " + std::to_string(fields.size()) +
                                  " columns, the header has " + std::to_string(columns));
    if (!header_seen) {
      for (std::size_t i = 0; i < kColumns.size(); ++i)
        if (fields[i] != kColumns[i])
          throw std::invalid_argument(where + "header column " + std::to_string(i + 1) +
                                      " should be " + std::string(kColumns[i]));
      header_seen = true;
      columns = fields.size();
      continue;
    }
    try {
      Sample s;
      const double id = parse_decimal(fields[0]);
      if (id != std::floor(id)) throw std::invalid_argument("case is not a whole number");
      // Whole numbers beyond 2^53 are no longer told apart.
      if (std::fabs(id) > 0x1p53) throw std::invalid_argument("case number too large");
      s.case_id = static_cast<long>(id);
      if (const auto [first, fresh] = line_of.emplace(s.case_id, line_number); !fresh)
        throw std::invalid_argument("case " + std::to_string(s.case_id) +
                                    " appears twice (first on line " +
                                    std::to_string(first->second) + ")");
      for (int i = 0; i < kInputCount; ++i) s.input[i] = parse_real(fields[1 + i]);
      for (int i = 0; i < kOutputCount; ++i) {
        // The double is what the sample keeps; the float reading below serves only the size check.
        s.response[i] = parse_decimal(fields[1 + kInputCount + i]);
        // Written as a negation so that a NaN would be refused as well.
        if (!(s.response[i] > 0)) throw std::invalid_argument("response is not positive");
        // The engine's outputs are 4-byte reals; a response too small for
        // one would weigh its residual beyond any other.
        if (parse_real(fields[1 + kInputCount + i]) < FLT_MIN)
          throw std::invalid_argument("response too small for a 4-byte real");
      }
      samples.push_back(s);
    } catch (const std::invalid_argument& e) {
      throw std::invalid_argument(where + e.what());
    }
  }
  // Reached for empty or blank text; a header without rows returns an empty vector instead.
  if (!header_seen) throw std::invalid_argument("no header line");
  // Case numbers are unique by now, so the unstable sort still gives one definite order.
  std::sort(samples.begin(), samples.end(),
            [](const Sample& a, const Sample& b) { return a.case_id < b.case_id; });
  return samples;
}

std::vector<Sample> read_samples(const std::filesystem::path& path) {
  try {
    // Samples hold numbers only, so no view into the file's text survives this statement.
    return parse_samples(read_file(path));
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(path.string() + ": " + e.what());
  }
}

}  // namespace pavtrain
