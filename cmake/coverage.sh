#!/bin/sh
# make coverage: line and branch coverage of the module's files by the host suites. The
# coverage tree (build/coverage, preset coverage) is the host build with the module's
# folders compiled for gcov at -O0, so lines and branches are the source's; CTest runs
# every suite but the QEMU boots (the emulated board runs the target build, which gcov
# does not see) and the hostile-input test (it runs isr as another user, who cannot
# write the counters, and compares isr's output, which gcov's complaint would join).
# Then each module file's lines and branches taken are printed (cmake/coverage_table.py),
# and the run fails when the module's branch coverage is below ISR_BRANCH_FLOOR percent
# (98); gcovr's list of the lines with branches not taken is build/coverage/
# coverage-branches.txt.
#   coverage.sh JOBS
set -e
jobs=$1
floor=${ISR_BRANCH_FLOOR:-98}
tree=build/coverage
logs=build/logs
if ! command -v gcovr >/dev/null 2>&1; then
  echo "make coverage needs gcovr (sh tools/setup.sh coverage installs it)" >&2
  exit 1
fi
mkdir -p "$logs"
echo "coverage build (log: $logs/coverage-build.log)"
{ cmake --preset target && cmake --preset coverage && cmake --build --preset coverage -j "$jobs"; } \
  >"$logs/coverage-build.log" 2>&1 || { tail -n 30 "$logs/coverage-build.log"; exit 1; }
find "$tree" -name '*.gcda' -delete
echo "coverage tests (log: $logs/coverage-test.log)"
ctest --preset coverage -j "$jobs" >"$logs/coverage-test.log" 2>&1 ||
  { sed -n '/^The following tests FAILED:/,$p' "$logs/coverage-test.log"; exit 1; }
filters=""
for folder in recovery fv_integrity pch recorder format pei; do
  filters="$filters --filter $folder/"
done
# shellcheck disable=SC2086
gcovr -r . $filters --exclude-unreachable-branches --exclude-throw-branches \
  --json "$tree/coverage.json" --txt "$tree/coverage-branches.txt" --branches "$tree" >/dev/null
python3 cmake/coverage_table.py "$tree/coverage.json" . "$floor"
