// Writes the race benchmarks' stress level to the file named by the argument, so the web
// preset's comparison of the two simulators can race on it (built natively only: the level is
// made with the host C library's sin and cos).
#include <cstdio>

#include "stress_level.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_stress_level FILE\n");
    return 2;
  }
  WriteStressLevel(argv[1]);
  return 0;
}
