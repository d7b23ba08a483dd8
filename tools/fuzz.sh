#!/usr/bin/env bash
# Runs fuzz targets for a bounded time: fuzz.sh BUILD_DIR SECONDS [TARGET ...]
# With no TARGET names (`xml`, `midi`, ...) it runs them all, FUZZ_JOBS at a time (half the cores by
# default). A target starts from fuzz/seeds/<name>/ where that exists. Findings are left in
# BUILD_DIR/findings.
set -euo pipefail

run_target() {
  local build=$1 seconds=$2 target=$3
  local name
  name=$(basename "$target" _fuzzer)
  local corpora=("$build/corpus/$name")
  mkdir -p "${corpora[0]}" "$build/findings"
  [[ ! -d fuzz/seeds/$name ]] || corpora+=("fuzz/seeds/$name")

  if "$target" -max_total_time="$seconds" -timeout=25 -artifact_prefix="$build/findings/$name-" \
    "${corpora[@]}" >"$build/$name.log" 2>&1; then
    echo "$name: clean"
  else
    echo "$name: FINDING, see $build/$name.log"
    return 1
  fi
}
export -f run_target

build=$1
seconds=$2
shift 2

targets=()
if (($#)); then
  for name in "$@"; do
    target="$build/fuzz/${name%_fuzzer}_fuzzer"
    [[ -x $target ]] || { echo "fuzz.sh: no fuzz target $target" >&2; exit 2; }
    targets+=("$target")
  done
else
  targets=("$build"/fuzz/*_fuzzer)
fi

half=$(($(nproc) / 2))
jobs=${FUZZ_JOBS:-$((half > 0 ? half : 1))}

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -n 1 bash -c 'run_target "$@"' _ "$build" "$seconds"
