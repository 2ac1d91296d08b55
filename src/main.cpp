// Process entry.
#include "app/run.h"

int main(int argc, char** argv) {
  return quenlow::app::run(argc, argv);
}
