// The document that the Markdown-editor window edits.
#pragma once

#include <string_view>

#include "records/command_results.h"
#include "support/runtime/shared_slot.h"

namespace quenlow::commands::md_editor {

class MdEditorState : public runtime::SharedSlot<records::MdEditorTarget> {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "state";
};

}  // namespace quenlow::commands::md_editor
