#!/usr/bin/env bash
# The README check on a small checkout of its own: names that exist pass, and a missing file, a
# command, a plugin command and an event the program does not have, and a table the schema does
# not make each fail, named in the check's words.
#   check_readmes_test.sh ROOT CHECK_SCRIPT CMAKE PROGRAM
set -euo pipefail
root=$1
check=$2
cmake=$3
program=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

tree() {  # tree NAME TEXT: a checkout whose src/db/README.md holds TEXT
  mkdir -p "$tmp/$1/src/db/init" "$tmp/$1/tests/db"
  cp "$root"/src/db/init/*.cpp "$tmp/$1/src/db/init/"
  touch "$tmp/$1/tests/db/pool_test.cpp"
  printf '# checkout\n' >"$tmp/$1/README.md"
  printf '%s\n' "$2" >"$tmp/$1/src/db/README.md"
}
run() {  # run NAME: the check on checkout NAME, its output in NAME.out
  "$cmake" -DROOT="$tmp/$1" -DPROGRAM="$program" -P "$check" >"$tmp/$1.out" 2>&1
}
expect_fault() {  # expect_fault NAME TEXT: the check fails on checkout NAME and says TEXT
  if run "$1"; then
    echo "the README check passed the planted $1:" >&2
    cat "$tmp/$1.out" >&2
    exit 1
  fi
  grep -qF "$2" "$tmp/$1.out" || {
    echo "the README check did not say: $2" >&2
    cat "$tmp/$1.out" >&2
    exit 1
  }
}

tree good 'The schema (`init/schema.cpp`, `src/db/init/`, `schema.cpp`, `pool_test.cpp`) makes the
`chats` table; `get_setting` {"key"} reads a setting, the `set_setting` command writes one and
`plugin:window|minimize` minimises; `agent:tool_call` says so. Its `NAME.test.mjs`, `soul.md`.'
run good || {
  echo "the README check refused names that exist:" >&2
  cat "$tmp/good.out" >&2
  exit 1
}

tree file 'See `init/nowhere.cpp`.'
expect_fault file 'src/db/README.md:1: `init/nowhere.cpp` names no file or folder'
tree pair 'See `init/schema.cpp/.h`.'
expect_fault pair '`init/schema.h` names no file or folder'
tree command 'Then
`no_such_command` {"id"} runs.'
expect_fault command 'src/db/README.md:2: `no_such_command` is no command of the program'
tree plugin 'The `plugin:window|fly` plugin.'
expect_fault plugin '`plugin:window|fly` is no command of the program'
tree event 'It emits `agent:no_such_event`.'
expect_fault event '`agent:no_such_event` is no event of the program'
tree table 'Rows of the `no_such_rows` table.'
expect_fault table '`no_such_rows` is no table of the schema'
echo "the README check refuses every planted name"
