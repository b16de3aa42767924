// pavtrain: trains PAVNET's network on finite-element cases and evaluates
// a written network on a case file.
#include "cli.hpp"
#include "standard_output.hpp"

#include <iostream>

int main(int argc, char** argv) {
  return tools::finish_standard_output(
      pavtrain::run_cli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr),
      "pavtrain");
}
