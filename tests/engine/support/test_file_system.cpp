/*
 * Runs the engine inside a test process, with real file calls that can be made to fail on demand.
 * FaultyCalls sits under the native file system, and TestFileSystem wraps that system, collects
 * console text and tracks open handles. run_engine_in installs the wrapper through an
 * EngineSession, and the exception thrown by end_process carries the exit status back to it.
 * TempFolder supplies a folder to run in.
 */
#include "support/test_file_system.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "app/start_up.hpp"

namespace pavnet::testing {

bool FaultyCalls::fails(CallKind kind) {
  // Counts from 1, including calls that succeed, so a failing_call of 0 never matches. With 3, the
  // first two calls pass, the third fails and the fourth passes again.
  const int count = ++counts_[static_cast<int>(kind)];
  if (kind != failing_kind || count != failing_call) return false;
  fired = true;
#ifdef _WIN32
  ::SetLastError(error);
#else
  errno = error;
#endif
  return true;
}

#ifdef _WIN32
BOOL FaultyCalls::read_file(HANDLE file, void* bytes, DWORD count, DWORD* got) {
  if (fails(CallKind::kRead)) return FALSE;
  return Win32Calls::read_file(file, bytes, count, got);
}

BOOL FaultyCalls::write_file(HANDLE file, const void* bytes, DWORD count, DWORD* written) {
  if (fails(CallKind::kWrite)) return FALSE;
  // Compared before the cast, as the default limit is wider than a DWORD. A limit of 5 turns a
  // 12-byte write into a successful one of at most 5.
  const DWORD limit = write_limit < count ? static_cast<DWORD>(write_limit) : count;
  return Win32Calls::write_file(file, bytes, limit, written);
}

BOOL FaultyCalls::set_length(HANDLE file, LONGLONG length) {
  if (fails(CallKind::kCut)) return FALSE;
  return Win32Calls::set_length(file, length);
}

BOOL FaultyCalls::close_handle(HANDLE file) {
  const bool failing = fails(CallKind::kClose);
  const BOOL closed = Win32Calls::close_handle(file);
  if (failing) ::SetLastError(error);
  return failing ? FALSE : closed;
}
#else
ssize_t FaultyCalls::read(int descriptor, void* bytes, std::size_t count) {
  if (fails(CallKind::kRead)) return -1;
  return PosixCalls::read(descriptor, bytes, count);
}

ssize_t FaultyCalls::write(int descriptor, const void* bytes, std::size_t count) {
  if (fails(CallKind::kWrite)) return -1;
  return PosixCalls::write(descriptor, bytes, count < write_limit ? count : write_limit);
}

int FaultyCalls::ftruncate(int descriptor, off_t length) {
  if (fails(CallKind::kCut)) return -1;
  return PosixCalls::ftruncate(descriptor, length);
}

int FaultyCalls::close(int descriptor) {
  const bool failing = fails(CallKind::kClose);
  const int closed = PosixCalls::close(descriptor);
  // Set again because the real close in between may have changed errno.
  if (failing) errno = error;
  return failing ? -1 : closed;
}
#endif

OpenResult TestFileSystem::open(const char* name, Access access) {
  const OpenResult opened = inner_.open(name, access);
  if (opened.outcome == Outcome::kDone) open_[opened.handle.token] = opened.handle;
  return opened;
}

Outcome TestFileSystem::close(FileHandle handle) {
  // Forgotten before the close, whatever its outcome, so end_process won't close the same handle
  // twice.
  open_.erase(handle.token);
  return inner_.close(handle);
}

void TestFileSystem::console_write(ConsoleStream stream, const void* bytes, std::size_t count) {
  (stream == ConsoleStream::kOutput ? out : err).append(static_cast<const char*>(bytes), count);
}

void TestFileSystem::end_process(int status) {
  // What the system would release at the end of a real process.
  for (const auto& [token, handle] : open_) inner_.close(handle);
  open_.clear();
  throw EngineEnded{status};
}

RunOutcome run_engine_in(const std::filesystem::path& folder, TestFileSystem& system) {
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  // Stays -1 if the engine returns without ending its process.
  int status = -1;
  {
    EngineSession session(system);
    try {
      run_engine();
    } catch (const EngineEnded& ended) {
      status = ended.status;
    }
  }
  std::filesystem::current_path(before);
  // The texts build up in the system, so one used for a second run returns the first run's output
  // as well.
  return {status, system.out, system.err};
}

// The previous system is saved before the body replaces it; nested sessions must therefore end in
// reverse order.
EngineSession::EngineSession(FileSystem& system) : previous_(file_system()) {
  use_file_system(system);
  reset_engine();
}

EngineSession::~EngineSession() { use_file_system(previous_); }

// A name nobody else has taken: creating the folder is the test.
TempFolder::TempFolder() {
  std::random_device seed;
  std::mt19937_64 names(seed());
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = std::filesystem::temp_directory_path() / ("pavnet-test-" + std::to_string(names()));
    // False means the name already exists, so another is tried; other errors throw at once.
    if (std::filesystem::create_directory(path_)) return;
  }
  throw std::runtime_error("no temporary folder could be made");
}

TempFolder::~TempFolder() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty string.
std::string TempFolder::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace pavnet::testing
