// Process entry of `quenlow`: the headless host and the browser bridge. It never links the
// window libraries; a start that opens a window becomes `quenlow-window` (window_main.cpp).
#include "app/run.h"

int main(int argc, char** argv) {
  return quenlow::app::run(argc, argv, nullptr);
}
