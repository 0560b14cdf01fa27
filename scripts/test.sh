#!/usr/bin/env bash
# Sets up the machine, builds the program for Linux and for Windows, and runs every test: the
# Linux suites natively (in the default configuration and again in Release, whose -O3 brings other
# warnings), again under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows suites under
# Wine, the end-to-end table against both executables, and each fuzzer for a short while
# (QUORVEL_FUZZ_SECONDS each, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
fuzz_seconds=${QUORVEL_FUZZ_SECONDS:-60}

bash scripts/setup.sh windows fuzz

# One Wine prefix for the whole run, set up by the first configure that needs it (the builds keep
# its name for their tests); its server is kept up from the Windows build on.
export WINEPREFIX="$root/build-win/wine-prefix"
trap 'wineserver -k 2>/dev/null || true' EXIT

timings=()
phase() {
    local name=$1
    shift
    local start=$SECONDS
    "$@"
    timings+=("$name $((SECONDS - start))s")
}

linux_build() {
    cmake -S . -B build -G Ninja -DQUORVEL_WINDOWS_PROGRAM="$root/build-win/bin/quorvel.exe"
    cmake --build build
}
windows_build() {
    # The server, kept up, and Wine's services, started here with their output going nowhere: the
    # first program run under a server that stays would otherwise start them with its own output,
    # a pipe of Ninja's or CTest's, which they would then hold open for good.
    wineserver -p
    wineboot -i >/dev/null 2>&1
    cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
    cmake --build build-win
}
release_build() {
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release
    cmake --build build-release
}
sanitizer_build() {
    cmake -S . -B build-asan -G Ninja -DQUORVEL_SANITIZE=ON
    cmake --build build-asan
}
linux_tests() { ctest --test-dir build --output-on-failure -j "$(nproc)" -E '^windows\.'; }
release_tests() { ctest --test-dir build-release --output-on-failure -j "$(nproc)"; }
sanitizer_tests() { ctest --test-dir build-asan --output-on-failure -j "$(nproc)"; }
windows_tests() {
    ctest --test-dir build-win --output-on-failure -j "$(nproc)"
    ctest --test-dir build --output-on-failure -j "$(nproc)" -R '^windows\.'
}

phase "Linux build" linux_build
phase "Linux tests" linux_tests
phase "Release build" release_build
phase "Release tests" release_tests
phase "Windows build" windows_build
phase "Windows tests under Wine" windows_tests
phase "Sanitizer build" sanitizer_build
phase "Sanitizer tests" sanitizer_tests
phase "Fuzzing" bash fuzz/run.sh "$fuzz_seconds"

printf 'Wall time: %s\n' "$(IFS=';'; echo "${timings[*]}" | sed 's/;/; /g')"
