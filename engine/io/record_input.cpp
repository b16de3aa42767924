#include "io/record_input.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "io/error_report.hpp"
#include "io/number_text.hpp"

namespace pavnet {
namespace {

enum class Separator : std::uint8_t { kComma, kBlank, kSlash };
enum class Form : std::uint8_t { kPlain, kParenthesised, kQuoted };

[[noreturn]] void fail(const TextUnit& unit, const ErrorEntry& error) {
  report_run_time_error(error, ErrorContext::ErrRead, unit.name_view());
}

// A value's text. Its 520th character is refused at once, so that an endless
// value (a device that never ends a line) ends the run instead of being read
// for ever.
struct ValueText {
  char text[kMaxValueText];
  std::size_t length;
  Form form;
  const TextUnit* unit;
  const ErrorEntry* too_long;  // the refusal for the destination being read

  std::string_view view() const { return {text, length}; }
  bool is_null() const { return length == 0; }
  void clear() { length = 0; }
  void append(char c) {
    if (length == kMaxValueText) fail(*unit, *too_long);
    text[length++] = c;
  }
  void append(const unsigned char* bytes, std::size_t count) {
    if (count > kMaxValueText - length) fail(*unit, *too_long);
    std::memcpy(text + length, bytes, count);
    length += count;
  }
};

// The state of one call; nothing of it outlives the call.
struct ReadState {
  explicit ReadState(TextUnit& text_unit) : unit(text_unit) { value.unit = &text_unit; }

  TextUnit& unit;
  Separator last_separator = Separator::kComma;
  int repeat_count = 0;
  bool ended_by_record_end = false;
  ValueText value;  // set up by each value read; left uninitialised for speed
};

void skip_through_lf(TextUnit& unit) {
  while (next_byte(unit) != '\n') {
  }
}

// The rest of a quoted value: runs to the closing mark, a doubled mark
// standing for one.
void read_quoted(ReadState& state, unsigned char mark) {
  ValueText& value = state.value;
  for (;;) {
    unsigned char c = next_byte(state.unit);
    if (c == '\r' || c == '\n') {
      if (c == '\r') skip_through_lf(state.unit);
      if (value.length > 0) state.ended_by_record_end = true;
      value.append(' ');
      continue;
    }
    if (c == mark) {
      // The byte after a closing mark always exists: the file's last record
      // ends in an LF, real or supplied.
      if (next_byte(state.unit) == mark) {
        value.append(static_cast<char>(mark));
        continue;
      }
      unread_byte(state.unit);
      state.last_separator = Separator::kBlank;
      return;
    }
    value.append(static_cast<char>(c));
  }
}

void start_repeat(ReadState& state) {
  if (state.repeat_count > 0) fail(state.unit, errors::kSecondFactor);
  std::int32_t factor = 0;
  if (const ErrorEntry* fault = convert_integer(state.value.view(), factor))
    fail(state.unit, *fault);
  if (factor < 1) fail(state.unit, errors::kFactorBelowOne);
  state.repeat_count = factor - 1;
  state.value.clear();
}

// Bytes that, outside quotes, are simply part of the value text.
constexpr std::array<bool, 256> kOrdinary = [] {
  std::array<bool, 256> ordinary{};
  ordinary.fill(true);
  for (unsigned char c : std::string_view("\r\n \t,/()'\"*")) ordinary[c] = false;
  return ordinary;
}();

// Appends the ordinary bytes that follow in the unit's block, in one go.
void take_ordinary_run(TextUnit& unit, ValueText& value) {
  const unsigned char* const start = unit.input_block + unit.read_position;
  const unsigned char* const end = unit.input_block + unit.read_end;
  const unsigned char* next = start;
  while (next < end && kOrdinary[*next]) ++next;
  value.append(start, static_cast<std::size_t>(next - start));
  unit.read_position += static_cast<std::size_t>(next - start);
}

// Takes bytes until one value is complete and sets the separator that ended it.
void read_one_value(ReadState& state) {
  ValueText& value = state.value;
  value.clear();
  value.form = Form::kPlain;
  state.ended_by_record_end = false;
  for (;;) {
    take_ordinary_run(state.unit, value);
    unsigned char c = next_byte(state.unit);
    if (kOrdinary[c]) {
      value.append(static_cast<char>(c));
      continue;
    }
    if (c == '\r' || c == '\n') {
      if (c == '\r') skip_through_lf(state.unit);
      if (value.length > 0) state.ended_by_record_end = true;
      c = ' ';
    }
    if (c == ' ' || c == '\t') {
      if ((value.is_null() && state.repeat_count == 0) || value.form == Form::kParenthesised) {
        continue;
      }
      state.last_separator = Separator::kBlank;
      return;
    }
    if (c == ',') {
      if (value.is_null() && state.last_separator == Separator::kBlank && state.repeat_count == 0) {
        state.last_separator = Separator::kComma;
        continue;
      }
      if (value.form == Form::kParenthesised) {
        value.append(',');
        continue;
      }
      state.last_separator = Separator::kComma;
      return;
    }
    if (value.form == Form::kParenthesised) {
      if (c == ')') {
        state.last_separator = Separator::kBlank;
        return;
      }
      value.append(static_cast<char>(c));
      continue;
    }
    switch (c) {
      case '/': state.last_separator = Separator::kSlash; return;
      case '(':
        if (!value.is_null()) break;
        value.form = Form::kParenthesised;
        continue;
      case '\'':
      case '"':
        if (!value.is_null()) break;
        value.form = Form::kQuoted;
        read_quoted(state, c);
        return;
      case '*': start_repeat(state); continue;
      default: break;
    }
    value.append(static_cast<char>(c));
  }
}

void store(const ReadState& state, const Destination& destination) {
  const ValueText& value = state.value;
  if (value.is_null()) return;
  if (value.form != Form::kPlain) fail(state.unit, errors::kNotPlain);
  const ErrorEntry* fault =
      destination.kind == Destination::Kind::kInteger
          ? convert_integer(value.view(), *static_cast<std::int32_t*>(destination.target))
          : convert_real(value.view(), *static_cast<float*>(destination.target));
  if (fault != nullptr) fail(state.unit, *fault);
}

// Bytes that have no meaning of their own to the reader and can make up a
// plain number.
constexpr std::array<bool, 256> kNumberBytes = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : std::string_view("0123456789.+-eEdD")) table[c] = true;
  return table;
}();

