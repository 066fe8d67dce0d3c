#include "run.h"

int main() {
  zd::run();
}
