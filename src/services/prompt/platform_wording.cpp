/*
 * Keeps one ready-made set of prompt sentences per platform and picks between them by the enum
 * value alone. Both sets are compiled in everywhere, so a caller can ask for the wording of a
 * platform it is not running on.
 */
#include "services/prompt/platform_wording.h"

namespace quenlow::services::prompt {
namespace {

// Values are matched to fields by position: compatibility, environment, list_command. All three
// are string views, so swapped entries would still compile.
constexpr PlatformWording kLinuxWording = {
    "Quenlow is primarily compatible with Linux.",
    "The runtime is Linux. Shell commands run via sh (/bin/sh -c); a command that spans several "
    "lines runs via bash -c.\n"
    "- Prefer the built-in Read/Write/Edit tools for file operations: shell echo and "
    "redirection risk quoting mistakes and encoding corruption.\n"
    "- To open or check a web page, launch a browser by its full path when `command -v` finds "
    "none, e.g. \"/usr/bin/chromium\" or \"/usr/bin/firefox\", or open the address with "
    "xdg-open.\n"
    "- sh is a plain POSIX shell (dash on Debian): bash-only syntax such as [[ ]], arrays or "
    "brace expansion fails there, so write POSIX sh for one-line commands or call bash -c "
    "explicitly.\n",
    "ls"};

// Backslashes and quotes are escaped for C++ only; the model reads paths with single backslashes.
// The command is "dir" because the text above it names cmd.exe as the shell.
constexpr PlatformWording kWindowsWording = {
    "Quenlow is primarily compatible with Windows.",
    "The runtime is Windows. Shell commands run via cmd.exe with UTF-8 codepage enforced.\n"
    "- Prefer the built-in Read/Write/Edit tools for file operations: shell echo and "
    "redirection risk encoding corruption.\n"
    "- To open or check a web page, launch a browser by its full path when `where` fails, e.g. "
    "\"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe\" or "
    "\"C:\\Program Files\\Google\\Chrome\\Application\\chrome.exe\".\n"
    "- PowerShell 5.1 reads .ps1 scripts without BOM as ANSI: pass commands via -Command, or "
    "save scripts as UTF-8 with BOM before executing them.\n",
    "dir"};

}  // namespace

// Any value other than kWindows gets the Linux wording. The reference is to a constant that lives
// as long as the program, so it may be kept.
const PlatformWording& platform_wording(PromptPlatform platform) {
  return platform == PromptPlatform::kWindows ? kWindowsWording : kLinuxWording;
}

}  // namespace quenlow::services::prompt
