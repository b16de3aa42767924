#pragma once

namespace pavnet {

// A request from outside to end the run (a termination signal or its
// like), by the name of what came. Safe to call from a signal handler.
void request_termination(const char* name);

// Ends the run as a failure ends it, with a report naming the request,
// when one has come: the records written so far are kept, and the status
// is 1. Asked between query vectors, so that results.out never ends
// within a vector's records, and where a call waits and was interrupted.
void end_if_termination_requested();

}  // namespace pavnet
