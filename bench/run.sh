#!/usr/bin/env bash
# Measures the full run of the sample deployment (opening line, 35 characters, verdict) against two
# minimal static C programs that make the same reads and writes, both from bench/minimal.c: one
# that does nothing else, and one built with -DREAD_METADATA that also maps the same metadata file
# and reads every 8-byte word of it, as any program that checks its file before use must. Prints one
# table: wall time (median of rounds in which the three run in turn), peak resident memory,
# instructions executed (callgrind), executable size and the clean build time, each target with
# whether it was met.
# The target is set against the program that reads the file; the bare one shows the floor that no
# such program can reach.
#   bash bench/run.sh [PAIRED_RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-2000}
out=build-bench
bash scripts/setup.sh bench

# A clean release build of the program and its sample deployment, timed.
rm -rf "$out"
start=$(date +%s.%N)
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" --target quorvel deployment >/dev/null
build_seconds=$(awk "BEGIN {printf \"%.1f\", $(date +%s.%N) - $start}")

cc -O2 -static bench/minimal.c -o "$out/minimal"
# Beside quorvel, so that it finds the same Data/Metadata/global-metadata.dat.
cc -O2 -static -DREAD_METADATA bench/minimal.c -o "$out/bin/minimal_file"
cc -O2 bench/paired.c -o "$out/paired"
program="$out/bin/quorvel"
minimal="$out/minimal"
minimal_file="$out/bin/minimal_file"
input="$out/answer.txt"
printf 'keys-of-amber-turn-in-silent-locks\n' >"$input"

# Both must do the whole run: the same bytes out.
if ! cmp -s <("$program" <"$input") <(printf 'Quorvel is listening. Type the answer and press Enter:\r\nThe gates stand open: your answer is true.\r\n'); then
    echo "quorvel did not write the verdict for the sample answer" >&2
    exit 1
fi
for other in "$minimal" "$minimal_file"; do
    if ! cmp -s <("$program" <"$input") <("$other" <"$input"); then
        echo "$other did not write what quorvel writes" >&2
        exit 1
    fi
done

{
    read -r wall_program wall_minimal wall_file
    read -r ratio ratio_file
    read -r rss_program rss_minimal rss_file
} < <("$out/paired" "$runs" "$input" "$program" "$minimal" "$minimal_file")

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$input" 2>&1 >/dev/null |
        awk '/Collected/ {print $4}'
}
ins_program=$(instructions "$program")
ins_minimal=$(instructions "$minimal")
ins_file=$(instructions "$minimal_file")

size_program=$(stat -c %s "$program")
stripped="$out/quorvel.stripped"
strip -o "$stripped" "$program"
size_stripped=$(stat -c %s "$stripped")
size_minimal=$(stat -c %s "$minimal")
size_file=$(stat -c %s "$minimal_file")

verdict() { if awk "BEGIN {exit !($1)}"; then echo met; else echo MISSED; fi; }
ratio_of() { awk "BEGIN {printf \"%.2f\", $1 / $2}"; }

echo
echo "Machine: $(nproc) cores, $(awk '/model name/ {sub(/.*: /, ""); print; exit}' /proc/cpuinfo)"
echo
echo "| figure | quorvel | minimal C | minimal C reading the file | quorvel / minimal | quorvel / minimal reading the file | target | result |"
echo "|---|---|---|---|---|---|---|---|"
echo "| wall time, median of $runs rounds (µs) | $wall_program | $wall_minimal | $wall_file | $ratio | $ratio_file | ≤ 1.10 against the file | $(verdict "$ratio_file <= 1.10") |"
echo "| peak resident memory (KiB) | $rss_program | $rss_minimal | $rss_file | | | ≤ 2048 | $(verdict "$rss_program <= 2048") |"
echo "| instructions executed (callgrind) | $ins_program | $ins_minimal | $ins_file | $(ratio_of "$ins_program" "$ins_minimal") | $(ratio_of "$ins_program" "$ins_file") | | |"
echo "| executable size, as built / stripped (bytes) | $size_program / $size_stripped | $size_minimal | $size_file | | | | |"
echo "| clean build of program and deployment (s) | $build_seconds | | | | | | |"
echo
echo "The floor: minimal C reading the file takes $(ratio_of "$wall_file" "$wall_minimal") times as long" \
    "as the bare minimal C (medians above); no program that reads its whole metadata file before" \
    "use can come below it, so the bare ratio has no target."
