#!/bin/sh
# Worst-case stack depth of a module function's call tree, from the compiler's stack
# usage and call graph (-fcallgraph-info=su): the largest sum of frames along any call
# chain. Indirect calls are resolved by what the design allows them to reach:
#   - the condition-list walk calls the entries of RecoveryCheckList and
#     FlashUpdateCheckList (read from the lists' relocations);
#   - PCR access in pch/ calls the slot table's read and write operations (the
#     read-modify-write slots go through those);
#   - every other indirect call is a PEI service or PPI member of the Foundation, whose
#     frames are not the module's and count 0 here (the emulated machine's painted
#     stack includes them).
# With RECURSION 0 no function is entered twice on a chain: the bound for messages
# without time or status conversions, which is all of the module's own.
# The call graphs are the objects' own (*.ci in OBJECT_DIR) or, for a module optimised
# at link time, those the link wrote (GRAPHS: its OUTPUT.ltrans*.ci files); the lists
# are read from the objects either way.
# Usage: stack_depth.sh OBJECT_DIR ROOT_FUNCTION [RECURSION (1)] [GRAPHS...]
# A missing input fails the run: without the lists or the graphs the figure would only
# be smaller, never wrong-looking.
objects=$1 root=$2 recursion=${3:-1}
shift 3 2>/dev/null || shift $#
fail() { echo "stack_depth.sh: $*" >&2; exit 1; }
[ -d "$objects" ] || fail "object directory '$objects' does not exist"
for graph in "$@"; do
  [ -f "$graph" ] || fail "call graph '$graph' does not exist"
done
graphs=${*:-$(find "$objects" -name '*.ci' | sort)}
[ -n "$graphs" ] || fail "no call graph (*.ci) in '$objects' and none given"
list_object=$(find "$objects" -name 'is_recovery.cpp.obj' | head -1)
[ -n "$list_object" ] || fail "no is_recovery.cpp.obj (the condition lists) in '$objects'"
lists=$(readelf -rW "$list_object" | awk '
  /^Relocation section/ { inside = ($3 ~ /CheckList/) ; next }
  inside && $3 ~ /R_386_32/ { print $5 }')
[ -n "$lists" ] || fail "no condition-list entries in the relocations of '$list_object'"
cat $graphs | awk -v root="$root" -v lists="$lists" -v recursion="$recursion" '
  function quoted(text, key,   at, rest) {
    at = index(text, key "\"")
    if (at == 0) return ""
    rest = substr(text, at + length(key) + 1)
    return substr(rest, 1, index(rest, "\"") - 1)
  }
  # A link-time graph prefixes every name with the object of its partition; the source
  # file is then the one named in the label of the node.
  function bare(name) { sub(/^[^:]*\.ltrans[0-9]*\.o:/, "", name); return name }
  /^graph: / { file = quoted($0, "title: ") }
  /^node: / {
    name = bare(quoted($0, "title: "))
    if (match($0, /[0-9]+ bytes/)) {
      frame[name] = substr($0, RSTART, RLENGTH) + 0
      folder[name] = file
      if (match($0, /\\n[^ ]*:[0-9]+:[0-9]+\\n/)) folder[name] = substr($0, RSTART, RLENGTH)
    }
  }
  /^edge: / {
    from = bare(quoted($0, "sourcename: ")); to = bare(quoted($0, "targetname: "))
    if (to == "__indirect_call") indirect[from] = 1
    else callees[from] = callees[from] " " to
  }
  function targets(f,   out, n, i, names) {
    out = callees[f]
    if (!(f in indirect)) return out
    if (f ~ /WalkCheckList/) return out " " lists
    if (folder[f] ~ /\/pch\//) {
      for (g in frame) if (folder[g] ~ /pcr_access/ && g ~ /_1(Read|Write)(8|16|32)E/) out = out " " g
      return out
    }
    external[f] = 1
    return out
  }
  # Deepest chain below f; LAST_CHAIN receives it. A function may recur once: the
  # format engine formats time and status texts with a nested call whose format
  # holds none of those conversions, so inside the nested call nothing already on the
  # chain is entered again. Any other recursion is cut and reported.
  function depth(f,   n, i, list, best, d, chain, again) {
    if (onpath[f] > recursion || (onpath[f] == 1 && nested)) {
      cycle = cycle " " f; LAST_CHAIN = ""; return 0
    }
    again = onpath[f] == 1
    onpath[f]++
    nested += again
    best = 0; chain = ""
    n = split(targets(f), list, " ")
    for (i = 1; i <= n; i++) {
      if (nested && onpath[list[i]] > 0) continue
      d = depth(list[i])
      if (d > best) { best = d; chain = LAST_CHAIN }
    }
    nested -= again
    onpath[f]--
    LAST_CHAIN = f " " chain
    return frame[f] + best
  }
  END {
    start = ""
    for (g in frame) if (g == root || g ~ ("^_Z" length(root) root "[A-Za-z]")) start = g
    if (start == "") { print "  no call graph for " root; exit 1 }
    total = depth(start)
    printf "  worst case from the call graph (%s): %d bytes, module frames only, along:\n",
           recursion ? "a message may format a time or status" : "no nested formatting", total
    n = split(LAST_CHAIN, chain, " ")
    for (i = 1; i <= n; i++) {
      f = chain[i]
      symbol = f; sub(/^.*:/, "", symbol)  # local functions carry their file
      cmd = "c++filt \"" symbol "\""; cmd | getline shown; close(cmd)
      gsub(/\(anonymous namespace\)::/, "", shown); gsub(/<[^<>]*>/, "", shown)
      sub(/\(.*/, "", shown)
      words = split(shown, word, " "); shown = word[words]
      printf "    %5d  %s%s\n", frame[f], shown, (f in external) ? " (+ Foundation services)" : ""
    }
    if (cycle != "") {
      n = split(cycle, cut, " "); cycle = ""
      for (i = 1; i <= n; i++) if (!(cut[i] in seen)) { seen[cut[i]] = 1; cycle = cycle " " cut[i] }
      print "  recursion cut at:" cycle
    }
  }'
