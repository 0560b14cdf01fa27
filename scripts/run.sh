#!/usr/bin/env bash
# Sets up the machine, builds the program with its sample deployment and runs it. The folder
# `build` always holds the sample deployment: a deployment of your own is built in a folder of its
# own (README, "Making a deployment").
set -euo pipefail
cd "$(dirname "$0")/.."

sample="$PWD/deploy/sample.stages"
bash scripts/setup.sh >&2
cached=$(sed -n 's/^QUORVEL_STAGE_TABLE:FILEPATH=//p' build/CMakeCache.txt 2>/dev/null || true)
if [ -n "$cached" ] && [ "$cached" != "$sample" ]; then
    echo "run.sh: build/ was set up with another stage table; building the sample deployment" \
        "there again (build a deployment of your own in its own folder, e.g. build-deploy)" >&2
fi
cmake -S . -B build -G Ninja -DQUORVEL_STAGE_TABLE="$sample" >&2
cmake --build build --target quorvel deployment >&2
exec build/bin/quorvel
