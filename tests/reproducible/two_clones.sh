#!/bin/sh
# The shipped files are reproducible: two clones of the source's commit, at paths of
# different lengths, each build them in a fresh firmware target tree without a compiler
# cache (a cache would hand the second build the first one's objects), and every
# shipped file must come out byte for byte the same. The two builds run side by side,
# JOBS/2 jobs each (at least one). Exits 77 (skipped) when the source is not a git
# checkout.
# Usage: two_clones.sh SOURCE_DIR WORK_DIR JOBS
source=$1 work=$2 jobs=$(( ${3:-4} / 2 ))
[ "$jobs" -ge 1 ] || jobs=1
commit=$(git -C "$source" rev-parse HEAD 2>/dev/null) || { echo "not a git checkout: skipped"; exit 77; }
rm -rf "$work" && mkdir -p "$work" || exit 1
trap 'rm -rf "$work"' EXIT
shipped="isr_module.ffs isr_module_pe32.ffs isr_module.te isr_module.efi"
build_clone() {
  tree=$work/$1
  git clone -q --no-hardlinks "$source" "$tree" && git -C "$tree" checkout -q --detach "$commit" || return 1
  env -u CMAKE_CXX_COMPILER_LAUNCHER -u CMAKE_C_COMPILER_LAUNCHER CCACHE_DISABLE=1 \
    cmake -S "$tree" -B "$tree/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tree/cmake/target-ia32.cmake" \
    -DISR_SIZE_REPORT=OFF >"$tree.log" 2>&1 &&
  CCACHE_DISABLE=1 cmake --build "$tree/build" --target module_shipped -j "$jobs" >>"$tree.log" 2>&1 ||
    { tail -20 "$tree.log"; return 1; }
}
build_clone one & first=$!
build_clone second/clone/at/a/longer/path & second=$!
wait $first; first=$?
wait $second; second=$?
[ $first -eq 0 ] && [ $second -eq 0 ] || exit 1
status=0
for file in $shipped; do
  cmp "$work/one/build/firmware/$file" "$work/second/clone/at/a/longer/path/build/firmware/$file" || status=1
done
[ $status -eq 0 ] && echo "two clones of $commit at different paths: $shipped identical"
exit $status
