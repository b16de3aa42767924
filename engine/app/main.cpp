#include "io/file_system.hpp"
#include "app/start_up.hpp"

int main() {
  pavnet::prepare_process();
  pavnet::run_engine();
}
