#pragma once

#include <cstddef>
#include <cstdint>

namespace pavnet {

// How a file ended up being opened; open_existing tries the three in turn.
enum class Access : std::uint8_t { kReadWrite, kReadOnly, kWriteOnly };

// What became of one call, in the terms the engine reports in. The system
// layer classifies its own error codes; nothing above it sees them.
enum class Outcome : std::uint8_t {
  kDone,
  kMissing,        // the file, or a folder of its path, does not exist
  kAccessRefused,  // protection, or the file is held by another process
  kTooManyOpen,    // the process or the system has too many files open
  kInvalidName,    // the name cannot name a file
  kDiskFull,       // no space left, or the quota is used up
  kWriteRefused,   // the file takes no writes through this handle or now
  kNoReader,       // a pipe that nobody reads
  kLocked,         // another process holds a lock on the file
  kOther,          // any other failure (an I/O error, a file too large, ...)
};

// A connected file, meaningful only to the system that issued it.
struct FileHandle {
  std::int64_t token = -1;
};

enum class FileKind : std::uint8_t { kRegular, kPipe, kSocket, kFolder, kOther };

enum class ConsoleStream : std::uint8_t { kOutput, kError };

struct OpenResult {
  Outcome outcome = Outcome::kDone;
  FileHandle handle;
};

// A count of bytes, a length, or (for same_file) 1 for yes and 0 for no.
struct CallResult {
  Outcome outcome = Outcome::kDone;
  std::int64_t value = 0;
};

// The narrow door to the operating system. The engine reaches files and the
// console only through this, so that tests can put a faulty system in its
// place. A call is done once: an interrupted call is retried inside, and a
// read or write may still move fewer bytes than asked.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // What the name stands for now, without opening it; kOther when unknown.
  virtual FileKind kind(const char* name) = 0;
  // Opens an existing file without creating or truncating it, and without
  // waiting for a reader of a pipe opened for writing.
  virtual OpenResult open(const char* name, Access access) = 0;
  // 0 bytes read means the end of the file.
  virtual CallResult read(FileHandle handle, void* bytes, std::size_t count) = 0;
  virtual CallResult write(FileHandle handle, const void* bytes, std::size_t count) = 0;
  virtual Outcome truncate(FileHandle handle, std::int64_t length) = 0;
  virtual CallResult size(FileHandle handle) = 0;
  // Whether the two handles reach one and the same file, by whatever names.
  virtual CallResult same_file(FileHandle first, FileHandle second) = 0;
  // Takes an exclusive lock on the whole file without waiting for it, held
  // until the handle is closed; kLocked when another process holds one. The
  // lock keeps out other lockers only: reading and writing stay shared.
  virtual Outcome lock(FileHandle handle) = 0;
  virtual Outcome close(FileHandle handle) = 0;
  // Writes all of the text, or quietly as much as the console takes.
  virtual void console_write(ConsoleStream stream, const void* bytes, std::size_t count) = 0;
  [[noreturn]] virtual void end_process(int status) = 0;
};

// Makes the process safe to run in whatever its caller left it, before any
// open. On POSIX systems: descriptors 0, 1 and 2 open (on the null device
// where they were closed), so that no file the engine opens can become its
// console; a console or results pipe nobody reads, or a file-size limit,
// turned into a failed write instead of a signal that kills the engine
// halfway; and a termination signal (SIGTERM, SIGINT, SIGHUP) turned into a
// request the run ends on between query vectors, with a report. On Windows: no dialog box asks a
// person about a drive that is not ready; the open fails and is reported instead; and the
// console's events (Ctrl+C, Ctrl+Break, its closing) turned into the same request.
void prepare_process();

// The operating system's own, made on first use.
FileSystem& native_file_system();

// The system the engine uses; the native one unless a test installs another.
FileSystem& file_system();
void use_file_system(FileSystem& system);

// Ends the process through the current system; should that system return,
// the process still ends here with the status.
[[noreturn]] void end_process(int status);

}  // namespace pavnet
