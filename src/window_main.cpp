// Process entry of `quenlow-window`: the same program with the desktop host (GTK 3 and
// WebKitGTK), which `quenlow` becomes for a start that opens a window. QUENLOW_UPDATE_KEY, the
// update key this executable trusts, is set where it is compiled.
#include "app/run.h"
#include "host/gtk/gtk_host.h"

int main(int argc, char** argv) {
  return quenlow::app::run(argc, argv, quenlow::host::gtk::make_window_host, QUENLOW_UPDATE_KEY);
}
