// The C library's heap: how many arenas threads share, and giving free pages back to the system.
#pragma once

#include <cstddef>

namespace quenlow::runtime {

// Threads share at most this many malloc arenas. glibc gives threads arenas of their own (up to
// eight per core), and each keeps the peak of what its threads once held: a pool of connection
// and task threads that each built a large answer once would hold that answer many times over.
inline constexpr int kHeapArenas = 2;

// Bounds the arenas to kHeapArenas unless MALLOC_ARENA_MAX chooses for this process. Call once
// at start-up, before other threads exist.
void bound_heap_arenas();

// Answers past this many bytes give the heap's free pages back after them (give_back_free_heap);
// smaller ones leave the heap as it is.
inline constexpr std::size_t kLargeAnswerBytes = 1024 * 1024;

// Returns the free pages of every arena to the system. Costs a walk of the heap (milliseconds
// for tens of MB), so it belongs after large work, never after every small one. Any thread.
void give_back_free_heap();

}  // namespace quenlow::runtime
