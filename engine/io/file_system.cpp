#include "io/file_system.hpp"

#include <cstdlib>

namespace pavnet {
namespace {

// Null until a test installs a system of its own.
FileSystem* current_system = nullptr;

}  // namespace

FileSystem& file_system() {
  return current_system != nullptr ? *current_system : native_file_system();
}

void use_file_system(FileSystem& system) { current_system = &system; }

void end_process(int status) {
  file_system().end_process(status);
  std::_Exit(status);
}

}  // namespace pavnet
