#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows walk, under Wine, of a share whose listings fail after the
# first few: a small tree seen through kd-slow-mount (FUSE, built here for
# this machine from bench/SlowMount.cpp) with --eio-after, mounted afresh
# for each of RUNS walks, each of which must say that its listing is not
# whole (the suite's FailingShareWindows case). Skipped, saying why, where
# FUSE cannot mount.
# Usage: windows_failing_share_check.sh SOURCE_DIR RUNS PROGRAM... (PROGRAM:
# the walk's suite, with what starts it under Wine before it)
set -euo pipefail
SOURCE="$1"
RUNS="$2"
shift 2
SKIP=77
WORK="$(mktemp -d)"
SERVER=
cleanup() {
  [[ -n $SERVER ]] && { fusermount3 -u -z "$WORK/share" 2>/dev/null || true; kill "$SERVER" 2>/dev/null || true; }
  rm -rf "$WORK"
}
trap cleanup EXIT

if [[ ! -e /dev/fuse ]] || ! command -v fusermount3 >/dev/null || ! pkg-config --exists fuse3; then
  echo "SKIP: FUSE cannot mount here (no /dev/fuse, fusermount3 or libfuse3-dev)"
  exit $SKIP
fi
g++ -std=c++20 -O2 -o "$WORK/kd-slow-mount" "$SOURCE/bench/SlowMount.cpp" $(pkg-config --cflags --libs fuse3)

# Four folders of two files, each with three subfolders of one file.
mkdir -p "$WORK/tree" "$WORK/share"
for top in a b c d; do
  mkdir "$WORK/tree/$top"
  touch "$WORK/tree/$top/f1" "$WORK/tree/$top/f2"
  for sub in x y z; do mkdir "$WORK/tree/$top/$sub" && touch "$WORK/tree/$top/$sub/g"; done
done
touch "$WORK/tree/uno" "$WORK/tree/dos"

mounted() { [[ $(stat -c %d "$WORK/share") != $(stat -c %d "$WORK") ]]; }
for ((run = 1; run <= RUNS; run++)); do
  "$WORK/kd-slow-mount" "$WORK/tree" "$WORK/share" 0 --eio-after 6 2>"$WORK/server.err" &
  SERVER=$!
  for _ in $(seq 100); do mounted && break; sleep 0.05; done
  if ! mounted; then
    echo "SKIP: FUSE cannot mount here: $(cat "$WORK/server.err")"
    exit $SKIP
  fi
  if ! KD_FAILING_SHARE="Z:${WORK//\//\\}\\share\\" "$SOURCE/cmake/wine-run" "$@" \
         --gtest_filter='FailingShareWindows.*' >"$WORK/run.out" 2>&1 ||
     ! grep -q '^\[  PASSED  \] 1 test' "$WORK/run.out" || grep -q SKIPPED "$WORK/run.out"; then
    cat "$WORK/run.out" >&2
    echo "FAIL: run $run of $RUNS gave a listing of the failing share as if whole" >&2
    exit 1
  fi
  fusermount3 -u -z "$WORK/share"
  kill "$SERVER" 2>/dev/null || true
  wait "$SERVER" 2>/dev/null || true
  SERVER=
done
echo "all $RUNS walks of the failing share said that their listing was not whole"
