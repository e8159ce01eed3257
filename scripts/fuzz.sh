#!/usr/bin/env bash
# fuzz.sh [--time SECONDS | --runs N] [--work DIR] [TARGET...]
#
# Builds the fuzz targets (clang, in build-fuzz) and runs each named target (all of them when none is
# named, fastest first), one after another:
#   --time SECONDS  a campaign: each target runs that long (default 60). What it finds is kept in the
#                   work folder (default fuzz-work/, outside git): <target>/corpus/ the new corpus
#                   entries, <target>/findings/ the inputs of crashes, leaks, timeouts and excess memory,
#                   <target>/runs.tsv a line per run (date, seconds, executions, exec/s, result),
#                   <target>/logs/ libFuzzer's output.
#   --runs N        a check: each target runs N inputs from its seeds, keeps no corpus, and the script
#                   fails on the first finding (the test command runs this).
# Prints per target the executions, the executions per second and the result.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
work="$root/fuzz-work"
seconds=60
runs=""
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

CXX=clang++ "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPYLONDEX_FUZZ=ON

# targets.txt: "name seed-folder [options...]" per target, fastest first.
declare -A seeds=() options=()
order=()
while read -r name folder flags; do
  seeds[$name]=$folder
  options[$name]=$flags
  order+=("$name")
done <"$build/fuzz/targets.txt"
[ ${#targets[@]} -eq 0 ] && targets=("${order[@]}")
for t in "${targets[@]}"; do
  [ -n "${seeds[$t]:-}" ] || { echo "fuzz.sh: no target $t (targets: ${order[*]})" >&2; exit 2; }
done

# The targets' scratch folders go to /dev/shm; should that be missing, to a temporary folder of ours.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# A hang (one input running 10 s) and excess memory (2 GiB) are findings like a crash.
limits=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

final_stat() { sed -n "s/^stat::$1: *//p" "$2" | tail -1; }

failed=0
printf '%-18s %12s %8s %10s  %s\n' target executions seconds exec/s result
for t in "${targets[@]}"; do
  if [ -n "$runs" ]; then
    corpus="$scratch/corpus-$t" findings="$build/fuzz/findings/$t" log="$scratch/$t.log"
    bound=(-runs="$runs")
  else
    corpus="$work/$t/corpus" findings="$work/$t/findings" log="$work/$t/logs/$(date +%Y%m%d-%H%M%S).log"
    bound=(-max_total_time="$seconds")
  fi
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  start=$(date +%s%N)
  status=0
  # shellcheck disable=SC2086 # the target's options are words of their own
  "$build/fuzz/fuzz_$t" "${limits[@]}" ${options[$t]} "${bound[@]}" -artifact_prefix="$findings/" "$corpus" "${seeds[$t]}" \
    >"$log" 2>&1 || status=$?
  # Our own clock in milliseconds: libFuzzer's speed counts whole seconds, 0 for a short run.
  elapsed_ms=$(( ($(date +%s%N) - start) / 1000000 ))
  elapsed=$(( elapsed_ms / 1000 ))
  executions=$(final_stat number_of_executed_units "$log")
  speed=""
  [ -n "$executions" ] && speed=$(( executions * 1000 / (elapsed_ms > 0 ? elapsed_ms : 1) ))
  if [ "$status" -eq 0 ]; then
    result=ok
  else
    result="FOUND (status $status): $(grep -m1 -oE "(ERROR|WARNING): [A-Za-z]+[^ ]*: [^(]*|property broken: .*|ALARM: .*|out-of-memory.*" "$log" || echo see log)"
    failed=1
  fi
  printf '%-18s %12s %8s %10s  %s\n' "$t" "${executions:-?}" "$elapsed" "${speed:-?}" "$result"
  if [ -z "$runs" ]; then
    printf '%s\t%s\t%s\t%s\t%s\n' "$(date -Is)" "$elapsed" "${executions:-0}" "${speed:-0}" "$result" >>"$work/$t/runs.tsv"
    echo "  in all: $(awk -F'\t' '{n += $3} END {print n}' "$work/$t/runs.tsv") executions; findings in $findings"
  elif [ "$status" -ne 0 ]; then
    tail -40 "$log" >&2
    echo "fuzz.sh: $t found a fault; its input is in $findings" >&2
  fi
done
exit "$failed"
