// Starting a prepared program by fork and exec. Every fork happens on one thread that lives as
// long as the program, because a child's parent-death signal follows the thread that forked it:
// a task thread that ends would otherwise take its children with it.
#pragma once

#include <sys/types.h>

#include <array>

namespace quenlow::process {

// What the child does with one of its standard streams before the exec.
struct StreamPlan {
  enum class Kind { kKeep, kDup, kOpen };
  Kind kind = Kind::kKeep;
  int fd = -1;                 // kDup: a descriptor of this process, at 3 or above
  const char* path = nullptr;  // kOpen: opened by the child itself (after its setsid)
  int flags = 0;               // kOpen
};

// Everything the child needs, prepared beforehand: between fork and exec it only makes system
// calls on this memory. The pointers stay valid until launch() returns.
struct LaunchPlan {
  const char* program = nullptr;  // a path (the search along PATH is the caller's)
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* working_dir = nullptr;  // none: this process's folder
  std::array<StreamPlan, 3> streams{};
  bool new_session = false;  // else a new process group
};

// Starts the plan: the child leads a new process group (or session), gets SIGKILL when this
// program ends, has every signal at its default and none blocked, keeps only descriptors 0..2,
// changes to the working folder and execs. Answers its pid; throws Error with the system's text
// when the fork, the folder or the exec fails (the failed child is reaped). Any thread.
pid_t launch(const LaunchPlan& plan);

}  // namespace quenlow::process
