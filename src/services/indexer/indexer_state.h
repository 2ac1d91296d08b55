// Whether a semantic-index run is in progress; a second request returns at once while it is.
#pragma once

#include "support/runtime/run_flag.h"

namespace quenlow::services::indexer {

class IndexerState : public runtime::RunFlag {};

}  // namespace quenlow::services::indexer
