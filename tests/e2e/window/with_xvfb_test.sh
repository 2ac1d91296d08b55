#!/usr/bin/env bash
# with_xvfb.sh against other X servers: several started at one moment each get a server of their
# own, which only their cookie opens; the command's status comes back; the server ends with the
# script, even when the script is killed outright.
#   with_xvfb_test.sh
# Prints "N passed, N failed"; every process it starts is ended by its id.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run=$here/with_xvfb.sh
tmp=$(mktemp -d)
passed=0
failed=0
started=()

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
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
trap 'finish; exit $?' EXIT

# Waits up to 30 s for `$@` to hold.
eventually() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
ended() { ! kill -0 "$1" 2>/dev/null; }

# What a command sees on its display: the display, whether its cookie opens it and whether no
# cookie is refused, and the server's process (the script's other child).
cat >"$tmp/probe.sh" <<'EOF'
#!/usr/bin/env bash
out=$1
xprop -root >/dev/null 2>&1; with_cookie=$?
XAUTHORITY=/dev/null xprop -root >/dev/null 2>&1; without_cookie=$?
echo "$DISPLAY $with_cookie $without_cookie $(pgrep -P "$PPID" -x Xvfb)" >"$out"
exit 7
EOF
chmod +x "$tmp/probe.sh"

# Four scripts at one moment.
for i in 1 2 3 4; do
  "$run" -- "$tmp/probe.sh" "$tmp/seen$i" &
  started+=($!)
done
statuses=()
for pid in "${started[@]}"; do
  status=0
  wait "$pid" || status=$?
  statuses+=("$status")
done
started=()
check "each script ends with its command's status (${statuses[*]})" \
  "$([ "${statuses[*]}" = "7 7 7 7" ]; echo $?)"
displays=$(cat "$tmp"/seen* 2>/dev/null | awk '{print $1}' | sort -u | wc -l)
check "four scripts started at once get four displays" "$([ "$displays" -eq 4 ]; echo $?)"
opened=$(cat "$tmp"/seen* 2>/dev/null | awk '$2 == 0 && $3 != 0' | wc -l)
check "each display opens with its cookie and refuses a client without one" \
  "$([ "$opened" -eq 4 ]; echo $?)"
servers=$(awk '$4 != "" {print $4}' "$tmp"/seen* 2>/dev/null)
left=0
for server in $servers; do ended "$server" || left=$((left + 1)); done
check "every server ended with its script ($(echo $servers | wc -w) seen, $left left)" \
  "$([ -n "$servers" ] && [ "$left" -eq 0 ]; echo $?)"

# A script killed outright takes its server with it.
"$run" -- bash -c 'echo "$$ $(pgrep -P "$PPID" -x Xvfb)" >"$0.part" && mv "$0.part" "$0" && exec sleep 600' \
  "$tmp/killed" &
script=$!
started+=("$script")
eventually test -s "$tmp/killed"
read -r command server <"$tmp/killed" 2>/dev/null || true
started+=(${command:-})
kill -KILL "$script"
{ wait "$script"; } 2>/dev/null
check "a server outlives no script killed with SIGKILL" \
  "$([ -n "${server:-}" ] && eventually ended "$server"; echo $?)"

status=0
"$run" true >/dev/null 2>&1 || status=$?
check "a call without -- is refused (status $status)" "$([ "$status" -eq 2 ]; echo $?)"
