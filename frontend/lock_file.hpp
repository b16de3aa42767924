#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// The operating system's side of the folder lock, without Qt: a file opened
// to hold an exclusive lock that other processes see and that the lock's
// holder can give up by closing the file. The lock is advisory: it never
// stops anyone, the engine included, from reading or writing the file.
namespace pavresp::lock_file {

// An open file, meaningful only to the system that opened it; -1 is none.
struct Handle {
  std::intptr_t token = -1;
};

struct Opened {
  Handle handle;
  std::string failure;  // the system's reason; empty when the file is open
};

// Opens the file, creating it if it is missing but never emptying it, with
// whatever access the user has to it. Never waits: anything but a regular
// file is refused.
Opened open(const std::filesystem::path& path);

enum class Attempt : std::uint8_t { kHeld, kHeldElsewhere, kFailed };

struct LockResult {
  Attempt attempt = Attempt::kFailed;
  std::string failure;  // the system's reason when the attempt failed
};

// Takes the exclusive lock without waiting. Held elsewhere means by another
// open of the file: another process, or another open in this one.
LockResult try_lock(Handle handle);

// Whether the path still names this open file: it may have been replaced
// since it was opened, and then the lock that counts is on its successor.
bool names(Handle handle, const std::filesystem::path& path);

// With the lock held: makes the file hold exactly these bytes, or, when that
// fails, leaves it as it was. The bytes go to a new file beside it, locked
// before it takes the file's name, so the lock is never off; `handle`
// becomes the new file's. A file the user may not write is refused; where
// the folder takes no new file, or the file may not be replaced (another
// user's in a shared folder), or the system replaces no open file
// (Windows), it is rewritten in place. Returns the system's reason when it
// fails, else nothing.
std::string replace(Handle& handle, const std::filesystem::path& path, std::string_view bytes);

// Closes the file, which gives up its lock.
void close(Handle handle);

}  // namespace pavresp::lock_file
