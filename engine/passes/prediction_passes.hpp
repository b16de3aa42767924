#pragma once

namespace pavnet {

// The default pass, then one query pass per vector of the query file; ends
// with the end-of-file report on the query file.
[[noreturn]] void run_passes();

}  // namespace pavnet
