#include "support/test_file_system.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "app/start_up.hpp"

namespace pavnet::testing {

bool FaultyCalls::fails(CallKind kind) {
  const int count = ++counts_[static_cast<int>(kind)];
  if (kind != failing_kind || count != failing_call) return false;
  fired = true;
  errno = error;
  return true;
}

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
  if (failing) errno = error;
  return failing ? -1 : closed;
}

OpenResult TestFileSystem::open(const char* name, Access access) {
  const OpenResult opened = inner_.open(name, access);
  if (opened.outcome == Outcome::kDone) open_[opened.handle.token] = opened.handle;
  return opened;
}

Outcome TestFileSystem::close(FileHandle handle) {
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
  return {status, system.out, system.err};
}

EngineSession::EngineSession(FileSystem& system) : previous_(file_system()) {
  use_file_system(system);
  reset_engine();
}

EngineSession::~EngineSession() { use_file_system(previous_); }

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pavnet-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempFolder::write(const std::string& name, const std::string& bytes) const {
  std::ofstream file(path_ / name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string TempFolder::read(const std::string& name) const {
  std::ifstream file(path_ / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace pavnet::testing
