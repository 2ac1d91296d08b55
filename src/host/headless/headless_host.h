// The host without windows: invokes arrive as JSON lines on an input descriptor, answers and
// events leave as JSON lines on an output descriptor, in the order they are produced.
#pragma once

#include <mutex>
#include <set>
#include <span>
#include <string>

#include "host/headless/line_reader.h"
#include "host/headless/line_writer.h"
#include "host/host.h"

namespace quenlow::host::headless {

class HeadlessHost final : public Host {
 public:
  // Both descriptors stay owned by the caller and must outlive the host. An output that is a
  // pipe is widened to 1 MiB where the system allows it.
  HeadlessHost(int input_fd, int output_fd);

  // Calls `on_start`, then delivers one call per input line until the input ends; answers
  // "invalid invoke message: …" itself for a line that is not an invoke (under its id when that
  // could be read) and for one longer than bridge::kMaxInvokeBytes. Returns 0.
  int run(const std::function<void()>& on_start, const CallHandler& deliver) override;

  void emit(std::string_view event, std::string_view payload_json) override;
  // One line per payload, written under one lock.
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json) override;
  // The lines written straight into the output's buffer, each payload once, under one lock.
  void emit_written(std::string_view event, const records::PayloadWriter& write) override;
  // Written with a "window" member naming the window.
  void emit_to(std::string_view label, std::string_view event,
               std::string_view payload_json) override;

  // Windows exist only as labels: create_window records one, show_window checks it.
  bool has_window(std::string_view label) override;
  void create_window(const WindowSpec& spec) override;
  void show_window(std::string_view label) override;

  // There is no desktop here: refused with a HostError.
  void open_with_system(std::string_view path) override;
  // Dialogs answer as if the user cancelled them, or as the test's script says
  // (scripted_dialogs.h).
  std::vector<std::string> open_dialog(const OpenDialogOptions& options) override;
  std::optional<std::string> save_dialog(const SaveDialogOptions& options) override;

 private:
  void handle_line(const Line& line, LineReader& reader, const CallHandler& deliver);

  int input_fd_;
  LineWriter out_;
  std::mutex windows_mutex_;  // guards windows_
  std::set<std::string, std::less<>> windows_{"main"};
};

}  // namespace quenlow::host::headless
