#include "support/test_file_system.hpp"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unistd.h>

#include "net/start_up.hpp"

namespace pavnet::testing {

bool TestFileSystem::interrupted() {
  if (interruptions <= 0) return false;
  --interruptions;
  return true;
}

SystemResult TestFileSystem::open(const char* name, Access access) {
  const SystemResult opened = PosixFileSystem::open(name, access);
  if (opened.error == 0) open_names_[static_cast<int>(opened.value)] = name;
  return opened;
}

SystemResult TestFileSystem::read(int handle, void* bytes, std::size_t count) {
  if (interrupted()) return {0, EINTR};
  if (!failing_read_name.empty() && open_names_[handle] == failing_read_name) return {0, EIO};
  return PosixFileSystem::read(handle, bytes, count);
}

SystemResult TestFileSystem::write(int handle, const void* bytes, std::size_t count) {
  if (interrupted()) return {0, EINTR};
  ++writes;
  if (writes == failing_write) return {0, write_error};
  return PosixFileSystem::write(handle, bytes, count < write_limit ? count : write_limit);
}

SystemResult TestFileSystem::truncate(int handle, std::int64_t length) {
  ++truncates;
  if (truncate_error != 0) return {0, truncate_error};
  return PosixFileSystem::truncate(handle, length);
}

SystemResult TestFileSystem::close(int handle) {
  open_names_.erase(handle);
  const SystemResult closed = PosixFileSystem::close(handle);
  if (close_error != 0) return {0, close_error};
  return closed;
}

void TestFileSystem::console_write(int stream, const void* bytes, std::size_t count) {
  (stream == 1 ? out : err).append(static_cast<const char*>(bytes), count);
}

void TestFileSystem::end_process(int status) {
  // What the system would release at the end of a real process.
  for (const auto& [handle, name] : open_names_) PosixFileSystem::close(handle);
  open_names_.clear();
  throw EngineEnded{status};
}

RunOutcome run_engine_in(const std::filesystem::path& folder, TestFileSystem& system) {
  const std::filesystem::path before = std::filesystem::current_path();
  FileSystem& previous = file_system();
  std::filesystem::current_path(folder);
  use_file_system(system);
  int status = -1;
  try {
    run_engine();
  } catch (const EngineEnded& ended) {
    status = ended.status;
  }
  use_file_system(previous);
  std::filesystem::current_path(before);
  return {status, system.out, system.err};
}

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
