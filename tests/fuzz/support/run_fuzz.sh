#!/bin/sh
# make fuzz: runs every harness of BUILD_DIR (make gives build/fuzz, the sanitizer
# configuration at -O1) for SECONDS each, JOBS at a time, then prints per harness the
# executions, the edge coverage of the code it aims at (its folder's `target` file:
# source paths, one per line) and its findings.
#   run_fuzz.sh BUILD_DIR SECONDS JOBS
# Corpora grow across runs in BUILD_DIR/fuzz/corpus/<harness>; findings (the inputs
# that failed, as libFuzzer wrote them) go to BUILD_DIR/fuzz/findings/<harness>/. An
# input that runs longer than 5 seconds is a finding (a hang); every harness's inputs
# take milliseconds.
set -e
build=$1 seconds=$2 jobs=$3
src=$(cd "$(dirname "$0")/.." && pwd)
bin=$build/tests/fuzz
work=$build/fuzz
mkdir -p "$work/logs"
"$bin/fuzz_seeds" "$work/seeds"

harnesses=""
for exe in "$bin"/*_fuzz; do
  harnesses="$harnesses $(basename "$exe" _fuzz)"
done

run_one() {
  h=$1
  mkdir -p "$work/corpus/$h" "$work/findings/$h"
  set -- "$work/corpus/$h" "$work/seeds/$h"
  [ -d "$src/regressions/$h" ] && set -- "$@" "$src/regressions/$h"
  "$bin/${h}_fuzz" -max_total_time="$seconds" -timeout=5 -dict="$src/$h/$h.dict" \
    -artifact_prefix="$work/findings/$h/" -print_final_stats=1 "$@" \
    >"$work/logs/$h.log" 2>&1 || true
}

echo "fuzzing$harnesses: ${seconds}s each, $jobs at a time (logs: $work/logs)"
# JOBS workers, each taking the harnesses whose position in the list falls to it.
worker=0
while [ "$worker" -lt "$jobs" ]; do
  (
    i=0
    for h in $harnesses; do
      [ $((i % jobs)) -eq "$worker" ] && run_one "$h"
      i=$((i + 1))
    done
  ) &
  worker=$((worker + 1))
done
wait

# Edges of the target code that the corpus reaches, from libFuzzer's own coverage.
coverage() {
  h=$1
  "$bin/${h}_fuzz" -runs=1 -print_coverage=1 "$work/corpus/$h" "$work/seeds/$h" 2>&1 >/dev/null |
    awk -v targets="$(cat "$src/$h/target")" '
      BEGIN { n = split(targets, t, "\n") }
      /^(UN)?COVERED_FUNC:/ {
        file = $NF; split($5, e, "/");
        for (i = 1; i <= n; i++) if (t[i] != "" && index(file, "/" t[i]) > 0) { c += e[1]; a += e[2]; break }
      }
      END { if (a > 0) printf "%d/%d edges (%.1f%%)", c, a, 100 * c / a; else printf "no target edges" }'
}

status=0
printf '%-18s %14s %10s  %-28s %s\n' harness executions exec/s "target coverage" findings
for h in $harnesses; do
  log=$work/logs/$h.log
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  findings=$(find "$work/findings/$h" -type f | sort)
  printf '%-18s %14s %10s  %-28s %s\n' "$h" "${execs:-?}" "${rate:-?}" "$(coverage "$h")" \
    "$(echo "$findings" | grep -c . || true)"
  for f in $findings; do
    echo "    finding: $f"
    status=1
  done
  if [ -z "$execs" ]; then
    echo "    the run ended early: see $log"
    status=1
  fi
done
exit $status
