#!/usr/bin/env bash
# scripts/check-headers against planted headers: two that bring what they use pass (one of them
# uses the whole JSON library); one that counts on its includers for a header of the project and
# one that uses a JSON value with only its forward declaration fail, named with the compiler's
# words; the sweep's list of headers.
#   check_headers_test.sh REPO BUILD_DIR
set -euo pipefail
repo=$1
build_dir=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '#pragma once\n#include "support/json/value.h"\nstruct Whole { quenlow::json::Style style; };\n' \
  >"$tmp/whole.h"
printf '#pragma once\n#include <string>\n#include <nlohmann/json.hpp>\n%s\n' \
  'inline std::string dumped(const nlohmann::json& value) { return value.dump(); }' >"$tmp/library.h"
printf '#pragma once\nstruct Lacking { quenlow::json::Style style; };\n' >"$tmp/lacking.h"
printf '#pragma once\n#include "support/json/value.h"\n%s\n' \
  'inline auto members(const quenlow::json::Value& value) { return value.size(); }' >"$tmp/forward.h"

QUENLOW_BUILD_DIR=$build_dir "$repo/scripts/check-headers" "$tmp/whole.h" "$tmp/library.h" \
  >"$tmp/out" 2>&1 || {
  echo "a header that compiles on its own was refused:" >&2
  cat "$tmp/out" >&2
  exit 1
}
if QUENLOW_BUILD_DIR=$build_dir "$repo/scripts/check-headers" "$tmp/whole.h" "$tmp/lacking.h" \
  "$tmp/forward.h" >"$tmp/out" 2>&1; then
  echo "a header that does not compile on its own passed:" >&2
  cat "$tmp/out" >&2
  exit 1
fi
grep -q "lacking.h does not compile on its own" "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }
grep -q "use of undeclared identifier 'quenlow'" "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }
if grep -q "whole.h does not compile" "$tmp/out"; then cat "$tmp/out" >&2; exit 1; fi
grep -q "forward.h does not compile on its own" "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }
grep -q "implicit instantiation of undefined template" "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }
grep -q "2 of 3 headers do not compile alone" "$tmp/out" || { cat "$tmp/out" >&2; exit 1; }

# The sweep leaves out a header whose own source opens a unity unit, or is compiled alone, and
# includes it first; a header whose source follows another source in a unit is checked.
QUENLOW_BUILD_DIR=$build_dir "$repo/scripts/check-headers" --list >"$tmp/list"
listed() { grep -qx "$1" "$tmp/list"; }
unit=$build_dir/src/services/scheduler/CMakeFiles/quenlow_services_scheduler.dir/Unity/unity_0_cxx.cxx
if [ -f "$unit" ]; then
  mapfile -t members < <(sed -n "s|^#include \"$repo/\(.*\)\.cpp\"$|\1.h|p" "$unit")
  if listed "${members[0]}" || ! listed "${members[1]}"; then
    echo "of ${members[*]:0:2}, only the second should be listed" >&2
    cat "$tmp/list" >&2
    exit 1
  fi
elif listed src/services/tools/registry.h; then
  cat "$tmp/list" >&2
  exit 1
fi
if grep -qx "QUENLOW_UNITY:BOOL=ON" "$build_dir/CMakeCache.txt"; then
  listed tests/services/tools/tool_fixture.h || { cat "$tmp/list" >&2; exit 1; }
elif listed tests/services/tools/tool_fixture.h; then
  cat "$tmp/list" >&2
  exit 1
fi

# What the build compiled with only standard headers before it stands for the first project
# header that in turn includes with only standard headers before: the sweep leaves that one out.
first_own() {  # first_own FILE: that header of FILE, relative to the repository
  local line name base
  line=$(grep -m1 -E '^#include ("|<[^>]*[./])' "$1") || return 1
  [[ $line =~ ^#include\ \"([^\"]+)\" ]] || return 1
  name=${BASH_REMATCH[1]}
  for base in "$(dirname "$1")" "$repo/src" "$repo/tests"; do
    if [ -f "$base/$name" ]; then
      realpath --relative-to="$repo" "$base/$name"
      return 0
    fi
  done
  return 1
}
chained=
while read -r unit; do
  opener=$(sed -n 's|^#include "\(.*\.cpp\)"$|\1|p' "$unit" | head -n 1)
  [ -n "$opener" ] || continue
  first=$(first_own "$opener") && chained=$(first_own "$repo/$first") && break
done < <(find "$build_dir" -path '*/Unity/unity_*_cxx.cxx' | sort)
if [ -n "$chained" ] && listed "$chained"; then
  echo "$chained comes first after $first, which the build compiled first: it should not be listed" >&2
  exit 1
fi
