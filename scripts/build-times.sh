#!/bin/sh
# Compiler and linker launcher that logs what each build step costs:
# appends "<user+sys seconds> <output file>" to $ZR_BUILD_TIMES for each
# command, so a build's CPU time can be summed and its heaviest steps found.
#   cmake -DCMAKE_CXX_COMPILER_LAUNCHER=$PWD/scripts/build-times.sh \
#         -DCMAKE_CXX_LINKER_LAUNCHER=$PWD/scripts/build-times.sh ...
#   sort -n build-times.log | tail; awk '{s+=$1} END {print s}' build-times.log
log="${ZR_BUILD_TIMES:-/tmp/zr-build-times.log}"
out=?
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out="$arg"
  prev="$arg"
done
/usr/bin/time -f "%U %S" -o "$log.$$" "$@"
status=$?
[ -s "$log.$$" ] && tail -n 1 "$log.$$" | awk -v out="$out" '{ printf "%.2f %s\n", $1 + $2, out }' >>"$log"
rm -f "$log.$$"
exit $status
