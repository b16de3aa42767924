/*
 * Keeps files as strings in a map and serves engine calls from them. An open gives out a token
 * with its own position, and later calls go from token to name to content, so handles on one name
 * share its bytes but not their place. Closing or ending the process drops tokens and leaves the
 * contents for inspection.
 */
#include "support/memory_file_system.hpp"

#include <algorithm>
#include <cstring>

#include "support/test_file_system.hpp"

namespace pavnet::testing {

FileKind MemoryFileSystem::kind(const char* name) {
  return files.contains(name) ? FileKind::kRegular : FileKind::kOther;
}

// Creates nothing and ignores the access, so files to be written must already be in the map.
OpenResult MemoryFileSystem::open(const char* name, Access) {
  if (!files.contains(name)) return {Outcome::kMissing, {}};
  const std::int64_t token = next_token_++;
  open_[token] = {name, 0};
  return {Outcome::kDone, {token}};
}

CallResult MemoryFileSystem::read(FileHandle handle, void* bytes, std::size_t count) {
  OpenFile& file = open_.at(handle.token);
  const std::string& content = files.at(file.name);
  // One counter serves all files: with sizes 65535, 1 and 7, the fourth read on any handle gets
  // 65535 again.
  if (!read_sizes.empty()) count = std::min(count, read_sizes[next_read_++ % read_sizes.size()]);
  // The inner min stops the subtraction from wrapping when a truncate has left the position past
  // the end.
  const std::size_t taken =
      std::min(count, content.size() - std::min(content.size(), file.position));
  std::memcpy(bytes, content.data() + file.position, taken);
  file.position += taken;
  // This read still reports 0; the next one finds the new text. Erasing the entry makes the growth
  // happen once.
  if (taken == 0 && appended_at_end.contains(file.name)) {
    files.at(file.name) += appended_at_end.at(file.name);
    appended_at_end.erase(file.name);
  }
  return {Outcome::kDone, static_cast<std::int64_t>(taken)};
}

CallResult MemoryFileSystem::write(FileHandle handle, const void* bytes, std::size_t count) {
  OpenFile& file = open_.at(handle.token);
  std::string& content = files.at(file.name);
  // Grows but never shrinks: 4 bytes at position 8 of a 10-byte file make it 12.
  if (content.size() < file.position + count) content.resize(file.position + count);
  std::memcpy(content.data() + file.position, bytes, count);
  file.position += count;
  return {Outcome::kDone, static_cast<std::int64_t>(count)};
}

Outcome MemoryFileSystem::truncate(FileHandle handle, std::int64_t length) {
  files.at(open_.at(handle.token).name).resize(static_cast<std::size_t>(length));
  return Outcome::kDone;
}

CallResult MemoryFileSystem::size(FileHandle handle) {
  return {Outcome::kDone, static_cast<std::int64_t>(files.at(open_.at(handle.token).name).size())};
}

CallResult MemoryFileSystem::same_file(FileHandle first, FileHandle second) {
  return {Outcome::kDone, open_.at(first.token).name == open_.at(second.token).name ? 1 : 0};
}

Outcome MemoryFileSystem::lock(FileHandle) { return Outcome::kDone; }

Outcome MemoryFileSystem::close(FileHandle handle) {
  open_.erase(handle.token);
  return Outcome::kDone;
}

void MemoryFileSystem::console_write(ConsoleStream stream, const void* bytes, std::size_t count) {
  (stream == ConsoleStream::kOutput ? out : err).append(static_cast<const char*>(bytes), count);
}

void MemoryFileSystem::end_process(int status) {
  open_.clear();
  throw EngineEnded{status};
}

}  // namespace pavnet::testing
