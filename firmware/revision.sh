#!/bin/sh
# Writes the git revision of the tree at $1 (12 hex digits of the commit checked out,
# "unknown" outside a git checkout) into $2, touching it only when it changed, so that
# nothing is converted again for nothing. Two clones of one commit write the same text.
# Changes not committed are not marked: the text, and so the shipped file's size, stays
# that of the commit (the size figures and their samples do not follow the edit state).
revision=$(git -C "$1" describe --always --abbrev=12 2>/dev/null || echo unknown)
[ -f "$2" ] && [ "$(cat "$2")" = "$revision" ] && exit 0
echo "$revision" > "$2"
