// Writes TRAINING.WEIGHTS, runs.info and query.info for one seed into the
// working folder, drawn from the query reader's whole grammar as the
// engine's tests and fuzzer draw them; with --no-nulls, without the forms
// that leave a query value without one.
// Usage: write_install SEED [--no-nulls]
#include <cstdlib>
#include <string_view>

#include "support/install_grammar.hpp"

int main(int argc, char** argv) {
  using namespace pavnet::testing;
  if (argc < 2) return 2;
  const auto seed = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const Nulls nulls =
      argc > 2 && std::string_view(argv[2]) == "--no-nulls" ? Nulls::kNone : Nulls::kAllowed;
  const std::vector<std::uint8_t> bytes = random_install_bytes(seed);
  write_install(install_from_bytes(bytes.data(), bytes.size(), nulls), ".");
}
