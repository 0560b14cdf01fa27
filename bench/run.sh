#!/usr/bin/env bash
# Measures the full run of the sample deployment (opening line, 35 characters, verdict) against a
# minimal static C program that does the same reads and writes and nothing else, and prints one
# table: wall time (median of paired runs, and hyperfine's mean), peak resident memory,
# instructions executed (callgrind), executable size and the clean build time.
#   bash bench/run.sh [PAIRED_RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-2000}
out=build-bench
bash scripts/setup.sh
missing=()
for package in hyperfine valgrind gcc; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
        missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
fi

# A clean release build of the program and its sample deployment, timed.
rm -rf "$out"
start=$(date +%s.%N)
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$out" --target quorvel deployment >/dev/null
build_seconds=$(awk "BEGIN {printf \"%.1f\", $(date +%s.%N) - $start}")

cc -O2 -static bench/minimal.c -o "$out/minimal"
cc -O2 bench/paired.c -o "$out/paired"
program="$out/bin/quorvel"
minimal="$out/minimal"
input="$out/answer.txt"
printf 'keys-of-amber-turn-in-silent-locks\n' >"$input"

# Both must do the whole run: the same bytes out.
if ! cmp -s <("$program" <"$input") <(printf 'Quorvel is listening. Type the answer and press Enter:\r\nThe gates stand open: your answer is true.\r\n'); then
    echo "quorvel did not write the verdict for the sample answer" >&2
    exit 1
fi
"$minimal" <"$input" >/dev/null

read -r wall_program wall_minimal ratio rss_program rss_minimal \
    < <("$out/paired" "$runs" "$input" "$program" "$minimal")

instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$1" <"$input" 2>&1 >/dev/null |
        awk '/Collected/ {print $4}'
}
ins_program=$(instructions "$program")
ins_minimal=$(instructions "$minimal")

hyperfine --warmup 50 --runs 1000 --export-csv "$out/hyperfine.csv" \
    "$program < $input" "$minimal < $input" >/dev/null
hf_program=$(awk -F, 'NR==2 {printf "%.0f ± %.0f", $2*1e6, $3*1e6}' "$out/hyperfine.csv")
hf_minimal=$(awk -F, 'NR==3 {printf "%.0f ± %.0f", $2*1e6, $3*1e6}' "$out/hyperfine.csv")

size_program=$(stat -c %s "$program")
stripped="$out/quorvel.stripped"
strip -o "$stripped" "$program"
size_stripped=$(stat -c %s "$stripped")
size_minimal=$(stat -c %s "$minimal")

verdict() { if awk "BEGIN {exit !($1)}"; then echo met; else echo MISSED; fi; }
ins_ratio=$(awk "BEGIN {printf \"%.2f\", $ins_program / $ins_minimal}")

echo
echo "Machine: $(nproc) cores, $(awk '/model name/ {sub(/.*: /, ""); print; exit}' /proc/cpuinfo)"
echo
echo "| figure | quorvel | minimal C | quorvel / minimal | target | |"
echo "|---|---|---|---|---|---|"
echo "| wall time, median of $runs paired runs (µs) | $wall_program | $wall_minimal | $ratio | ≤ 1.15 | $(verdict "$ratio <= 1.15") |"
echo "| wall time, hyperfine mean ± σ (µs) | $hf_program | $hf_minimal | | | |"
echo "| peak resident memory (KiB) | $rss_program | $rss_minimal | | ≤ 2048 | $(verdict "$rss_program <= 2048") |"
echo "| instructions executed (callgrind) | $ins_program | $ins_minimal | $ins_ratio | | |"
echo "| executable size, as built / stripped (bytes) | $size_program / $size_stripped | $size_minimal | | | |"
echo "| clean build of program and deployment (s) | $build_seconds | | | | |"
