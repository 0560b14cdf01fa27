#!/usr/bin/env bash
# Sets up the machine, builds the program for Linux and for Windows, and runs every test: the
# Linux suites natively, the Windows suites under Wine, and the end-to-end table against both
# executables.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash scripts/setup.sh windows

# One Wine prefix for the whole run, started once and kept up while the tests run.
export WINEPREFIX="$root/build-win/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT

SECONDS=0
cmake -S . -B build -G Ninja -DQUORVEL_WINDOWS_PROGRAM="$root/build-win/bin/quorvel.exe"
cmake --build build
linux_build=$SECONDS

SECONDS=0
wineserver -p
wineboot -i >/dev/null 2>&1
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
cmake --build build-win
windows_build=$SECONDS

SECONDS=0
ctest --test-dir build --output-on-failure -j "$(nproc)" -E '^windows\.'
linux_tests=$SECONDS

SECONDS=0
ctest --test-dir build-win --output-on-failure -j "$(nproc)"
ctest --test-dir build --output-on-failure -j "$(nproc)" -R '^windows\.'
windows_tests=$SECONDS

echo "Wall time: Linux build ${linux_build}s, tests ${linux_tests}s;" \
     "Windows build ${windows_build}s, tests under Wine ${windows_tests}s"
