#!/bin/sh
# Test set-up: fills an npm cache with the pinned market packages, so the tests run them with
# `npx -y` offline (npm_config_offline=true) and never reach past this machine.
# Usage: install_npm_servers.sh CACHE_DIR PACKAGE@VERSION...
set -eu
cache=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for package in "$@"; do
  name=${package%@*}
  version=${package##*@}
  if find "$cache/_npx" -path "*/node_modules/$name/package.json" 2>/dev/null |
    xargs -r grep -l "\"version\": \"$version\"" | grep -q .; then
    continue
  fi
  # The server starts, reads end of file on stdin and leaves; the folder is the filesystem
  # server's required argument (ignored by the others).
  npm_config_cache="$cache" npm_config_update_notifier=false npm_config_fund=false \
    timeout 300 npx -y "$package" "$scratch" </dev/null >/dev/null 2>&1 || true
  find "$cache/_npx" -path "*/node_modules/$name/package.json" 2>/dev/null |
    xargs -r grep -l "\"version\": \"$version\"" | grep -q . || {
    echo "could not install $package into $cache" >&2
    exit 1
  }
done
