// What interpreter code does besides writing files, read from its calls: the SQL it hands a
// database, the code it runs from one string literal, and the modes and owners it changes.
// Internal to the module.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "services/command_safety/command_check.h"
#include "services/command_safety/interpreter_code.h"

namespace quenlow::services::command_safety {

// Python's `exec("…")` and `eval("…")` of one literal are the code that literal holds, and
// `importlib.import_module("a.b")` is `import a.b`: `code` gets the literals' code, and the
// skeleton is returned without these calls (and without `import importlib`), so that what is
// left is judged as written.
std::string python_without_literal_code(const CodeText& text, std::vector<std::string>& code);

// What the code's SQL does (`execute`, `executemany`, `executescript` of Python's database
// connections and cursors): SQL that is not a literal is not known; nothing when every database
// the code connects to lives in memory.
Effects code_sql_effects(Language language, const CodeText& text, CheckContext& context);

// The files whose mode or owner the code changes (os.chmod, os.chown, shutil.chown,
// Path(…).chmod, fs.chmodSync, Perl's and PHP's chmod and chown, FileUtils.chmod, Sys.chmod);
// a path the code computes is added to `computed`.
Effects code_attribute_effects(Language language, const CodeText& text, CheckContext& context,
                               std::vector<std::string>& computed);

}  // namespace quenlow::services::command_safety
