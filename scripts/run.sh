#!/bin/sh
# Sets the machine up, builds everything in build/ and starts Velmora Menu
# on the user's desktop, in the foreground (Ctrl-C, or its Quit, ends it).
# The helper is optional: without it the program waits 10 seconds for an
# answer and then goes on. Arguments are handed to the program; while a copy
# runs, a start reaches that copy (its URLs, or bringing it forward) instead.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so Velmora Menu has nowhere to show." >&2
  echo "Run this from a desktop session (an X11 desktop, or XWayland on a Wayland one)." >&2
  exit 1
fi
echo "Starting Velmora Menu; its status item appears in the tray (or at the top right of the screen)."
exec "build/bin/Velmora Menu.app/Contents/MacOS/VelmoraMenu" "$@"
