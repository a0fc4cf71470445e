#!/usr/bin/env bash
# A fuzz campaign: runs every fuzz target (or those named) for SECONDS each (or until RUNS executions
# when RUNS is set, whichever comes first), one after the other on
# one core, with inputs up to 1 MB and the target's dictionary, starting from the corpus kept in the
# repository. Afterwards what the run found is merged (libFuzzer -merge: only inputs that add coverage)
# into tests/fuzz/corpus/<target>, inputs up to MAX_KEEP bytes (default 64 KB: the repository keeps
# small inputs; long ones grow again from them); the inputs kept before stay. Crashes are written to build/native/fuzz-artifacts/ and fail the script.
# Memory is bounded as in the test command (no allocation of 32 MB, peak RSS_MB), so a cost many
# times an input's size is a crash. JOBS > 1 runs that many fuzzing processes per target (libFuzzer
# -fork), so that RUNS=10000000 is reached in hours rather than days.
# Prints one line per target: executions, executions per second, coverage (edges), features, corpus
# files and bytes.
#
# Usage: tests/fuzz/campaign.sh SECONDS [target...]    (SECONDS 0: until RUNS executions)
#   needs the fuzzers built: cmake --build --preset native --target vantrel_fuzzers
#   VANTREL_FUZZ_BIN (default build/native/fuzz-build), MAX_KEEP (bytes), RUNS (executions),
#   JOBS (processes per target, default 1), RSS_MB (default 160), MAX_LEN (input bytes, default 1 MB)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:?usage: campaign.sh SECONDS [target...]}
shift
bin=${VANTREL_FUZZ_BIN:-$root/build/native/fuzz-build}
max_keep=${MAX_KEEP:-65536}
runs=()
[ -n "${RUNS:-}" ] && runs=(-runs="$RUNS")
jobs=${JOBS:-1}
fork=()
[ "$jobs" -gt 1 ] && fork=(-fork="$jobs" -ignore_crashes=0)
rss_mb=${RSS_MB:-160}
max_len=${MAX_LEN:-1048576}
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16}
targets=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ ${#targets[@]} -eq 0 ]; then
  echo "include($here/project/targets.cmake)
message(\"\${VANTREL_FUZZ_TARGETS}\")" >"$work/list.cmake"
  mapfile -t targets < <(cmake -P "$work/list.cmake" 2>&1 | tr ';' '\n')
fi
artifacts=$root/build/native/fuzz-artifacts
mkdir -p "$artifacts"
failed=0
printf '%-20s %12s %9s %8s %8s %7s %10s\n' target executions execs/s cov ft files bytes
for t in "${targets[@]}"; do
  [ -x "$bin/$t" ] || { echo "$t: not built ($bin/$t)" >&2; failed=1; continue; }
  kept=$here/corpus/$t
  mkdir -p "$kept" "$work/$t"
  dict=()
  [ -f "$here/dict/$t.dict" ] && dict=(-dict="$here/dict/$t.dict")
  log=$work/$t.log
  start=$(date +%s)
  if ! "$bin/$t" -max_total_time="$seconds" -max_len="$max_len" -malloc_limit_mb=32 -rss_limit_mb="$rss_mb" \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts/$t-" "${fork[@]}" "${runs[@]}" "${dict[@]}" \
      "$work/$t" "$kept" >"$log" 2>&1; then
    echo "$t: FAILED (see $artifacts, log $log)" >&2
    tail -40 "$log" >&2
    failed=1
    continue
  fi
  took=$(($(date +%s) - start))
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  # With -fork the last status line counts the executions of every job.
  [ -z "$execs" ] && execs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  find "$work/$t" -type f -size +"$max_keep"c -delete
  "$bin/$t" -merge=1 -max_len="$max_keep" "$kept" "$work/$t" >"$work/$t.merge.log" 2>&1
  files=$(find "$kept" -type f | wc -l)
  bytes=$(du -cb "$kept"/* 2>/dev/null | tail -1 | cut -f1)
  printf '%-20s %12s %9s %8s %8s %7s %10s\n' "$t" "${execs:-?}" "$((${execs:-0} / (took > 0 ? took : 1)))" \
    "${cov:-?}" "${ft:-?}" "$files" "${bytes:-0}"
done
exit $failed
