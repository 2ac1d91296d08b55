#!/usr/bin/env bash
# The leak check of the window tests forgives a leak only when its whole stack lies in the listed
# libraries: a recorded library-only report passes, and a real leak of ours made through GLib
# (leak_probe) fails even though GLib allocated it.
#   leak_check_test.sh LEAK_PROBE
set -euo pipefail
probe=$1
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$here/check_reports.py" "$here/library_leak.txt" >"$tmp/library.out" || {
  echo "a library-only leak report was not forgiven:" >&2
  cat "$tmp/library.out" >&2
  exit 1
}
grep -q "0 failing, 2 library leaks forgiven" "$tmp/library.out"

ASAN_OPTIONS="detect_leaks=1:exitcode=0:log_path=$tmp/probe" "$probe"
if "$here/check_reports.py" "$tmp"/probe.* >"$tmp/probe.out"; then
  echo "our leak through GLib was forgiven:" >&2
  cat "$tmp/probe.out" >&2
  exit 1
fi
grep -q "leak_a_copy" "$tmp/probe.out" || { cat "$tmp/probe.out" >&2; exit 1; }
grep -q "1 failing, 0 library leaks forgiven" "$tmp/probe.out"
