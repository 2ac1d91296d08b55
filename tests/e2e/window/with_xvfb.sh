#!/usr/bin/env bash
# Runs a command on an X server of its own. Xvfb picks a free display itself (-displayfd) and
# admits only the holders of a new cookie; DISPLAY and XAUTHORITY hand both to the command. No
# display number is guessed, so other X servers, running or starting at the same moment, change
# nothing. The server ends with the command (or with this script, however it ends), and the
# script ends with the command's status.
#   with_xvfb.sh [XVFB_OPTION...] -- COMMAND [ARG...]
set -euo pipefail
options=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
  options+=("$1")
  shift
done
if [ $# -lt 2 ]; then
  echo "usage: with_xvfb.sh [XVFB_OPTION...] -- COMMAND [ARG...]" >&2
  exit 2
fi
shift

own=$(mktemp -d "${TMPDIR:-/tmp}/quenlow-xvfb-XXXXXX")
server=
finish() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$own"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

# The cookie is written for any display ("wild" family, no number): the server reads it at its
# start, before it has chosen its number.
protocol=$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
: >"$own/auth"
printf 'ffff 0000 0000 0012 %s 0010 %s\n' "$protocol" "$(mcookie)" |
  xauth -q -f "$own/auth" nmerge -
# Xvfb writes its display number to the pipe once it accepts clients; it gets SIGTERM when this
# script dies without its trap (a time-out's SIGKILL).
mkfifo "$own/display"
setpriv --pdeathsig TERM Xvfb -displayfd 3 -auth "$own/auth" -nolisten tcp "${options[@]}" \
  3>"$own/display" </dev/null 2>"$own/server.log" &
server=$!
display=
read -r -t 60 display <"$own/display" || true
if [ -z "$display" ]; then
  echo "with_xvfb.sh: Xvfb gave no display number:" >&2
  tail -n 20 "$own/server.log" >&2
  exit 1
fi

status=0
DISPLAY=:$display XAUTHORITY=$own/auth "$@" || status=$?
exit "$status"
