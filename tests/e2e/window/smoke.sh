#!/usr/bin/env bash
# The program as a person starts it, on an X display: its window appears at the configured
# size, shows the page, and closing it from the page's title bar ends the process.
#   smoke.sh QUENLOW_BINARY SHOT_DIR
# Prints "N passed, N failed"; every process it starts is ended by its id.
set -uo pipefail
binary=$1
shot_dir=$2
home=$(mktemp -d /tmp/quenlow-smoke-XXXXXX)
mkdir -p -m 700 "$home/data" "$home/run" "$home/config" "$home/share"
passed=0
failed=0
pid=

check() {  # check NAME CONDITION-EXIT-STATUS
  if [ "$2" -eq 0 ]; then
    echo "ok - $1"
    passed=$((passed + 1))
  else
    echo "not ok - $1"
    failed=$((failed + 1))
  fi
}

finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
  fi
  if [ "$failed" -gt 0 ]; then
    echo "the program's output:"
    tail -n 40 "$home/out.log"
  fi
  rm -rf "$home"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
trap 'finish; exit $?' EXIT

QUENLOW_DATA_DIR=$home/data XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/config \
  XDG_DATA_HOME=$home/share "$binary" > "$home/out.log" 2>&1 &
pid=$!

# The window: its id and geometry once it is mapped (two busy cores may take a while).
window=
for _ in $(seq 300); do
  window=$(xwininfo -root -tree 2>/dev/null | awk '/"Quenlow": \("quenlow"/ {print $1; exit}')
  [ -n "$window" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
check "the main window appears" "$([ -n "$window" ]; echo $?)"
[ -n "$window" ] || exit 1
# The window carries the program's icon, whether or not a tray shows it.
icons=$(xprop -id "$window" _NET_WM_ICON | grep -c "Icon (16 x 16)")
check "the window carries _NET_WM_ICON with a 16x16 icon" "$([ "$icons" -ge 1 ]; echo $?)"
geometry=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
check "the window is 1280x800 (got $geometry)" "$([ "$geometry" = 1280x800 ]; echo $?)"
origin=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4} END {print x, y}')
read -r left top <<< "$origin"
read -r screen_w screen_h <<< "$(xwininfo -root | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}')"
centre_left=$(((screen_w - 1280) / 2))
centre_top=$(((screen_h - 800) / 2))
check "the window opens centred on the ${screen_w}x${screen_h} screen (at $left,$top)" \
  "$([ "$left" = "$centre_left" ] && [ "$top" = "$centre_top" ]; echo $?)"

# The page is drawn when the window shows far more than a blank view's colours.
colours=0
for _ in $(seq 120); do
  import -window "$window" "$shot_dir/window-smoke.png" 2>/dev/null &&
    colours=$(convert "$shot_dir/window-smoke.png" -format %k info: 2>/dev/null || echo 0)
  [ "$colours" -gt 200 ] && break
  sleep 0.5
done
check "a screenshot shows the page ($colours colours)" "$([ "$colours" -gt 200 ]; echo $?)"

# The close button sits at the right end of the page's 36-pixel title bar.
xdotool mousemove --sync $((left + 1280 - 23)) $((top + 18)) click 1
ended=1
for _ in $(seq 300); do
  if ! kill -0 "$pid" 2>/dev/null; then ended=0; break; fi
  sleep 0.1
done
status=
if [ "$ended" -eq 0 ]; then wait "$pid"; status=$?; pid=; fi
check "closing the window ends the process (status $status)" \
  "$([ "$ended" -eq 0 ] && [ "$status" = 0 ]; echo $?)"
