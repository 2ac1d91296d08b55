#!/usr/bin/env python3
"""The leak check's judgement over a table of allocation stacks, in the frame format the runs ask
for (check_reports.py --asan-options)."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_reports  # noqa: E402

MALLOC = "in __interceptor_malloc ../../../../src/libsanitizer/asan/asan_malloc_linux.cpp:69 (libasan.so.8+0xb89cf)"
G_MALLOC = "in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658) (libglib-2.0.so.0+0x5a658)"
G_STRDUP = "in g_strdup (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x74c5e) (libglib-2.0.so.0+0x74c5e)"
WEBKIT = "(/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0+0x10f2e31) (libwebkit2gtk-4.1.so.0+0x10f2e31)"
OURS = "in quenlow::host::gtk::open_window /work/src/host/gtk/app_window.cpp:40 (quenlow-window+0x1188)"
START_THREAD = "(/lib/x86_64-linux-gnu/libc.so.6+0x891f4) (libc.so.6+0x891f4)"
CLONE3 = "in clone3 ../sysdeps/unix/sysv/linux/x86_64/clone3.S:81 (libc.so.6+0x1098eb)"
LIBC_START = "in __libc_start_main_impl ../csu/libc-start.c:360 (libc.so.6+0x27304)"
ENTRY = "in _start (/work/build/src/quenlow-window+0x10b0) (quenlow-window+0x10b0)"
JIT = "(<unknown module>) (0x7f0012345678)"
JSC = "(/lib/x86_64-linux-gnu/libjavascriptcoregtk-4.1.so.0+0x194fe04) (libjavascriptcoregtk-4.1.so.0+0x194fe04)"
G_OBJECT_NEW = "in g_object_new (/lib/x86_64-linux-gnu/libgobject-2.0.so.0+0x1dfd8) (libgobject-2.0.so.0+0x1dfd8)"
DISPATCH = "in g_main_context_dispatch (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5465e) (libglib-2.0.so.0+0x5465e)"
GTK_MAIN = "in gtk_main (/lib/x86_64-linux-gnu/libgtk-3.so.0+0x208494) (libgtk-3.so.0+0x208494)"
GTK_INIT = "in gtk_init_check (/lib/x86_64-linux-gnu/libgtk-3.so.0+0x2d1e08) (libgtk-3.so.0+0x2d1e08)"
HOST_RUN = "in quenlow::host::gtk::GtkHost::Impl::run() /work/src/host/gtk/gtk_host.cpp:60 (quenlow-window+0x245117f)"
MAIN = "in main /work/src/window_main.cpp:7 (quenlow-window+0x2342dd1)"
# The program's start-up beneath a main-thread stack.
BASE = (HOST_RUN, MAIN, LIBC_START, ENTRY)
# The same frames from clang's runtime: linked into the program, each path and module followed by
# its build id.
ID = "(BuildId: 1eb4d1ae82e0854b3b60314777b5781d45fcae99)"
CLANG_MALLOC = f"in malloc (/work/build-asan/src/quenlow-window+0xa418e) {ID} (quenlow-window+0xa418e) {ID}"
CLANG_NEW = (f"in operator new(unsigned long) (/work/build-asan/src/quenlow-window+0xdef5d) {ID} "
             f"(quenlow-window+0xdef5d) {ID}")
CLANG_CALLOC = (f"in __interceptor_calloc (/work/build-asan/src/quenlow-window+0xa4378) {ID} "
                f"(quenlow-window+0xa4378) {ID}")
CLANG_STRDUP = f"in strdup (/work/build-asan/src/quenlow-window+0x341a383) {ID} (quenlow-window+0x341a383) {ID}"
CLANG_FONTCONFIG = (f"in FcValueSave (/lib/x86_64-linux-gnu/libfontconfig.so.1+0x22cd7) {ID} "
                    f"(libfontconfig.so.1+0x22cd7) {ID}")
CLANG_G_MALLOC = f"in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658) {ID} (libglib-2.0.so.0+0x5a658) {ID}"
CLANG_WEBKIT = f"(/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0+0x10f2e31) {ID} (libwebkit2gtk-4.1.so.0+0x10f2e31) {ID}"
CLANG_JSC = (f"(/lib/x86_64-linux-gnu/libjavascriptcoregtk-4.1.so.0+0x194fe04) {ID} "
             f"(libjavascriptcoregtk-4.1.so.0+0x194fe04) {ID}")
CLANG_START_THREAD = f"in start_thread nptl/pthread_create.c:442:8 (libc.so.6+0x891f4) {ID}"
CLANG_CLONE3 = f"in clone3 misc/../sysdeps/unix/sysv/linux/x86_64/clone3.S:81 (libc.so.6+0x1098eb) {ID}"
CLANG_OURS = f"in quenlow::host::gtk::open_window /work/src/host/gtk/app_window.cpp:40:7 (quenlow-window+0x1188) {ID}"
CLANG_OURS_NAMED_MALLOC = f"in quenlow::malloc /work/src/pool.cpp:9:3 (quenlow-window+0x1190) {ID}"
CLANG_GTK_MAIN = f"in gtk_main (/lib/x86_64-linux-gnu/libgtk-3.so.0+0x208494) {ID} (libgtk-3.so.0+0x208494) {ID}"
CLANG_ENTRY = f"in _start (/work/build-asan/src/quenlow-window+0x10b0) {ID} (quenlow-window+0x10b0) {ID}"
CLANG_BASE = (f"in main /work/src/window_main.cpp:7:3 (quenlow-window+0x2342dd1) {ID}",
              f"in __libc_start_main csu/../csu/libc-start.c:360:3 (libc.so.6+0x27304) {ID}", CLANG_ENTRY)


def leak(*frames):
    """A LeakSanitizer report of one leak with the given frames (distinct addresses)."""
    lines = [
        "==42==ERROR: LeakSanitizer: detected memory leaks",
        "",
        "Direct leak of 64 byte(s) in 1 object(s) allocated from:",
    ]
    lines += [f"    #{i} 0x{0x7F0000001000 + i:x} {frame}" for i, frame in enumerate(frames)]
    lines += ["", "SUMMARY: AddressSanitizer: 64 byte(s) leaked in 1 allocation(s)."]
    return "\n".join(lines)


CASES = [
    # (name, report, forgiven with --library-leaks)
    ("a library thread's own leak", leak(MALLOC, G_MALLOC, WEBKIT, START_THREAD, CLONE3), True),
    ("a leak at the main thread's start-up in the libraries",
     leak(MALLOC, G_MALLOC, WEBKIT, LIBC_START, ENTRY), True),
    ("our frame above the library that allocated",
     leak(MALLOC, G_MALLOC, G_STRDUP, OURS, START_THREAD, CLONE3), False),
    ("our frame anywhere in the stack",
     leak(MALLOC, G_MALLOC, WEBKIT, OURS, WEBKIT, START_THREAD, CLONE3), False),
    ("the toolkit's main loop's own leak", leak(MALLOC, G_MALLOC, WEBKIT, DISPATCH, GTK_MAIN, *BASE), True),
    ("the toolkit's start-up's own leak", leak(MALLOC, G_MALLOC, GTK_INIT, *BASE), True),
    ("our handler's leak inside the main loop",
     leak(MALLOC, G_MALLOC, G_STRDUP, OURS, DISPATCH, GTK_MAIN, *BASE), False),
    ("WebKit's allocator inside an object we create", leak(MALLOC, JSC, WEBKIT, G_OBJECT_NEW, OURS, *BASE), True),
    ("the instance of an object we create", leak(MALLOC, G_MALLOC, G_OBJECT_NEW, OURS, *BASE), False),
    ("our leak at start-up, outside the toolkit", leak(MALLOC, OURS, *BASE), False),
    ("a stack the fast unwinder cut inside GLib", leak(MALLOC, G_MALLOC), False),
    ("a stack that ends in a library before its thread's start", leak(MALLOC, G_MALLOC, WEBKIT), False),
    ("a frame in no module", leak(MALLOC, JIT, WEBKIT, START_THREAD, CLONE3), False),
    ("a stack cut at the unwinder's depth",
     leak(MALLOC, *[WEBKIT] * (check_reports.STACK_FRAMES - 2), START_THREAD), False),
    ("frames in the default format, without their module",
     leak("in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5a658)",
          "(/lib/x86_64-linux-gnu/libc.so.6+0x891f4)"), False),
    ("a library thread's own leak, from clang's runtime",
     leak(CLANG_MALLOC, CLANG_G_MALLOC, CLANG_WEBKIT, CLANG_START_THREAD, CLANG_CLONE3), True),
    ("the toolkit's main loop's own leak, from clang's runtime",
     leak(CLANG_CALLOC, CLANG_G_MALLOC, CLANG_GTK_MAIN, *CLANG_BASE), True),
    ("WebKit's allocator, from clang's runtime",
     leak(CLANG_NEW, CLANG_JSC, CLANG_WEBKIT, CLANG_OURS, *CLANG_BASE), True),
    ("our frame above the library, from clang's runtime",
     leak(CLANG_MALLOC, CLANG_G_MALLOC, CLANG_OURS, CLANG_START_THREAD, CLANG_CLONE3), False),
    ("our leak through new, from clang's runtime", leak(CLANG_NEW, CLANG_OURS, *CLANG_BASE), False),
    ("a string fontconfig copied on a library thread, from clang's runtime",
     leak(CLANG_STRDUP, CLANG_FONTCONFIG, CLANG_G_MALLOC, CLANG_START_THREAD, CLANG_CLONE3), True),
    ("a string fontconfig copied for our call, from clang's runtime",
     leak(CLANG_STRDUP, CLANG_FONTCONFIG, CLANG_OURS, *CLANG_BASE), False),
    ("a function of ours named like an allocator",
     leak(CLANG_OURS_NAMED_MALLOC, CLANG_G_MALLOC, CLANG_START_THREAD, CLANG_CLONE3), False),
]


class LeakJudgement(unittest.TestCase):
    def test_each_stack(self):
        for name, report, forgiven in CASES:
            with self.subTest(name):
                failing, count = check_reports.check(report, library_leaks=True)
                self.assertEqual((len(failing), count), (0, 1) if forgiven else (1, 0))

    def test_without_library_leaks_every_leak_fails(self):
        for name, report, _ in CASES:
            with self.subTest(name):
                self.assertEqual(check_reports.check(report, library_leaks=False), ([report_block(report)], 0))

    def test_other_reports_always_fail(self):
        use_after_free = "\n".join([
            "==42==ERROR: AddressSanitizer: heap-use-after-free on address 0x602000000010",
            f"    #0 0x7f0000001000 {WEBKIT}",
            f"    #1 0x7f0000001001 {START_THREAD}",
        ])
        undefined = "src/db/decode.cpp:12:5: runtime error: signed integer overflow"
        for text in (use_after_free, undefined):
            with self.subTest(text.splitlines()[0]):
                failing, count = check_reports.check(text, library_leaks=True)
                self.assertEqual((len(failing), count), (1, 0))


def report_block(report):
    lines = report.splitlines()
    return "\n".join(line for line in lines[2:] if line.startswith(("Direct", "    #")))


if __name__ == "__main__":
    unittest.main()
