/*
 * Readies the process before run_engine, which never returns, opens any file.
 */
#include "app/start_up.hpp"
#include "io/file_system.hpp"

int main() {
  pavnet::prepare_process();
  pavnet::run_engine();
}
