#!/bin/sh
# Runs a built test tree's suite on two processors that are kept busy at the
# same time, as a loaded machine would: one endless loop on each of them.
#   scripts/test-under-load.sh <build folder> <cpu> <cpu> [ctest options...]
# e.g. scripts/test-under-load.sh build-asan 6 7 -R 'ConnectionLimits'
set -eu
if [ $# -lt 3 ]; then
  echo "usage: $0 <build folder> <cpu> <cpu> [ctest options...]" >&2
  exit 2
fi
folder=$1 first=$2 second=$3
shift 3
loops=""
stop() {
  for pid in $loops; do kill "$pid" 2>/dev/null || true; done
}
trap stop EXIT INT TERM
for cpu in "$first" "$second"; do
  taskset -c "$cpu" sh -c 'while :; do :; done' &
  loops="$loops $!"
done
cd "$folder"
taskset -c "$first,$second" ctest --output-on-failure -j2 --timeout 300 "$@"
