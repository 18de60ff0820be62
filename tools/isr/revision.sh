#!/bin/sh
# Writes the header of the git revision of the tree at $1 into $2, touching it only when
# the revision changed (so that nothing rebuilds for nothing).
revision=$(git -C "$1" describe --always --dirty --abbrev=12 2>/dev/null || echo unknown)
text="#define ISR_REVISION \"$revision\""
[ -f "$2" ] && [ "$(cat "$2")" = "$text" ] && exit 0
echo "$text" > "$2"
