#!/usr/bin/env python3
"""Reads the sanitizer reports a run wrote (ASan/UBSan log_path files) and fails on every one of
them, but for the leaks forgiven with --library-leaks.

  check_reports.py [--library-leaks] REPORT_FILE_OR_FOLDER...
  check_reports.py --asan-options

--library-leaks forgives a leak whose whole allocation stack lies in the libraries listed in
leak-libraries.txt. A stack counts as whole only when it was unwound in full (the run used the
options --asan-options prints; frames without their module do not count) and reaches the bottom
of its thread: the C library, where every thread starts, or the program's entry. Two parts of a
stack are the libraries' own although frames of ours lie beneath them: whatever the toolkit's
main loop or start-up (gtk_main, gtk_init_check) does on the program's behalf, and blocks that
WebKit's own allocator takes: its GObject interface hands a caller only GObjects and GLib blocks,
so a leaked WebKit object still fails by its own instance. A leak with any other frame in
another module (ours above all), or with a stack that stops short, fails.

Prints each report that fails in full, and how many leaks were forgiven."""
import pathlib
import re
import sys

HERE = pathlib.Path(__file__).resolve().parent
LIBRARIES = [
    line.strip()
    for line in (HERE / "leak-libraries.txt").read_text().splitlines()
    if line.strip() and not line.startswith("#")
]
# Leaks are judged by module, and the fast unwinder stops at the first library built without
# frame pointers (GLib among them), so a run whose leaks are judged unwinds in full, deep enough
# for a GTK stack.
STACK_FRAMES = 250
ASAN_OPTIONS = (
    f"fast_unwind_on_malloc=0:malloc_context_size={STACK_FRAMES}"
    ":stack_trace_format='    #%n %p %F %L %M'"
)
# "    #3 0x7f12 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5e6d8) (libglib-2.0.so.0+0x5e6d8)"
# The last group is the frame's module, or its address alone when it lies in none; clang's
# runtime follows each path and module with the file's build id.
BUILD_ID = r"(?: \(BuildId: [0-9a-f]+\))?"
FRAME = re.compile(
    r"^\s+#\d+ 0x(?P<pc>[0-9a-f]+) (?:in (?P<function>.*?) )?.*"
    r"\((?:(?P<module>[^()+]+)\+0x[0-9a-f]+|0x[0-9a-f]+)\)" + BUILD_ID + "$"
)
ANY_FRAME = re.compile(r"^\s+#\d+ 0x[0-9a-f]+")
LEAK = re.compile(r"^(Direct|Indirect) leak of ")
# GCC's sanitizer runtime is a library of its own; clang links its runtime into the program, so
# there the allocator is known by its interceptors' names alone (the C library's functions that
# allocate, strdup among them, which fontconfig copies its strings with).
ALLOCATOR = re.compile(r"^lib[al]san\.so")
ALLOCATOR_FUNCTION = re.compile(
    r"^\s+#\d+ 0x[0-9a-f]+ in "
    r"(?:__interceptor_\w+|malloc|calloc|realloc|reallocarray|posix_memalign|aligned_alloc|memalign"
    r"|valloc|pvalloc|__strdup|strdup|strndup|operator new(?:\[\])?\([^()]*\)) "
)
C_LIBRARY = "libc.so.6"
TOOLKIT_ENTRIES = {"gtk_main", "gtk_init_check"}
WEBKIT_ALLOCATORS = ("libjavascriptcoregtk-", "libwebkit2gtk-")


def allocator_frame(frame):
    if not frame["module"]:
        return False
    return bool(ALLOCATOR.match(frame["module"]) or ALLOCATOR_FUNCTION.match(frame.string))


def library_frame(frame):
    """Whether a parsed frame lies in the sanitizer's allocator or a listed library."""
    module = frame["module"]
    return allocator_frame(frame) or bool(module) and module.startswith(tuple(LIBRARIES))


def whole_stack(frames):
    """Whether a stack reaches its thread's start: the C library (threads, and the main thread's
    start-up) or the program's entry, and was not cut at the unwinder's depth."""
    if not frames:
        return False
    # Inlined calls print as frames of their own at one address.
    unwound = sum(1 for i, frame in enumerate(frames) if i == 0 or frame["pc"] != frames[i - 1]["pc"])
    if unwound >= STACK_FRAMES:
        return False
    bottom = frames[-1]
    return bottom["module"] == C_LIBRARY or bottom["function"] == "_start"


def judged_frames(frames):
    """The frames that decide whose a leak is: those above the toolkit's main loop or start-up
    (the program's own start-up lies beneath), none for a block WebKit's allocator took."""
    first = next((frame for frame in frames if not allocator_frame(frame)), None)
    if first and first["module"] and first["module"].startswith(WEBKIT_ALLOCATORS):
        return []
    for depth, frame in enumerate(frames):
        if frame["function"] in TOOLKIT_ENTRIES:
            return frames[:depth]
    # The program's entry sits at the bottom of every main-thread stack.
    return [frame for frame in frames if frame["function"] != "_start"]


def forgivable(lines):
    """Whether a leak's frame lines show a stack wholly inside the listed libraries."""
    frames = [FRAME.match(line) for line in lines]
    if not all(frames) or not whole_stack(frames):
        return False
    return all(library_frame(frame) for frame in judged_frames(frames))


def leak_blocks(lines):
    """Each leak's heading and frame lines, from a LeakSanitizer report."""
    blocks = []
    for line in lines:
        if LEAK.match(line):
            blocks.append([line])
        elif blocks and ANY_FRAME.match(line):
            blocks[-1].append(line)
    return blocks


def check(text, library_leaks):
    """The failing parts of one report file, and the count of forgiven leaks."""
    failing = []
    forgiven = 0
    for report in re.split(r"^(?==+\d+==ERROR: |.*runtime error: )", text, flags=re.M):
        if "ERROR: LeakSanitizer" in report:
            for block in leak_blocks(report.splitlines()):
                if library_leaks and forgivable(block[1:]):
                    forgiven += 1
                else:
                    failing.append("\n".join(block))
        elif "ERROR: " in report or "runtime error: " in report:
            failing.append(report.strip())
    return failing, forgiven


def report_files(paths):
    for path in map(pathlib.Path, paths):
        if path.is_dir():
            yield from sorted(p for p in path.rglob("*") if p.is_file())
        else:
            yield path


def main(args):
    if args == ["--asan-options"]:
        print(ASAN_OPTIONS)
        return 0
    library_leaks = bool(args) and args[0] == "--library-leaks"
    failing = []
    forgiven = 0
    for path in report_files(args[1:] if library_leaks else args):
        parts, count = check(path.read_text(errors="replace"), library_leaks)
        failing += [f"{path}:\n{part}" for part in parts]
        forgiven += count
    for part in failing:
        print(part, end="\n\n")
    print(f"sanitizer reports: {len(failing)} failing, {forgiven} library leaks forgiven")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
