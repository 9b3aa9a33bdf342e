#!/usr/bin/env bash
# Installs what is needed, builds Corvane and starts it: ./run.sh [FILE] or ./run.sh OLD NEW
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target corvane corvane-dump
exec build/corvane "$@"
