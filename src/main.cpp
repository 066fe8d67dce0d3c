#include "process/helper_main.h"
#include "run.h"

int main(int argc, char** argv) {
  // First of all: a helper's mode never reaches the application, and the application opens its own
  // executable before anything could replace it.
  if (const auto helper = zd::run_helper(argc, argv)) return *helper;
  zd::run();
}
