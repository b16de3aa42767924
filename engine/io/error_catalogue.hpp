#pragma once

#include <string_view>

namespace pavnet {

// One condition the engine reports: its number, fixed per condition, and the
// message that goes with it.
struct ErrorEntry {
  int number;
  std::string_view message;
};

// Every error the engine reports. The context (and so the letter) comes from
// where it is raised; a number may recur under another context.
namespace errors {

// Reading a value.
inline constexpr ErrorEntry kIntegerOutOfRange{6100, "integer out of range"};
inline constexpr ErrorEntry kBadCharacter{6101, "character not allowed in an integer"};
inline constexpr ErrorEntry kTooLargeFor8{6102, "real too large for 8 bytes"};
inline constexpr ErrorEntry kNotAReal{6103, "not a real number"};
inline constexpr ErrorEntry kTooLargeFor4{6104, "real too large for 4 bytes"};
inline constexpr ErrorEntry kSecondNumberSign{6302, "second number sign in a radix integer"};
inline constexpr ErrorEntry kBadRadix{6303, "radix outside 2 to 36"};
inline constexpr ErrorEntry kFactorBelowOne{6502, "repeat factor below 1"};
inline constexpr ErrorEntry kSecondFactor{6503, "second repeat factor for one value"};
inline constexpr ErrorEntry kNotPlain{6504, "quoted or parenthesised value for a number"};
// A value text past 519 characters, refused as malformed for its destination.
inline constexpr ErrorEntry kLongInteger{6101, "value longer than 519 characters"};
inline constexpr ErrorEntry kLongReal{6103, "value longer than 519 characters"};

// Reading a file.
inline constexpr ErrorEntry kReadFailed{6500, "the system reported a read failure"};
inline constexpr ErrorEntry kEndOfFile{6501, "end of file encountered"};

// Opening a file.
inline constexpr ErrorEntry kInvalidName{6412, "invalid file name"};
inline constexpr ErrorEntry kOpenFailed{6413, "the system could not open the file"};
inline constexpr ErrorEntry kAccessDenied{6414, "access denied"};
inline constexpr ErrorEntry kNoReader{6415, "no process is reading the pipe"};
inline constexpr ErrorEntry kFileNotFound{6416, "file not found"};
inline constexpr ErrorEntry kTooManyOpen{6417, "too many open files"};
// The results file reaches an input file; the message goes on with its name.
inline constexpr ErrorEntry kSameFile{6418, "the same file as "};
// Another process, such as a second run in the same folder, holds the lock
// on the results file.
inline constexpr ErrorEntry kLocked{6419, "the file is locked by another process"};
// A socket stands where a file is expected.
inline constexpr ErrorEntry kSocket{6413, "a socket, not a file"};

// Writing, cutting or closing the results file.
inline constexpr ErrorEntry kWriteRefused{6421, "write refused"};
inline constexpr ErrorEntry kDiskFull{6422, "disk full"};
inline constexpr ErrorEntry kWriteFailed{6423, "the system reported a write failure"};

// A termination request; the message goes on with its name.
inline constexpr ErrorEntry kTerminated{6600, "terminated by "};

// Arithmetic.
inline constexpr ErrorEntry kInvalidOperation{6101, "floating-point error: invalid"};
inline constexpr ErrorEntry kDivideByZero{6103, "floating-point error: divide by zero"};
inline constexpr ErrorEntry kOverflow{6104, "floating-point error: overflow"};
inline constexpr ErrorEntry kExpOverflow{6203, "exp: OVERFLOW error"};

// Every report in the context of a read.
inline constexpr ErrorEntry kReadErrors[] = {
    kIntegerOutOfRange, kBadCharacter, kTooLargeFor8,   kNotAReal,     kTooLargeFor4,
    kSecondNumberSign,  kBadRadix,     kFactorBelowOne, kSecondFactor, kNotPlain,
    kLongInteger,       kLongReal,     kReadFailed,     kEndOfFile};

}  // namespace errors
}  // namespace pavnet
