#!/usr/bin/env bash
# Sets up the machine, builds the program with its sample deployment and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh >&2
cmake -S . -B build -G Ninja >&2
cmake --build build --target quorvel deployment >&2
exec build/bin/quorvel
