#!/bin/sh
# Runs the URL driver on a fixed set of request lines and compares its
# output with the expected lines. Arguments: driver, requests, expected.
set -eu
actual=$("$1" < "$2")
expected=$(cat "$3")
if [ "$actual" != "$expected" ]; then
  echo "url_driver output differs:" >&2
  printf '%s\n' "$actual" | diff "$3" - >&2 || true
  exit 1
fi
