// The files interpreter code rewrites, read from its calls where their paths are literals:
// open(…, 'w'), write_text, writeFileSync, File.write, file_put_contents, rename and copy calls,
// awk's `print > "file"`, Tcl's `open … w` and the like, and the links it makes (os.symlink,
// fs.linkSync, File.symlink, …). Internal to the module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/interpreter_code.h"

namespace quenlow::services::command_safety {

// What the file calls of `code` (read as `text`) do: the files they rewrite or replace, and
// interpreter code for a command handed to `open` (Perl's "| cmd", Ruby's "|cmd") or a deletion
// through Tcl's `file delete`. Every file it writes is noted in `context`, content unknown. A
// path the code computes (`sys.argv[1]`, `$ARGV[0]`, awk's FILENAME) is added to `computed` as
// the code writes it, for the caller to judge by the files the call names.
Effects code_file_effects(Language language, const CodeText& text, std::string_view code,
                          CheckContext& context, std::vector<std::string>& computed);

}  // namespace quenlow::services::command_safety
