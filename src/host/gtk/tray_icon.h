// The tray icon: id "main", the program's picture, no title, tooltip or menu, shown through the
// StatusNotifier interface (libayatana-appindicator) while the program runs. Main thread only.
#pragma once

#include <filesystem>
#include <memory>

typedef struct _AppIndicator AppIndicator;

namespace quenlow::host::gtk {

class TrayIcon {
 public:
  // The icon, or none without a session bus (nothing to show it on). A StatusNotifier host
  // that comes onto the bus later still shows it; call after gtk_init.
  static std::unique_ptr<TrayIcon> show();

  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  // Takes the icon off the bus and removes its picture file.
  ~TrayIcon();

 private:
  TrayIcon(AppIndicator* indicator, std::filesystem::path picture_dir);

  AppIndicator* indicator_;
  std::filesystem::path picture_dir_;  // the picture as a file, which the tray host reads
};

}  // namespace quenlow::host::gtk
