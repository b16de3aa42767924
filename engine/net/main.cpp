#include "net/start_up.hpp"

int main() { pavnet::run_engine(); }
