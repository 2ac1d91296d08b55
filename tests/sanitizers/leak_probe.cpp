// Leaks one string that GLib allocates for this program: the report's stack runs through GLib but
// starts in a frame of ours, so the leak check must fail on it.
#include <glib.h>

namespace {

[[gnu::noinline]] void leak_a_copy() {
  char* copy = g_strdup("left behind on purpose");
  // Drop every trace of the pointer so the leak check sees the block unreachable.
  copy = nullptr;
  asm volatile("" : : "r"(copy) : "memory");
}

}  // namespace

int main() {
  leak_a_copy();
  return 0;
}
