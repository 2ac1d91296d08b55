#!/usr/bin/env bash
# The layer check against planted includes in a copy of src: an include that points up inside
# services, a services folder the order does not list and a row naming a folder that no include
# uses all fail, named in the check's words.
#   check_layers_test.sh SRC CHECK_SCRIPT CMAKE
set -euo pipefail
src=$1
check=$2
cmake=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

plant() {  # plant NAME FILE TEXT: a fresh copy of src with FILE holding TEXT
  rm -rf "$tmp/$1"
  cp -r "$src" "$tmp/$1"
  mkdir -p "$(dirname "$tmp/$1/$2")"
  printf '%s\n' "$3" >"$tmp/$1/$2"
}
plant_row() {  # plant_row NAME FOLDER USED: a fresh copy of src whose row of FOLDER also names USED
  rm -rf "$tmp/$1"
  cp -r "$src" "$tmp/$1"
  sed -i "s/^\(| [0-9]* | \`$2\` | [^|]* |\)\(.*\) |\$/\1\2, \`$3\` |/" "$tmp/$1/services/README.md"
}
expect_fault() {  # expect_fault NAME TEXT: the check fails on copy NAME and says TEXT
  if "$cmake" -DSRC="$tmp/$1" -P "$check" >"$tmp/$1.out" 2>&1; then
    echo "the layer check passed the planted $1:" >&2
    cat "$tmp/$1.out" >&2
    exit 1
  fi
  grep -qF "$2" "$tmp/$1.out" || {
    echo "the layer check did not say: $2" >&2
    cat "$tmp/$1.out" >&2
    exit 1
  }
}

plant upward services/scheduler/planted.cpp '#include "services/scheduled_runs/scheduled_run.h"'
expect_fault upward "services/scheduler/planted.cpp: services/scheduler (level"
expect_fault upward "includes services/scheduled_runs/scheduled_run.h of services/scheduled_runs"
expect_fault upward "1 includes against the layer order"

plant sideways services/agent/run/planted.cpp '#include "services/agent/loop/agent_loop.h"'
expect_fault sideways "services/agent/run/planted.cpp: services/agent/run (level"

plant unlisted services/unlisted/planted.cpp '#include "services/account/account_client.h"'
expect_fault unlisted "the folder services/unlisted has no row in services/README.md"

plant_row unused memory account
expect_fault unused "services/README.md: memory may include account, which no include of services/memory uses"
expect_fault unused "1 includes against the layer order"
echo "the layer check refuses every planted include"
