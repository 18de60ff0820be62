#!/usr/bin/env python3
"""Every relative link of README.md and docs/*.md leads to a file that exists and, when it
names an anchor, to a heading of that file (anchors as a Markdown renderer makes them:
lower case, punctuation dropped, blanks as hyphens).

  check_links.py SOURCE
"""
import os
import re
import sys

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#+\s+(.*)$")


def anchor(heading):
    text = heading.strip().lower().replace("`", "")
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors_of(path):
    found, fenced = set(), False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
            elif not fenced and (m := HEADING.match(line)):
                found.add(anchor(m.group(1)))
    return found


def main():
    source = os.path.abspath(sys.argv[1])
    files = ["README.md"] + sorted(os.path.join("docs", f) for f in os.listdir(os.path.join(source, "docs"))
                                   if f.endswith(".md"))
    failures = 0
    for rel in files:
        path = os.path.join(source, rel)
        fenced = False
        with open(path, encoding="utf-8") as f:
            for number, line in enumerate(f, 1):
                if line.startswith("```"):
                    fenced = not fenced
                if fenced:
                    continue
                for target in LINK.findall(line):
                    if re.match(r"[a-z]+:", target):
                        continue
                    file_part, _, name = target.partition("#")
                    to = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
                    if not os.path.exists(to):
                        failures += 1
                        print(f"{rel}:{number}: {target}: no file {os.path.relpath(to, source)}")
                    elif name and to.endswith(".md") and name not in anchors_of(to):
                        failures += 1
                        print(f"{rel}:{number}: {target}: no heading #{name} in {os.path.relpath(to, source)}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
