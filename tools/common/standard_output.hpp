// The end of a tool's run: what it printed has reached standard output, or
// the run has failed. A redirection to a full disk otherwise loses the tail
// of the output while the status still says done.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tools {

// status, or 1 where it was 0 and the output could not be written.
inline int finish_standard_output(int status, const char* program) {
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return status;
  // An earlier failed write leaves no reason behind, only the error flag.
  const int error = flushed ? 0 : errno;
  std::fprintf(stderr, "%s: cannot write standard output%s%s\n", program, error ? ": " : "",
               error ? std::strerror(error) : "");
  return status == 0 ? 1 : status;
}

}  // namespace tools
