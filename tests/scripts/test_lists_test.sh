#!/usr/bin/env bash
# How the cases of a C++ suite are listed, on a project of one suite (test_lists/): a program
# slower to start than CMake's default five seconds is listed; a program that cannot list its
# cases fails the build, named; a configure that fails leaves lists CTest still reads.
#   test_lists_test.sh REPO
# Prints "N passed, N failed".
set -uo pipefail
repo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

check() {  # check NAME CONDITION-EXIT-STATUS [OUTPUT-FILE]
  if [ "$2" -eq 0 ]; then
    echo "ok - $1"
    passed=$((passed + 1))
  else
    echo "not ok - $1"
    [ -z "${3:-}" ] || tail -n 30 "$3"
    failed=$((failed + 1))
  fi
}

build=$tmp/build
configure() { cmake -S "$repo/tests/scripts/test_lists" -B "$build" -G Ninja -DQUENLOW_ROOT="$repo" "$@"; }
configure >"$tmp/configure.log" 2>&1
check "the project configures" $? "$tmp/configure.log"

LISTING_DELAY=7 cmake --build "$build" >"$tmp/slow.log" 2>&1 &&
  LISTING_DELAY=7 ctest --test-dir "$build" -N >>"$tmp/slow.log" 2>&1 &&
  grep -q "Listed.Passes" "$tmp/slow.log"
check "a program that takes seven seconds to start is listed" $? "$tmp/slow.log"

# The program is linked again, and so listed again, when it is missing.
rm -f "$build/test_listed"
LISTING_FAILS=1 cmake --build "$build" >"$tmp/failing.log" 2>&1
status=$?
named=$(grep -A2 "Error running test executable" "$tmp/failing.log" | grep -cF "Path: '$build/test_listed'")
check "a program that cannot list its cases fails the build (status $status), named" \
  "$([ "$status" -ne 0 ] && [ "$named" -eq 1 ]; echo $?)" "$tmp/failing.log"

cmake --build "$build" >"$tmp/again.log" 2>&1
check "the build passes again once the program lists its cases" $? "$tmp/again.log"
configure -DBREAK_CONFIGURE=ON >"$tmp/broken.log" 2>&1
check "the configure made to fail fails" "$([ $? -ne 0 ]; echo $?)" "$tmp/broken.log"
ctest --test-dir "$build" >"$tmp/ctest.log" 2>&1
status=$?
recursed=$(grep -c "recursion" "$tmp/ctest.log")
check "after a failed configure CTest reads the lists and runs the case (status $status)" \
  "$([ "$status" -eq 0 ] && [ "$recursed" -eq 0 ]; echo $?)" "$tmp/ctest.log"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
