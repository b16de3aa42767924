/*
 * Runs the engine as a child process and exchanges data with it only through files in a scratch
 * folder that lives as long as its object. The caller puts the network files there first, then
 * calls run, and only then reads the records or console text, since both getters reread what the
 * last run left on disk.
 */
#include "engine_run.hpp"

#include "io/record_output.hpp"
#include "net_files.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace pavtrain {

EngineFolder::EngineFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pavtrain-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
  path_ = pattern;
}

EngineFolder::~EngineFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

int EngineFolder::run(const std::vector<float>& query) const {
  std::string text;
  for (float v : query) text += format_real(v) + "\r\n";
  write_file(path_ / "query.info", text);
  write_file(path_ / "results.out", "");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("cannot start PAVNET");
  // The child leaves by _exit, so it neither flushes stdio buffers copied from the parent nor runs
  // its destructors. A failed setup or exec reaches the caller as status 127.
  if (child == 0) {
    const int console = open((path_ / "console").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(path_.c_str()) != 0 || console < 0 || dup2(console, 1) < 0 || dup2(console, 2) < 0)
      _exit(127);
    execl(PAVNET_PATH, PAVNET_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
    throw std::runtime_error("PAVNET did not end normally");
  return WEXITSTATUS(status);
}

std::vector<std::string> EngineFolder::records() const {
  const std::string text = read_file(path_ / "results.out");
  std::vector<std::string> records;
  // For "  1.5\r\n", end is 5 and at becomes 7, the size, which ends the loop.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) throw std::runtime_error("results.out: record without CR LF");
    const std::string record = text.substr(at, end - at);
    // An all-blank record gives npos; capping it at the size yields an empty string where substr
    // would throw.
    records.push_back(record.substr(std::min(record.find_first_not_of(' '), record.size())));
    at = end + 2;
  }
  return records;
}

std::string EngineFolder::console() const { return read_file(path_ / "console"); }

std::string fixed_record(float value) {
  const std::array<char, pavnet::kFieldWidth> field = pavnet::format_fixed(value);
  const std::string text(field.data(), field.size());
  return text.substr(text.find_first_not_of(' '));
}

}  // namespace pavtrain
