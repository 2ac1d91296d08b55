#!/usr/bin/env bash
# The real-window tests on an X server of their own (with_xvfb.sh, which also ends it): the plain
# start (smoke.sh), the tray icon (tray_test.py), then the WebDriver sessions under a window
# manager, on a screen of 2560×1440: window.test.mjs, then every other *.test.mjs in name order
# (they need FAKE_SERVER_BINARY; schedule_mcp_skills.test.mjs also QUENLOW_MCP_NPM_CACHE).
#   run.sh QUENLOW_BINARY [SHOT_DIR]
set -euo pipefail
binary=$1
here=$(cd "$(dirname "$0")" && pwd)
shot_dir=${2:-$(mktemp -d /tmp/quenlow-shots-XXXXXX)}
mkdir -p "$shot_dir"

installed=$here/node_modules/.package-lock.json
if [ ! -f "$installed" ] || [ "$here/package-lock.json" -nt "$installed" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi

# Under AddressSanitizer (QUENLOW_SANITIZE=address) the program writes its reports to files, read
# once the tests end: leaks wholly inside GTK, WebKitGTK and their libraries are forgiven (their
# stacks unwound in full for that), any other report fails the run.
check=$here/../../sanitizers/check_reports.py
reports=
if [ "${QUENLOW_SANITIZE:-}" = address ]; then
  reports=$(mktemp -d /tmp/quenlow-window-reports-XXXXXX)
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}$("$check" --asan-options):log_path=$reports/asan:exitcode=0"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}suppressions=$here/../../sanitizers/ubsan.supp"
fi

# The tray test starts the program on a private session bus with a StatusNotifier watcher.
# The WebDriver session runs under a window manager (openbox, without configuration), which
# maximises and restores windows as a desktop does; the plain start runs without one.
status=0
"$here/with_xvfb.sh" -screen 0 2560x1440x24 -- bash -c '
  set -e
  "$0/smoke.sh" "$1" "$2"
  /usr/bin/python3 "$0/tray_test.py" "$1" "$0/../../../frontend/src/assets/icon.png"
  openbox --sm-disable --config-file /dev/null > /dev/null 2>&1 &
  wm=$!
  trap "kill $wm 2>/dev/null || true" EXIT
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  # One window at a time: the window test counts the visible windows of the program.
  QUENLOW_BINARY="$1" SHOT_DIR="$2" node --test "$0/window.test.mjs"
  for file in "$0"/*.test.mjs; do
    [ "$(basename "$file")" = window.test.mjs ] && continue
    QUENLOW_BINARY="$1" SHOT_DIR="$2" node --test "$file"
  done
' "$here" "$binary" "$shot_dir" || status=$?
echo "screenshots in $shot_dir"
if [ -n "$reports" ]; then
  "$check" --library-leaks "$reports" || status=1
  rm -rf "$reports"
fi
exit "$status"
