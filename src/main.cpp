// Process entry.
#include <cstdio>
#include <cstring>

#include "version.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("quenlow %s\n", quenlow::kVersion);
    return 0;
  }
  std::printf("quenlow %s\n", quenlow::kVersion);
  return 0;
}