// Almost every record of the engine's files is one plain number alone on its
// line. When such a record lies whole in the block, it is read here in one
// scan, with the outcome the general path gives it: the value ends at the
// record end, so nothing more is passed over.
struct LoneRead {
  bool lone;                // false: the record is not of this kind, nothing taken
  const ErrorEntry* fault;  // the conversion's fault, else null: read
};

LoneRead read_lone_value(TextUnit& unit, const Destination& destination) {
  const unsigned char* bytes = unit.input_block;
  const std::size_t start = unit.read_position;
  const std::size_t end = unit.read_end;
  std::size_t at = start;
  if (destination.kind == Destination::Kind::kReal) {
    // Nearly always plain decimals: converted in the same scan.
    float value;
    at += scan_plain_real(bytes + start, end - start, value);
    if (at != start && at < end) {
      if (bytes[at] == '\n') {
        *static_cast<float*>(destination.target) = value;
        unit.read_position = at + 1;
        return {true, nullptr};
      }
      if (bytes[at] == '\r' && at + 1 < end && bytes[at + 1] == '\n') {
        *static_cast<float*>(destination.target) = value;
        unit.read_position = at + 2;
        return {true, nullptr};
      }
    }
    at = start;
  }
  while (at < end && kNumberBytes[bytes[at]]) ++at;
  const std::size_t length = at - start;
  if (length == 0 || length > kMaxValueText || at == end) return {false, nullptr};
  std::size_t next = at + 1;
  if (bytes[at] == '\r') {
    if (next == end || bytes[next] != '\n') return {false, nullptr};
    ++next;
  } else if (bytes[at] != '\n') {
    return {false, nullptr};
  }
  const std::string_view text(reinterpret_cast<const char*>(bytes + start), length);
  const ErrorEntry* fault =
      destination.kind == Destination::Kind::kInteger
          ? convert_integer(text, *static_cast<std::int32_t*>(destination.target))
          : convert_real(text, *static_cast<float*>(destination.target));
  if (fault == nullptr) unit.read_position = next;
  return {true, fault};
}

}  // namespace

bool read_lone_real_in_block(TextUnit& unit, float& value) {
  const LoneRead read = read_lone_value(unit, value);
  return read.lone && read.fault == nullptr;
}

void read_values(TextUnit& unit, std::span<const Destination> destinations) {
  if (destinations.size() == 1) {
    const LoneRead read = read_lone_value(unit, destinations[0]);
    if (read.fault != nullptr) fail(unit, *read.fault);
    if (read.lone) return;
  }
  ReadState state(unit);
  for (const Destination& destination : destinations) {
    if (state.repeat_count > 0) {
      --state.repeat_count;
    } else {
      // A slash leaves this destination and all later ones as they were.
      if (state.last_separator == Separator::kSlash) break;
      state.value.too_long = destination.kind == Destination::Kind::kInteger ? &errors::kLongInteger
                                                                             : &errors::kLongReal;
      read_one_value(state);
    }
    store(state, destination);
  }
  if (!state.ended_by_record_end) skip_through_lf(unit);
}

}  // namespace pavnet
