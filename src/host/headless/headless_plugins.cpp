/*
 * Carries out the pages' plugin commands where no window exists. Dialogs are answered from the
 * script before the call returns, links go to a replaceable opener, and events pass on to the
 * host. Requests from a page to exit or restart are only logged, while an update's restart does
 * replace the running program.
 */
#include "host/headless/headless_plugins.h"

#include <utility>

#include "host/headless/link_opener.h"
#include "host/program_restart.h"
#include "support/log/logger.h"

namespace quenlow::host::headless {

HeadlessPluginTarget::HeadlessPluginTarget(core::Host& host, LinkOpener open_link,
                                           std::filesystem::path dialog_script)
    : host_(host), open_link_(std::move(open_link)), dialog_script_(std::move(dialog_script)) {
  // An empty std::function throws when called, so the default is filled in here and open_link can
  // call it unchecked.
  if (!open_link_) open_link_ = [](std::string_view url) { open_link_detached(url); };
}

void HeadlessPluginTarget::window_action(std::string_view, plugins::WindowAction,
                                         std::string_view) {}

void HeadlessPluginTarget::open_dialog(const OpenDialogOptions&,
                                       std::function<void(std::vector<std::string>)> done) {
  done(scripted_dialog_answer(dialog_script_));
}

void HeadlessPluginTarget::save_dialog(const SaveDialogOptions&,
                                       std::function<void(std::optional<std::string>)> done) {
  std::vector<std::string> paths = scripted_dialog_answer(dialog_script_);
  // A save has one target: of several scripted paths the first counts, and an empty answer becomes
  // nullopt, a cancelled dialog.
  done(paths.empty() ? std::nullopt : std::optional<std::string>(paths.front()));
}

void HeadlessPluginTarget::open_link(std::string_view url) {
  open_link_(url);
}

void HeadlessPluginTarget::exit_process(int code) {
  log::logger("quenlow::host::headless")
      ->info("a page asked the program to exit with {}; it runs on without a window", code);
}

void HeadlessPluginTarget::restart_process() {
  log::logger("quenlow::host::headless")
      ->info("a page asked the program to restart; it runs on without a window");
}

void HeadlessPluginTarget::restart_into(const std::filesystem::path& program) {
  log::logger("quenlow::host::headless")->info("restarting as {}", program.string());
  // The hook has to run first, because a successful exec does not return. The error line below is
  // therefore reached only when the exec failed, and by then the hook has already run.
  if (before_restart_) before_restart_();
  exec_program(program);
  log::logger("quenlow::host::headless")->error("restart failed; running on");
}

void HeadlessPluginTarget::emit_event(std::optional<std::string_view> window,
                                      std::string_view event, std::string_view payload_json) {
  if (window) {
    host_.emit_to(*window, event, payload_json);
  } else {
    host_.emit(event, payload_json);
  }
}

}  // namespace quenlow::host::headless
