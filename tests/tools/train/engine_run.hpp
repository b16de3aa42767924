// Runs the built PAVNET in a scratch folder holding a network and a query.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pavtrain {

class EngineFolder {
 public:
  EngineFolder();
  ~EngineFolder();
  EngineFolder(const EngineFolder&) = delete;
  EngineFolder& operator=(const EngineFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes query.info, one value per line with CR LF, and an empty
  // results.out; runs PAVNET there; returns its exit status.
  int run(const std::vector<float>& query) const;
  // The records of results.out, leading blanks removed.
  std::vector<std::string> records() const;
  // What the last run wrote to its console, both streams.
  std::string console() const;

 private:
  std::filesystem::path path_;
};

// The record text PAVNET writes for a value, without its leading blanks:
// the engine's own field.
std::string fixed_record(float value);

}  // namespace pavtrain
