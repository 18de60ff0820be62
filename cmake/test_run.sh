#!/bin/sh
# make test and its parts: builds and tests the trees named, one line per stage. The
# output of cmake, the compilers and CTest goes to build/logs/<tree>-<stage>.log; a
# failing stage prints its log's name and the lines that show why. The last line is the
# total over every tree: "all: N passed, M failed" (a tree that does not build counts as
# one failure, since its tests cannot run). Exits non-zero on any failure.
#   test_run.sh JOBS TREE...   TREE: target, host or asan (a CMake preset each)
jobs=$1
shift
logs=build/logs
mkdir -p "$logs"
run_start=$(date +%s)
all_passed=0
all_failed=0
summary=""

elapsed() {
  s=$(($(date +%s) - $1))
  if [ "$s" -ge 60 ]; then echo "$((s / 60)) min $((s % 60)) s"; else echo "$s s"; fi
}

# The target build has no tests of its own: it is a build stage only. The host trees
# take parts of build/target, so its configuration comes first.
build_tree() {
  tree=$1
  log=$logs/$tree-build.log
  t0=$(date +%s)
  if cmake --preset target >"$log" 2>&1 &&
     cmake --preset "$tree" >>"$log" 2>&1 &&
     cmake --build --preset "$tree" -j "$jobs" >>"$log" 2>&1; then
    printf '%-6s build  ok (%s)\n' "$tree" "$(elapsed "$t0")"
    return 0
  fi
  printf '%-6s build  FAILED (%s), log: %s\n' "$tree" "$(elapsed "$t0")" "$log"
  # Ninja's own account of the first failing step, else the end of the log.
  if grep -q '^FAILED: ' "$log"; then
    sed -n '/^FAILED: /,$p' "$log" | grep -v '^\[[0-9]*/[0-9]*\] ' | head -n 40 | sed 's/^/    /'
  else
    tail -n 20 "$log" | sed 's/^/    /'
  fi
  return 1
}

test_tree() {
  tree=$1
  log=$logs/$tree-test.log
  t0=$(date +%s)
  ctest --preset "$tree" -j "$jobs" >"$log" 2>&1
  line=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\).*/\1 \2/p' "$log" | tail -n 1)
  if [ -z "$line" ]; then
    printf '%-6s tests  FAILED: no CTest summary (%s), log: %s\n' "$tree" "$(elapsed "$t0")" "$log"
    all_failed=$((all_failed + 1))
    return
  fi
  failed=${line% *}
  total=${line#* }
  passed=$((total - failed))
  all_passed=$((all_passed + passed))
  all_failed=$((all_failed + failed))
  summary="$summary, $tree $passed/$total"
  if [ "$failed" -eq 0 ]; then
    printf '%-6s tests  %s of %s passed (%s)\n' "$tree" "$passed" "$total" "$(elapsed "$t0")"
  else
    printf '%-6s tests  %s of %s passed, FAILING (%s), log: %s\n' "$tree" "$passed" "$total" \
      "$(elapsed "$t0")" "$log"
    sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]* - /    /p'
  fi
}

for tree in "$@"; do
  if ! build_tree "$tree"; then
    all_failed=$((all_failed + 1))
    summary="$summary, $tree did not build"
    continue
  fi
  [ "$tree" = target ] || test_tree "$tree"
done

echo "total  ${summary#, } in $(elapsed "$run_start")"
echo "all: $all_passed passed, $all_failed failed"
[ "$all_failed" -eq 0 ]
