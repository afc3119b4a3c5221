#!/usr/bin/env bash
# Runs one fuzz target of a fuzz build for a number of seconds, starting from the seed
# corpus and the regression inputs:
#
#   tests/fuzz/run.sh BUILD reader|pipeline SECONDS [WORK]
#
# New inputs go to WORK/corpus-NAME (kept between runs), failing inputs to
# WORK/artifacts-NAME/; WORK defaults to BUILD/fuzz. The run stops at the first failing
# input, or with KEEP_GOING=1 goes on to collect them all (libFuzzer's fork mode). The exit
# status is 1 when an input failed.
set -euo pipefail

build=$1 name=$2 seconds=$3
work=${4:-$build/fuzz}
here=$(cd "$(dirname "$0")" && pwd)

case $name in
  reader)   max_len=4096 timeout=10 ;;  # in process: whole programs
  pipeline) max_len=512 timeout=30 ;;   # a process per input, and work that grows fast with size
  *) echo "run.sh: no fuzz target '$name'" >&2; exit 2 ;;
esac

corpus=$work/corpus-$name
artifacts=$work/artifacts-$name
mkdir -p "$corpus" "$artifacts"
seeds=("$here/corpus")
[ -d "$here/regressions" ] && seeds+=("$here/regressions")
options=(-max_total_time="$seconds" -timeout="$timeout" -max_len="$max_len" -detect_leaks=0
         -dict="$here/kesp.dict" -artifact_prefix="$artifacts/" -print_final_stats=1)
[ "${KEEP_GOING:-0}" = 1 ] && options+=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)

if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer-16 || command -v llvm-symbolizer || true)
  export ASAN_SYMBOLIZER_PATH
fi

marker=$(mktemp)
trap 'rm -f "$marker"' EXIT
status=0
"$build/tests/fuzz/kesp_fuzz_$name" "${options[@]}" "$corpus" "${seeds[@]}" || status=$?
found=$(find "$artifacts" -type f -newer "$marker")
if [ -n "$found" ]; then
  echo "run.sh: $name: failing inputs:"
  echo "$found"
  exit 1
fi
exit "$status"
