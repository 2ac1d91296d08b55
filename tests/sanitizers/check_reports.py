#!/usr/bin/env python3
"""Reads the sanitizer reports a run wrote (ASan/UBSan log_path files) and fails on every report but
the leaks whose whole allocation stack lies in the libraries listed in leak-libraries.txt.

  check_reports.py REPORT_FILE...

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
# "    #3 0x7f12 in g_malloc (/lib/x86_64-linux-gnu/libglib-2.0.so.0+0x5e6d8)"
FRAME = re.compile(r"^\s+#\d+ 0x[0-9a-f]+ (?:in (?P<function>\S+) )?(?P<where>.*)$")
MODULE = re.compile(r"\((?P<module>[^()]+)\+0x[0-9a-f]+\)$")
LEAK = re.compile(r"^(Direct|Indirect) leak of ")


def library_frame(line):
    """Whether a stack frame lies in the sanitizer's allocator or a listed library."""
    frame = FRAME.match(line)
    if not frame:
        return False
    where = frame["where"]
    if "libsanitizer/" in where or re.search(r"/libasan\.so", where):
        return True
    module = MODULE.search(where)
    if not module:
        return False
    name = pathlib.PurePath(module["module"]).name
    return any(name.startswith(library) for library in LIBRARIES)


def leak_blocks(lines):
    """Each leak's heading and frames, from a LeakSanitizer report."""
    blocks = []
    for line in lines:
        if LEAK.match(line):
            blocks.append([line])
        elif blocks and FRAME.match(line):
            blocks[-1].append(line)
    return blocks


def check(text):
    """The failing parts of one report file, and the count of forgiven leaks."""
    failing = []
    forgiven = 0
    for report in re.split(r"^(?==+\d+==ERROR: |.*runtime error: )", text, flags=re.M):
        if "ERROR: LeakSanitizer" in report:
            for block in leak_blocks(report.splitlines()):
                frames = block[1:]
                if frames and all(library_frame(frame) for frame in frames):
                    forgiven += 1
                else:
                    failing.append("\n".join(block))
        elif "ERROR: " in report or "runtime error: " in report:
            failing.append(report.strip())
    return failing, forgiven


def main(paths):
    failing = []
    forgiven = 0
    for path in paths:
        parts, count = check(pathlib.Path(path).read_text(errors="replace"))
        failing += [f"{path}:\n{part}" for part in parts]
        forgiven += count
    for part in failing:
        print(part, end="\n\n")
    print(f"sanitizer reports: {len(failing)} failing, {forgiven} library leaks forgiven")
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
