// The path of the file that the artifact-viewer window shows.
#pragma once

#include <string>
#include <string_view>

#include "support/runtime/shared_slot.h"

namespace quenlow::commands::file_ops {

class ArtifactViewerState : public runtime::SharedSlot<std::string> {
 public:
  // The name commands know it by.
  static constexpr std::string_view kStateName = "state";
};

}  // namespace quenlow::commands::file_ops
