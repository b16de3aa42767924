#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "io/file_system.hpp"

namespace pavnet {

inline constexpr int kMaxNameLength = 259;
// Input is read in blocks of this size and scanned in memory.
inline constexpr std::size_t kInputBlockSize = 64 * 1024;
// Result records reach the file in blocks of exactly this size.
inline constexpr std::size_t kOutputBufferSize = 1024;

// One open text file of the engine, bound to a unit number.
struct TextUnit {
  std::int32_t unit_number = 0;
  char name[kMaxNameLength + 1] = {};
  int name_length = 0;
  bool connected = false;
  FileKind kind = FileKind::kRegular;
  FileHandle handle;
  Access access = Access::kReadWrite;

  // Input side: bytes [read_position, read_end) of input_block are unread;
  // end_of_file_seen once a read has found no more.
  std::size_t read_position = 0;
  std::size_t read_end = 0;
  bool end_of_file_seen = false;
  bool any_byte_read = false;
  bool last_byte_was_lf = false;
  bool final_lf_supplied = false;

  // Output side.
  std::size_t output_fill = 0;
  bool writing = false;

  unsigned char output_buffer[kOutputBufferSize] = {};
  unsigned char input_block[kInputBlockSize] = {};

  std::string_view name_view() const { return {name, static_cast<std::size_t>(name_length)}; }
};

inline constexpr std::int32_t kWeightsUnit = 2;
inline constexpr std::int32_t kRunsUnit = 3;
inline constexpr std::int32_t kQueryUnit = 4;
inline constexpr std::int32_t kResultsUnit = 5;
inline constexpr int kUnitCount = 4;

// Connects the unit to an existing file, for reading and writing, else
// reading only, else writing only. Ends the engine with the open report when
// all three are refused. A pipe is opened at one end only, the one the unit
// uses (writing for the results unit, reading for the others): at both ends
// the engine would be its own writer and never see the end of its input, or
// its own reader and lose its results when it closes.
TextUnit& open_existing(std::int32_t unit_number, const char* name, std::int32_t name_length);

// Ends the engine with the open report on the written unit when it is the
// same file as the read one, before anything is cut or written.
void refuse_same_file(const TextUnit& written, const TextUnit& read);

// Takes the lock on the results unit that keeps a second run in the same
// folder from cutting and writing it at once; that run ends with the open
// report before anything is cut. A pipe or a device has nothing to keep,
// and a file system without locks leaves the file unlocked.
void lock_for_writing(const TextUnit& unit);

// Units in the order they were connected; close-down walks them in this order.
TextUnit& unit_slot(int index);

// The next byte of the unit's input. A last record without LF gets one; past
// that, the end-of-file report.
unsigned char next_byte_slow(TextUnit& unit);

inline unsigned char next_byte(TextUnit& unit) {
  if (unit.read_position < unit.read_end) return unit.input_block[unit.read_position++];
  return next_byte_slow(unit);
}

// Gives back the byte that next_byte just returned.
inline void unread_byte(TextUnit& unit) { --unit.read_position; }

// Disconnects every unit without touching its file, for a new run in the same
// process.
void forget_units();

}  // namespace pavnet
