// Process entry of `quenlow`: the headless host and the browser bridge. It never links the
// window libraries; a start that opens a window becomes `quenlow-window` (window_main.cpp).
// QUENLOW_UPDATE_KEY, the update key this executable trusts, is set where it is compiled.
#include "app/run.h"

int main(int argc, char** argv) {
  return quenlow::app::run(argc, argv, nullptr, QUENLOW_UPDATE_KEY);
}
