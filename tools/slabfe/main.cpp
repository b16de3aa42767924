/*
 * Runs the command line on the process's arguments and streams and returns its final status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cli.hpp"
#include "standard_output.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tools::finish_standard_output(slabfe::run_cli(args, std::cout, std::cerr), "slabfe");
}
