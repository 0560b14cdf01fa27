#!/usr/bin/env bash
# Builds the three fuzzers with Clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build-fuzz/ and runs each for SECONDS seconds (60 unless given). The committed seeds are copied
# into a working corpus under build-fuzz/, so what a run adds stays out of the source tree. Exits
# non-zero when a fuzzer finds a failing input, and says where it is.
#   fuzz/run.sh [SECONDS]
# Needs clang, libclang-rt-<version>-dev, cmake and ninja.
set -euo pipefail

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: $0 [SECONDS]   (a whole number of seconds per fuzzer, 60 by default)" >&2
    exit 2
fi

cd "$(dirname "$0")/.."
root="$(pwd)"
build="$root/build-fuzz"
targets=(metadata_loader stage_table console_reader)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DQUORVEL_FUZZ=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fuzzers=()
for target in "${targets[@]}"; do
    fuzzers+=("fuzz_$target")
done
# The metadata builder too: a whole valid metadata file (too large to commit) joins the seeds.
cmake --build "$build" --target "${fuzzers[@]}" quorvel-metadata

jobs="$build/fuzz-runs"
rm -rf "$jobs"
mkdir -p "$jobs"
for target in "${targets[@]}"; do
    mkdir -p "$jobs/$target/corpus" "$jobs/$target/artifacts"
    cp -R "$root/fuzz/corpus/$target/." "$jobs/$target/corpus/"
    find "$root/fuzz/regressions/$target" -type f ! -name 'README.md' ! -name '.*' \
        -exec cp {} "$jobs/$target/corpus/" \;
done
"$build/bin/quorvel-metadata" "$root/deploy/sample.stages" \
    "$jobs/metadata_loader/corpus/built_from_sample"

failed=()
for target in "${targets[@]}"; do
    echo "=== fuzz_$target for ${seconds}s"
    status=0
    "$build/bin/fuzz_$target" "$jobs/$target/corpus" \
        -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$jobs/$target/artifacts/" \
        >"$jobs/$target/log" 2>&1 || status=$?
    grep -E '^(#[0-9]+ +DONE|stat::number_of_executed_units)' "$jobs/$target/log" || true
    if [ "$status" -ne 0 ]; then
        failed+=("$target")
        echo "fuzz_$target FAILED (exit $status); the end of its log ($jobs/$target/log):" >&2
        tail -n 40 "$jobs/$target/log" >&2
        for file in "$jobs/$target/artifacts/"{crash,leak,timeout,oom}-*; do
            if [ -e "$file" ]; then
                echo "  failing input: $file" >&2
            fi
        done
        echo "  once understood, keep it in fuzz/regressions/$target/ so every build replays it" >&2
    fi
done

if [ "${#failed[@]}" -ne 0 ]; then
    echo "failing inputs found by: ${failed[*]}" >&2
    exit 1
fi
echo "no failing input found (${seconds}s per fuzzer)"
