/*
 * Prepares the process first, then hands control to the engine.
 */
#include "io/file_system.hpp"
#include "net/start_up.hpp"

int main() {
  pavnet::prepare_process();
  pavnet::run_engine();
}
