#!/usr/bin/env bash
# The README's run command on a clean data folder: `scripts/run --headless` sets up, builds and
# starts the program, which answer an invoke and ends at the end of its input. Its standard
# output holds the answer alone.
#   run_test.sh REPO BUILD_DIR
set -euo pipefail
repo=$1
build_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/run"

answer=$(echo '{"id":1,"cmd":"get_auth_status","args":{}}' |
  QUENLOW_BUILD_DIR=$build_dir QUENLOW_DATA_DIR=$tmp/data XDG_RUNTIME_DIR=$tmp/run QUENLOW_LOG= \
    timeout 120 "$repo/scripts/run" --headless 2>"$tmp/stderr") || {
  echo "scripts/run failed:" >&2
  cat "$tmp/stderr" >&2
  exit 1
}
expected='{"id":1,"ok":{"authenticated":false}}'
if [ "$answer" != "$expected" ]; then
  printf 'expected on standard output:\n%s\ngot:\n%s\nstandard error:\n' "$expected" "$answer" >&2
  cat "$tmp/stderr" >&2
  exit 1
fi
[ -f "$tmp/data/quenlow.db" ] || { echo "no database in the new data folder" >&2; ls -la "$tmp/data" >&2; exit 1; }
