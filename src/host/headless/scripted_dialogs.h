// The dialogs of the hosts without a window. Nobody is there to choose, so every dialog answers
// as cancelled, unless $QUENLOW_DIALOG_ANSWERS names a file (the browser tests' script): then a
// dialog answers what that file holds when the dialog is asked for, a JSON text (one path), a
// list of texts (the paths) or null (cancelled); no file at that path is cancelled too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quenlow::host::headless {

// $QUENLOW_DIALOG_ANSWERS when set and not empty, else empty (no script).
std::filesystem::path dialog_script_path();

// The paths the script at `script` answers now; empty for cancelled, for no script and for a
// missing file. Throws HostError "scripted dialog answer {script}: {reason}" for a file that
// cannot be read or holds anything else. Blocking; any thread.
std::vector<std::string> scripted_dialog_answer(const std::filesystem::path& script);

}  // namespace quenlow::host::headless
