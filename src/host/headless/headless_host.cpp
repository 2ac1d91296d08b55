#include "host/headless/headless_host.h"

#include <fcntl.h>

#include <variant>

#include "host/bridge_protocol.h"
#include "host/headless/line_reader.h"
#include "host/headless/scripted_dialogs.h"

namespace quenlow::host::headless {

namespace {

constexpr int kOutputPipeBytes = 1 << 20;

bool is_blank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

HeadlessHost::HeadlessHost(int input_fd, int output_fd) : input_fd_(input_fd), out_(output_fd) {
  // A pipe of the default 64 KiB wakes its reader and this writer for every 64 KiB of a command's
  // output; the system's usual largest takes a read's events at once. Refused (not a pipe, a
  // lower limit): the pipe stays as it was.
  ::fcntl(output_fd, F_SETPIPE_SZ, kOutputPipeBytes);
}

int HeadlessHost::run(const std::function<void()>& on_start, const CallHandler& deliver) {
  on_start();
  LineReader reader(input_fd_, bridge::kMaxInvokeBytes);
  while (auto line = reader.next()) handle_line(*line, reader, deliver);
  return 0;
}

void HeadlessHost::handle_line(const Line& line, LineReader& reader, const CallHandler& deliver) {
  if (line.too_long) {
    auto refused = bridge::oversized_invoke(line.text, line.length);
    out_.write_line(bridge::format_reply(refused.id, {false, refused.message}));
    return;
  }
  if (is_blank(line.text)) return;
  auto parsed = bridge::parse_invoke(line.text);
  // The text is not needed any more: a large line's memory goes back before its call runs.
  reader.release();
  if (auto* bad = std::get_if<bridge::BadInvoke>(&parsed)) {
    out_.write_line(bridge::format_reply(bad->id, {false, bad->message}));
    return;
  }
  auto& invoke = std::get<bridge::Invoke>(parsed);
  Resolver resolver([this, id = std::move(invoke.id)](Reply reply) {
    out_.write_line_with([&](std::string& out) { bridge::append_reply(out, id, reply); });
  });
  // Standard input belongs to whoever started the program: its calls count as the own page's.
  deliver(Call{std::move(invoke.command), std::move(invoke.payload), Origin{"main", true},
               std::move(resolver), Delivery::kMayWait});
}

void HeadlessHost::emit(std::string_view event, std::string_view payload_json) {
  out_.write_line_with([&](std::string& out) { bridge::append_event(out, event, payload_json); });
}

void HeadlessHost::emit_each(std::string_view event,
                             std::span<const std::string_view> payloads_json) {
  std::string head;
  bridge::append_event_head(head, event);
  out_.write_lines_with([&](std::string& out) {
    for (std::string_view payload : payloads_json) {
      out += head;
      out += payload;
      out += bridge::kEventTail;
      out += '\n';
    }
  });
}

void HeadlessHost::emit_written(std::string_view event, const records::PayloadWriter& write) {
  static const std::string kLineEnd = std::string(bridge::kEventTail) + "\n";
  std::string head;
  bridge::append_event_head(head, event);
  out_.write_lines_with([&](std::string& out) {
    // A writer that fails leaves no part of a line behind.
    const std::size_t start = out.size();
    try {
      write(records::PayloadFrame{out, head, kLineEnd});
    } catch (...) {
      out.resize(start);
      throw;
    }
  });
}

void HeadlessHost::emit_to(std::string_view label, std::string_view event,
                           std::string_view payload_json) {
  if (!has_window(label)) return;
  out_.write_line_with(
      [&](std::string& out) { bridge::append_window_event(out, label, event, payload_json); });
}

bool HeadlessHost::has_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  return windows_.find(label) != windows_.end();
}

void HeadlessHost::create_window(const WindowSpec& spec) {
  std::lock_guard lock(windows_mutex_);
  windows_.insert(spec.label);
}

void HeadlessHost::show_window(std::string_view label) {
  if (!has_window(label)) throw HostError("window not found: " + std::string(label));
}

void HeadlessHost::open_with_system(std::string_view) {
  throw HostError("no desktop shell in headless mode");
}

std::vector<std::string> HeadlessHost::open_dialog(const OpenDialogOptions&) {
  return scripted_dialog_answer(dialog_script_path());
}

std::optional<std::string> HeadlessHost::save_dialog(const SaveDialogOptions&) {
  std::vector<std::string> paths = scripted_dialog_answer(dialog_script_path());
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

}  // namespace quenlow::host::headless
