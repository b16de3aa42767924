/*
 * Keeps one pending request to end the run as an atomic pointer to its name, which a later poll
 * turns into an error report.
 */
#include "io/termination.hpp"

#include <algorithm>
#include <atomic>
#include <string_view>

#include "io/error_report.hpp"

namespace pavnet {
namespace {

std::atomic<const char*> requested{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free, "set from a signal handler");

}  // namespace

// Only the pointer is kept, so the name must outlive the request; a newer request replaces an
// unread one.
void request_termination(const char* name) { requested.store(name); }

void end_if_termination_requested() {
  const char* const name = requested.load(std::memory_order_relaxed);
  if (name == nullptr) [[likely]]
    return;
  const std::string_view lead = errors::kTerminated.message;
  const std::string_view what = name;
  char message[64];
  const std::size_t length = std::min(lead.size() + what.size(), sizeof message);
  std::copy(lead.begin(), lead.end(), message);
  std::copy_n(what.begin(), length - lead.size(), message + lead.size());
  // Cleared before reporting, so a poll made during the report returns at once.
  requested.store(nullptr);
  report_run_time_error(errors::kTerminated.number, ErrorContext::ErrGeneral, "",
                        std::string_view(message, length));
}

}  // namespace pavnet
