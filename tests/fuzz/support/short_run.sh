#!/bin/sh
# The short run of one harness in the test run: a fixed number of executions from its
# seeds and regressions, with a fixed random seed, so a harness that no longer builds
# or finds a fault at once fails the test. An input that runs longer than 5 seconds is a
# finding (a hang), as in make fuzz.
#   short_run.sh HARNESS RUNS DICT WORKDIR SEEDS REGRESSIONS
set -e
harness=$1 runs=$2 dict=$3 work=$4 seeds=$5 regressions=$6
rm -rf "$work"
mkdir -p "$work/corpus"
set -- "$work/corpus" "$seeds"
[ -d "$regressions" ] && set -- "$@" "$regressions"
exec "$harness" -runs="$runs" -seed=1 -timeout=5 -dict="$dict" -artifact_prefix="$work/" \
  -print_final_stats=1 "$@"
