/*
 * Counts open batches per thread and lets the registered writers write when the outermost one
 * closes; the state is thread_local, so it needs no lock.
 */
#include "support/runtime/output_batch.h"

#include <algorithm>
#include <vector>

namespace quenlow::runtime {
namespace {

struct ThreadBatch {
  int depth = 0;
  std::vector<OutputBatch::Writer*> holding;
};

thread_local ThreadBatch batch;

}  // namespace

OutputBatch::OutputBatch() {
  ++batch.depth;
}

OutputBatch::~OutputBatch() {
  if (--batch.depth > 0) return;
  // The depth is already 0 here, so is_open() is false during write_held().
  for (Writer* writer : batch.holding) writer->write_held();
  batch.holding.clear();
}

bool OutputBatch::is_open() {
  return batch.depth > 0;
}

void OutputBatch::hold_until_close(Writer& writer) {
  if (std::find(batch.holding.begin(), batch.holding.end(), &writer) == batch.holding.end()) {
    batch.holding.push_back(&writer);
  }
}

}  // namespace quenlow::runtime
