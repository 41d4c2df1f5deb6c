#!/bin/sh
# Sets the machine up and builds everything. The programs themselves are not
# built yet: this builds the platform layer and the package, then says so.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
echo "Built the platform layer and the package in ./build."
echo "Velmora Menu and com.Quarnix.Velmora.Agent are not built yet; there is nothing to run."
