/*
 * Tunes glibc's malloc for the whole process through mallopt and malloc_trim.
 */
#include "support/runtime/heap.h"

#include <malloc.h>

#include <cstdlib>

namespace quenlow::runtime {

void bound_heap_arenas() {
  // An arena limit set in the environment wins over kHeapArenas.
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
  ::mallopt(M_ARENA_MAX, kHeapArenas);
}

void give_back_free_heap() {
  ::malloc_trim(0);
}

}  // namespace quenlow::runtime
