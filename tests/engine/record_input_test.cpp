/*
 * Feeds short texts to the record reader through a real file and compares what each read stores,
 * or the number of the report that stops it, with expected strings. Every destination is loaded
 * with a marker value first, so a null value in the input, which must leave its destination alone,
 * can be told from a value read. Two tables drive number syntax and record structure through one
 * parameterised test. Single tests take on the length limit, block borders and failing reads, and
 * check that the shorter way for plain decimals gives the same bits as convert_real. A report ends
 * its sequence of reads, so it can only be the last result of a case.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "app/start_up.hpp"
#include "io/number_text.hpp"
#include "io/record_input.hpp"
#include "io/record_output.hpp"
#include "support/test_file_system.hpp"

namespace pavnet {
namespace {

using testing::EngineEnded;
using testing::TempFolder;
using testing::TestFileSystem;

// Loaded into real destinations before a read. An input that really gives -7.25 would be shown as
// "old", so table cases must not use that value.
constexpr float kOldReal = -7.25f;
// The same marker for integer destinations; no table case may read -77.
constexpr std::int32_t kOldInteger = -77;

// One read_values call: destination kinds ('r' real, 'i' integer) and what
// they hold afterwards ("old" for untouched), or the report's number.
struct Call {
  // At most eight letters, because read_once keeps its destinations in arrays of eight.
  std::string kinds;
  // Values are joined by single blanks: "1,,3" read with kinds "rrr" is expected as "1 old 3".
  // Tests that build their own expected list leave this empty, since read_all looks only at the
  // kinds.
  std::string expected;
};

// One file and the reads made from it in order. If a call is expected to give a report, it must be
// the last one: read_all stops there, and a longer expected list would not match.
struct ReadCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores.
  const char* name;
  // A text with a NUL inside needs the length given to std::string, as in integer_ends_at_nul;
  // otherwise it would be cut at the NUL.
  std::string bytes;
  std::vector<Call> calls;
};

// Nine significant digits tell any two 4-byte reals apart, so equal texts mean equal values. This
// is why 1.5-3 is expected as 0.00150000001, and why a minus zero shows as "-0" and not as "0".
std::string show_real(float value) {
  if (std::bit_cast<std::uint32_t>(value) == std::bit_cast<std::uint32_t>(kOldReal)) return "old";
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string show_integer(std::int32_t value) {
  return value == kOldInteger ? "old" : std::to_string(value);
}

// The error letter and number of a report on standard error.
std::string report_number(const std::string& err) {
  // The five characters after this lead are the letter and four digits, such as F6103. Any other
  // text is given back whole, so that a failed comparison shows what was really written.
  const std::string lead = "\r\nrun-time error ";
  if (err.compare(0, lead.size(), lead) != 0) return "no report: " + err;
  return err.substr(lead.size(), 5);
}

// The session is built on system_, so system_ must stay declared before it: members are built in
// order of declaration and destroyed in reverse.
class RecordReader : public ::testing::Test {
 protected:
  // Performs the calls in order; stops at the first report and gives its
  // number in place of the values.
  std::vector<std::string> read_all(const std::string& bytes, const std::vector<Call>& calls) {
    // A test may call read_all several times. The engine starts afresh each time, and the error
    // text is emptied because report_number looks for a report only at its very start.
    reset_engine();
    system_.err.clear();
    folder_.write("input", bytes);
    // Held in a variable because the unit is opened with a bare pointer and length; the bytes stay
    // valid until the unit has been closed.
    const std::string name = input_path();
    TextUnit& unit = open_existing(3, name.data(), static_cast<std::int32_t>(name.size()));
    std::vector<std::string> results;
    // The engine's end reaches the test as an exception. Values of earlier calls are kept: the
    // file "7" read twice gives "7" and then F6501.
    try {
      for (const Call& call : calls) results.push_back(read_once(unit, call.kinds));
      // Reached only when no call ended in a report.
      close_unit(unit);
    } catch (const EngineEnded& ended) {
      EXPECT_EQ(ended.status, 1);
      results.push_back(report_number(system_.err));
    }
    return results;
  }

  std::string input_path() const { return (folder_.path() / "input").string(); }

  TestFileSystem system_;
  testing::EngineSession session_{system_};

 private:
  static std::string read_once(TextUnit& unit, const std::string& kinds) {
    // Destinations refer to these elements, which is how the values are found here after the read.
    // Growing the vector moves the destinations but not the elements.
    float reals[8];
    std::int32_t integers[8];
    std::vector<Destination> destinations;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      reals[i] = kOldReal;
      integers[i] = kOldInteger;
      if (kinds[i] == 'r') {
        destinations.emplace_back(reals[i]);
      } else {
        destinations.emplace_back(integers[i]);
      }
    }
    // If this ends in a report, nothing of the call is shown, not even the values already stored:
    // "1 2" read into three reals gives F6501 alone.
    read_values(unit, destinations);
    std::string shown;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
      if (i > 0) shown += ' ';
      shown += kinds[i] == 'r' ? show_real(reals[i]) : show_integer(integers[i]);
    }
    return shown;
  }

  TempFolder folder_;
};

// RecordReader is a plain fixture so that TEST_F can use it too; the second base adds only
// GetParam.
class ReaderCases : public RecordReader, public ::testing::WithParamInterface<ReadCase> {};

// Comparing whole lists also catches a report that comes too early or fails to come.
TEST_P(ReaderCases, GiveTheValuesOrTheReport) {
  const ReadCase& c = GetParam();
  std::vector<std::string> expected;
  for (const Call& call : c.calls) expected.push_back(call.expected);
  const std::vector<std::string> results = read_all(c.bytes, c.calls);
  EXPECT_EQ(results, expected);
}

// The numbers of one value text read into one destination.
INSTANTIATE_TEST_SUITE_P(
    NumberSyntax, ReaderCases,
    ::testing::Values(
        ReadCase{"integer_plain", "007\n", {{"i", "7"}}},
        ReadCase{"integer_signs", "+5\n-0\n", {{"i", "5"}, {"i", "0"}}},
        ReadCase{"integer_sign_alone_is_zero", "-\n+\n", {{"i", "0"}, {"i", "0"}}},
        ReadCase{"integer_lowest", "-2147483648\n", {{"i", "-2147483648"}}},
        ReadCase{"integer_highest", "2147483647\n", {{"i", "2147483647"}}},
        ReadCase{"integer_just_over", "2147483648\n", {{"i", "F6100"}}},
        ReadCase{"integer_lowest_written_otherwise", "-02147483648\n", {{"i", "F6100"}}},
        ReadCase{"integer_far_over", "99999999999999999999999\n", {{"i", "F6100"}}},
        ReadCase{"integer_with_point", "3.0\n", {{"i", "F6101"}}},
        ReadCase{"integer_with_exponent", "1e3\n", {{"i", "F6101"}}},
        ReadCase{"integer_second_sign", "+-3\n", {{"i", "F6101"}}},
        ReadCase{"integer_high_byte", "1\xe9\n", {{"i", "F6101"}}},
        ReadCase{"integer_bad_character_before_range", "99999999999x\n", {{"i", "F6101"}}},
        ReadCase{"integer_ends_at_nul", std::string("12\0zz\n", 6), {{"i", "12"}}},
        ReadCase{"integer_ends_at_1a", "-34\x1a.5\n", {{"i", "-34"}}},
        ReadCase{"radix_hex", "16#ff\n", {{"i", "255"}}},
        ReadCase{"radix_default_sixteen", "#1F\n0#10\n", {{"i", "31"}, {"i", "16"}}},
        ReadCase{"radix_pattern_wraps", "16#FFFFFFFF\n-16#1\n", {{"i", "-1"}, {"i", "-1"}}},
        ReadCase{"radix_binary_and_36", "2#101\n36#z\n", {{"i", "5"}, {"i", "35"}}},
        ReadCase{"radix_pattern_too_long", "16#100000000\n", {{"i", "F6100"}}},
        ReadCase{"radix_ten_keeps_signed_range", "10#2147483648\n", {{"i", "F6100"}}},
        ReadCase{"radix_outside", "37#1\n", {{"i", "F6303"}}},
        ReadCase{"radix_one", "1#0\n", {{"i", "F6303"}}},
        ReadCase{"radix_second_number_sign", "16#1#2\n", {{"i", "F6302"}}},
        ReadCase{"radix_digit_too_big", "8#8\n", {{"i", "F6101"}}},
        ReadCase{"real_forms",
                 "1d3\n1.5-3\n.5\n5.\n-.5\n+7\n2.5D-2\n1E+03\n",
                 {{"r", "1000"},
                  {"r", "0.00150000001"},
                  {"r", "0.5"},
                  {"r", "5"},
                  {"r", "-0.5"},
                  {"r", "7"},
                  {"r", "0.0250000004"},
                  {"r", "1000"}}},
        // Too many digits or too large an exponent for a direct conversion.
        ReadCase{"real_forms_long",
                 "123456789012345678901234567890.\n1.e30\n-.5e-30\n1.5D+30\n"
                 "0.000000000000000000000000000001\n9007199254740993\n",
                 {{"r", "1.23456789e+29"},
                  {"r", "1.00000002e+30"},
                  {"r", "-5.00000002e-31"},
                  {"r", "1.49999995e+30"},
                  {"r", "1e-30"},
                  {"r", "9.00719925e+15"}}},
        ReadCase{"real_negative_zero", "-0\n", {{"r", "-0"}}},
        ReadCase{"real_rounds_through_eight_bytes",
                 // Halfway between two 4-byte reals in decimal, but the 8-byte
                 // value lies just below the tie: rounds down.
                 "16777217.0000000000000000001\n",
                 {{"r", "16777216"}}},
        ReadCase{"real_too_small_is_zero", "1e-50\n1e-400\n", {{"r", "0"}, {"r", "0"}}},
        ReadCase{"real_subnormal", "1e-45\n", {{"r", "1.40129846e-45"}}},
        ReadCase{"real_largest", "3.4028234663852886e38\n", {{"r", "3.40282347e+38"}}},
        // Would round to the largest 4-byte real, but the 8-byte value lies above it.
        ReadCase{"real_just_above_largest", "3.4028235e38\n", {{"r", "F6104"}}},
        ReadCase{"real_too_large_for_4", "1e39\n", {{"r", "F6104"}}},
        ReadCase{"real_too_large_for_8", "1e400\n", {{"r", "F6102"}}},
        ReadCase{"real_huge_exponent", "1e99999999999999999999\n", {{"r", "F6102"}}},
        ReadCase{"real_exponent_missing", "1e\n", {{"r", "F6103"}}},
        ReadCase{"real_exponent_sign_only", "1e+\n", {{"r", "F6103"}}},
        ReadCase{"real_two_points", "1.2.3\n", {{"r", "F6103"}}},
        ReadCase{"real_sign_alone", "-\n", {{"r", "F6103"}}},
        ReadCase{"real_point_alone", ".\n", {{"r", "F6103"}}},
        ReadCase{"real_letters", "abc\n", {{"r", "F6103"}}},
        ReadCase{"real_hex_is_not_a_real", "0x10\n", {{"r", "F6103"}}},
        ReadCase{"real_infinity_is_not_a_real", "inf\n", {{"r", "F6103"}}},
        ReadCase{"real_with_nul", std::string("1\0\n", 3), {{"r", "F6103"}}},
        ReadCase{"real_with_1a", "1.5\x1a\n", {{"r", "F6103"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Separators, records, repeat counts, slashes, quotes and parentheses.
INSTANTIATE_TEST_SUITE_P(
    Records, ReaderCases,
    ::testing::Values(
        ReadCase{"blanks_around_value", "   12.5  \n7\n", {{"r", "12.5"}, {"r", "7"}}},
        ReadCase{"rest_of_record_discarded", "1 2 3\n4\n", {{"r", "1"}, {"r", "4"}}},
        ReadCase{"values_over_records", "1\n\n2 3\n", {{"rrr", "1 2 3"}}},
        ReadCase{"tab_is_a_blank", "1\t2\n", {{"rr", "1 2"}}},
        ReadCase{"two_commas_null", "1,,3\n", {{"rrr", "1 old 3"}}},
        ReadCase{"leading_comma_null", ",5\n", {{"rr", "old 5"}}},
        ReadCase{"blanks_around_comma", "1 , 2\n", {{"rr", "1 2"}}},
        ReadCase{"comma_at_record_end", "1,\n2\n", {{"rr", "1 2"}}},
        ReadCase{"commas_over_record_end", "1,\n,2\n", {{"rrr", "1 old 2"}}},
        ReadCase{"repeat_factor", "3*2.5\n", {{"rrr", "2.5 2.5 2.5"}}},
        ReadCase{"repeat_null", "2* \n", {{"rr", "old old"}}},
        ReadCase{"repeat_factor_one", "1* 4\n", {{"r", "4"}}},
        ReadCase{"repeat_dropped_at_call_end", "3*1\n9\n", {{"r", "1"}, {"r", "9"}}},
        ReadCase{"repeat_then_more", "2*1,5\n", {{"rrr", "1 1 5"}}},
        ReadCase{"repeat_into_integers", "2*-4\n", {{"ii", "-4 -4"}}},
        ReadCase{"repeat_factor_zero", "0*1\n", {{"r", "F6502"}}},
        ReadCase{"repeat_factor_empty", "*1\n", {{"r", "F6502"}}},
        ReadCase{"repeat_factor_not_integer", "x*1\n", {{"r", "F6101"}}},
        ReadCase{"repeat_second_factor", "2*3*1\n", {{"rr", "F6503"}}},
        ReadCase{"slash_stops", "4 / 9\n8\n", {{"rrr", "4 old old"}, {"r", "8"}}},
        ReadCase{"slash_first", "/\n", {{"rr", "old old"}}},
        ReadCase{"repeat_survives_slash", "2*6/\n", {{"rrr", "6 6 old"}}},
        ReadCase{"crlf_and_lf_alike", "1\r\n2\n3\r\n", {{"r", "1"}, {"r", "2"}, {"r", "3"}}},
        ReadCase{"lone_cr_loses_the_rest", "1\r2\n3\n", {{"r", "1"}, {"r", "3"}}},
        ReadCase{"cr_ends_data_mid_record", "1 \r 2\n3\n", {{"rr", "1 3"}}},
        ReadCase{"last_record_without_lf", "7", {{"r", "7"}, {"r", "F6501"}}},
        ReadCase{"last_record_cr_without_lf", "7\r", {{"r", "7"}, {"r", "F6501"}}},
        ReadCase{"empty_file", "", {{"r", "F6501"}}},
        ReadCase{"only_blank_records", "\n \r\n\t\n", {{"r", "F6501"}}},
        ReadCase{"end_of_file_mid_call", "1 2\n", {{"rrr", "F6501"}}},
        ReadCase{"quoted_for_number", "'12'\n", {{"r", "F6504"}}},
        ReadCase{"double_quoted_for_integer", "\"1\"\n", {{"i", "F6504"}}},
        ReadCase{"parenthesised_for_number", "(1, 2)\n", {{"r", "F6504"}}},
        ReadCase{"empty_quotes_are_null", "'' 5\n", {{"rr", "old 5"}}},
        ReadCase{"doubled_mark_inside_quotes", "'it''s' 5\n", {{"rr", "F6504"}}},
        ReadCase{"parentheses_hold_blanks_and_commas", "() 3\n", {{"rr", "old 3"}}},
        ReadCase{"unclosed_quote", "'abc\n1\n", {{"r", "F6501"}}},
        ReadCase{"unclosed_parenthesis", "(1 2\n", {{"r", "F6501"}}},
        ReadCase{"mark_inside_value_is_a_character", "5'\n", {{"r", "F6103"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordReader, LongValueIsRefusedNotCut) {
  // Cut to 519 characters, this text would quietly read as 0 instead of 1.
  const std::string long_zeros = std::string(600, '0') + "1\n";
  EXPECT_EQ(read_all(long_zeros, {{"r", ""}}), std::vector<std::string>{"F6103"});
  EXPECT_NE(system_.err.find("longer than 519"), std::string::npos) << system_.err;
}

TEST_F(RecordReader, LongestKeptValueIsRead) {
  // 518 zeros and the 1 make 519 characters, the longest value accepted. The result 1 shows that
  // the last character is kept.
  const std::string zeros = std::string(518, '0') + "1\n";
  EXPECT_EQ(read_all(zeros, {{"i", ""}}), std::vector<std::string>{"1"});
}

// The 520th character ends the read with the refusal of the destination's
// kind, whatever the value turns out to be: an endless value never ends.
TEST_F(RecordReader, LongValueIsRefusedAtItsLongestForItsDestination) {
  // Each text would end differently if it were short or read to its end: the ones as out of range
  // (F6100), the closed quotes as F6504, the unclosed quote as F6501. The ones before "*2" would
  // be a repeat factor, yet the refusal is that of the real destination.
  const std::string long_ones = std::string(520, '1');
  EXPECT_EQ(read_all(long_ones + "\n", {{"i", ""}}), std::vector<std::string>{"F6101"});
  EXPECT_EQ(read_all(long_ones + "*2\n", {{"r", ""}}), std::vector<std::string>{"F6103"});
  const std::string long_quoted = "'" + std::string(600, 'x');
  EXPECT_EQ(read_all(long_quoted + "'\n", {{"i", ""}}), std::vector<std::string>{"F6101"});
  EXPECT_EQ(read_all(long_quoted, {{"r", ""}}), std::vector<std::string>{"F6103"});
}

TEST_F(RecordReader, ValuesSpanningBlocksAreRead) {
  // Enough records for values to cross input block boundaries; interrupted
  // reads are simply retried (Windows has no interrupted calls).
#ifndef _WIN32
  system_.faults.failing_kind = testing::CallKind::kRead;
  // The second read call is interrupted, so the retry happens in the middle of the data and must
  // neither lose nor repeat bytes.
  system_.faults.failing_call = 2;
  system_.faults.error = EINTR;
#endif
  std::string bytes;
  std::vector<Call> calls;
  std::vector<std::string> expected;
  // Records take five to nine bytes, 168890 in all, so block borders can fall at differing places
  // in a value. Each i + 0.5 is exact in a 4-byte real.
  for (int i = 0; i < 20000; ++i) {
    bytes += std::to_string(i) + ".5\r\n";
    calls.push_back({"r", ""});
    expected.push_back(show_real(static_cast<float>(i) + 0.5f));
  }
  EXPECT_EQ(read_all(bytes, calls), expected);
}

TEST_F(RecordReader, LineEndSplitAcrossBlocksEndsTheRecordOnce) {
  // The CR after 2 is the last byte of the first block, its LF the first
  // byte of the next.
  std::string bytes;
  std::vector<Call> calls;
  std::vector<std::string> expected;
  // Each pass adds two bytes, so an even block size leaves exactly two free for the 2 and its CR.
  // The assertion below fails if a changed block size breaks this.
  while (bytes.size() < kInputBlockSize - 2) {
    bytes += "1\n";
    calls.push_back({"r", ""});
    expected.push_back("1");
  }
  bytes += "2\r\n3\n";
  ASSERT_EQ(bytes[kInputBlockSize - 1], '\r');
  // Were the record holding 3 skipped, its read would meet the end of the file and give F6501.
  for (const char* value : {"2", "3"}) {
    calls.push_back({"r", ""});
    expected.push_back(value);
  }
  EXPECT_EQ(read_all(bytes, calls), expected);
}

TEST_F(RecordReader, PlainDecimalsReadAsTheFullConversionGivesThem) {
  // Lone records of plain decimals take a shorter way; every one must give
  // the bits that converting its text by the full rules gives, up to and
  // past the 15 digits the shorter way takes.
  std::mt19937 random(3);
  // The seed is fixed and the generator's sequence is standard, so a failure comes back on the
  // next run.
  std::string bytes;
  std::vector<Call> calls;
  std::vector<std::string> expected;
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 3 == 0 ? "-" : "";
    // One to 18 digits, to lie on both sides of the 15-digit limit.
    const int digits = 1 + static_cast<int>(random() % 18);
    // Gives -1 to digits. With three digits, 0 puts the point before the first, 2 before the last,
    // and 3 after them all, which the loop cannot reach and the line behind it adds.
    const int point = static_cast<int>(random() % (digits + 2)) - 1;  // -1: none
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      // The first digit is made zero more often, as leading zeros count as digits too.
      text += static_cast<char>('0' + (d == 0 && random() % 4 == 0 ? 0 : random() % 10));
    }
    if (point == digits) text += '.';
    float value = kOldReal;
    // convert_real gives null on success. It is called directly here, so it serves as the
    // reference for what the file read gives.
    ASSERT_EQ(convert_real(text, value), nullptr) << text;
    bytes += text + (random() % 2 ? "\r\n" : "\n");
    calls.push_back({"r", ""});
    expected.push_back(show_real(value));
  }
  EXPECT_EQ(read_all(bytes, calls), expected);
}

TEST(PlainDecimalScan, TakesWhatTheByteByByteRulesTakeWithTheFullConversionsBits) {
  // The scan reads most texts a word at a time: on random texts of digits,
  // points, signs and other bytes, in buffers short and long, it must take
  // exactly the digits and the one point that start the text, and give the
  // bits the full conversion gives them, or take nothing and leave the
  // result alone.
  std::mt19937 random(5);
  // Zeros and points are repeated to make leading zeros and second points frequent.
  const std::string alphabet = "0123456789000000000....-+eEd \r\n,/x";
  for (int i = 0; i < 400000; ++i) {
    std::string text;
    const int size = static_cast<int>(random() % 21);
    for (int k = 0; k < size; ++k) text += alphabet[random() % alphabet.size()];
    // Puts a minus in front of about a quarter of the texts; one that already starts with a minus
    // then has two, and nothing of it may be taken.
    if (random() % 2) text = (random() % 2 ? "-" : "") + text;
    // Counts the characters to be taken, a leading minus included. A plus is not part of a plain
    // decimal, so "+7" gives 0.
    std::size_t expected = text.empty() || text[0] != '-' ? 0 : 1;
    int digits = 0;
    bool point = false;
    for (; expected < text.size(); ++expected) {
      const char c = text[expected];
      if (c >= '0' && c <= '9') {
        ++digits;
      } else if (c == '.' && !point) {
        // A second point ends the text: of "1.2.3" the first three characters are taken.
        point = true;
      } else {
        break;
      }
    }
    // It is all or nothing: with 16 digits the scan takes none, not the first 15. From "-12.5e3"
    // it takes five characters and gives -12.5, leaving the exponent to be seen by the caller.
    if (digits == 0 || digits > 15) expected = 0;
    float value = kOldReal;
    const std::size_t taken =
        scan_plain_real(reinterpret_cast<const unsigned char*>(text.data()), text.size(), value);
    ASSERT_EQ(taken, expected) << text;
    // Keeps the marker when nothing is to be taken, so the last comparison also proves that the
    // scan left its result untouched.
    float full = kOldReal;
    if (expected > 0) {
      ASSERT_EQ(convert_real(text.substr(0, expected), full), nullptr) << text;
    }
    // Compared as bits because minus zero equals zero as a number, and "-0" must keep its sign.
    ASSERT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(full)) << text;
  }
}

TEST_F(RecordReader, ReportNamesTheFileAndEndsWithStatusOne) {
  // The status in the test's name is checked inside read_all, where the engine's end is caught.
  read_all("x\n", {{"r", ""}});
  EXPECT_EQ(system_.err,
            "\r\nrun-time error F6103: READ(" + input_path() + ")\r\n- not a real number\r\n");
}

TEST_F(RecordReader, FailingReadIsReported) {
  system_.faults.failing_kind = testing::CallKind::kRead;
  // The very first read fails. Unlike an interrupted call it is not retried, and it must not pass
  // for the end of the file, which would be F6501.
  system_.faults.failing_call = 1;
  system_.faults.error = EIO;
  EXPECT_EQ(read_all("1\n", {{"r", ""}}), std::vector<std::string>{"F6500"});
}

}  // namespace
}  // namespace pavnet
