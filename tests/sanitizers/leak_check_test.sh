#!/usr/bin/env bash
# The leak check of the window tests forgives a leak only when its whole stack lies in the listed
# libraries: a recorded report of the window program's library-only leaks (in the toolkit's main
# loop, in its start-up, in WebKit's allocator) passes, and a real leak of ours made through GLib
# (leak_probe) fails, whether its stack was unwound in full (our frame shows) or by the fast
# unwinder (which stops inside GLib).
#   leak_check_test.sh LEAK_PROBE
set -euo pipefail
probe=$1
here=$(cd "$(dirname "$0")" && pwd)
check=$here/check_reports.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$check" --library-leaks "$here/library_leak.txt" >"$tmp/library.out" || {
  echo "a library-only leak report was not forgiven:" >&2
  cat "$tmp/library.out" >&2
  exit 1
}
grep -q "0 failing, 3 library leaks forgiven" "$tmp/library.out"

options=$("$check" --asan-options)
for unwinding in full fast; do
  extra=
  [ "$unwinding" = full ] || extra=:fast_unwind_on_malloc=1
  ASAN_OPTIONS="detect_leaks=1:exitcode=0:$options$extra:log_path=$tmp/$unwinding" "$probe"
  if "$check" --library-leaks "$tmp/$unwinding".* >"$tmp/$unwinding.out"; then
    echo "our leak through GLib was forgiven ($unwinding unwinding):" >&2
    cat "$tmp/$unwinding.out" >&2
    exit 1
  fi
  grep -q "1 failing, 0 library leaks forgiven" "$tmp/$unwinding.out" || {
    cat "$tmp/$unwinding.out" >&2
    exit 1
  }
done
# GCC names the frame leak_a_copy, clang (anonymous namespace)::leak_a_copy().
grep -qE "in (\(anonymous namespace\)::)?leak_a_copy" "$tmp/full.out" || { cat "$tmp/full.out" >&2; exit 1; }
