#!/usr/bin/env bash
# Runs every benchmark and prints one table: bench.sh BUILD_DIR
set -euo pipefail

echo '| workload | ours | peer | ratio | target |'
echo '|---|---|---|---|---|'
for benchmark in "$1"/bench/*_bench; do
  "$benchmark"
done
