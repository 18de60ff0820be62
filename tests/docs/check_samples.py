#!/usr/bin/env python3
"""Runs the sample sessions of the documentation and compares them with what the docs show.

A sample is a fenced block whose info string is `console`. In it, a line starting with
`$ ` is a command (a line ending in a backslash continues on the next); the lines up to
the next command are what it prints, stdout and stderr together, trailing blank lines
left out. A command that prints something is followed by one blank line. The commands of
one block run in one shell, so a variable set in a block holds for the rest of it; the
blocks run in document order in one scratch tree, so a file one writes is there for the
blocks after it.

The commands run in a scratch copy of the source tree made of links (build/host is the
build tree under test, build/target the firmware tree given by --target, docs/ an empty
folder): `isr` is the tool of that build, and a file a command writes under docs/ must
equal the one of the same name in the source's docs/. Paths of the scratch and build
trees are written as the docs give them.

  check_samples.py SOURCE BUILD [--target TARGET] [--update] [FILE.md ...]

Without --update, every differing block is reported as FILE:LINE with a diff, and the
status is 1. With --update, the blocks and written files are rewritten from real output.
"""
import argparse
import difflib
import filecmp
import os
import re
import shutil
import subprocess
import sys

FENCE_OPEN = "```console"
FENCE_CLOSE = "```"


def find_blocks(lines):
    """(first content line index, end index) of every console block."""
    blocks, start = [], None
    for i, line in enumerate(lines):
        if start is None and line.rstrip() == FENCE_OPEN:
            start = i + 1
        elif start is not None and line.rstrip() == FENCE_CLOSE:
            blocks.append((start, i))
            start = None
    return blocks


def unmarked_sessions(lines):
    """Lines where a fenced block that is not marked `console` starts with a `$ ` command:
    a sample no test would check."""
    found, inside = [], None
    for i, line in enumerate(lines):
        if inside is None and line.startswith("```"):
            inside = line.rstrip()
        elif inside is not None and line.startswith("```"):
            inside = None
        elif inside is not None and inside != FENCE_OPEN and line.startswith("$ ") and lines[i - 1].startswith("```"):
            found.append(i)
    return found


def commands_of(block):
    """The commands of a block, each as the lines it is written on."""
    commands, i = [], 0
    while i < len(block):
        if block[i].startswith("$ "):
            cmd = [block[i]]
            while cmd[-1].endswith("\\") and i + 1 < len(block):
                i += 1
                cmd.append(block[i])
            commands.append(cmd)
        i += 1
    return commands


def at_document_lines(line, start):
    """A diff line, its hunk header counting lines of the document rather than the block."""
    hunk = re.match(r"@@ -(\d+)(,\d+)? \+(\d+)(,\d+)? @@(.*)", line)
    if not hunk:
        return line
    old, new = int(hunk.group(1)) + start, int(hunk.group(3)) + start
    return f"@@ -{old}{hunk.group(2) or ''} +{new}{hunk.group(4) or ''} @@{hunk.group(5)}\n"


def make_scratch(source, build, target, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(os.path.join(scratch, "build"))
    os.makedirs(os.path.join(scratch, "docs"))
    for name in os.listdir(source):
        if name not in ("build", "docs", ".git"):
            os.symlink(os.path.join(source, name), os.path.join(scratch, name))
    os.symlink(build, os.path.join(scratch, "build", "host"))
    if target:
        os.symlink(target, os.path.join(scratch, "build", "target"))


def render(commands, scratch, trees, env):
    """The block as the commands print it now."""
    marker = "@@isr-docs-sample-%d@@"
    script = ["exec 2>&1"]
    for i, cmd in enumerate(commands):
        script.append(f"printf '\\n{marker % i}\\n'")
        script.append("\n".join(cmd)[2:])
    result = subprocess.run(["sh", "-c", "\n".join(script)], cwd=scratch, env=env,
                            stdout=subprocess.PIPE)
    printed = result.stdout.decode("utf-8", "replace")
    printed = printed.replace(scratch + "/", "")
    for tree, shown in trees:
        printed = printed.replace(tree, shown)
    parts = re.split(r"\n?@@isr-docs-sample-\d+@@\n", printed)[1:]
    out = []
    for cmd, text in zip(commands, parts):
        out.extend(cmd)
        lines = text.rstrip("\n").split("\n") if text.strip() else []
        if lines:
            out.extend(lines)
            out.append("")
    while out and out[-1] == "":
        out.pop()
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("build")
    parser.add_argument("--update", action="store_true")
    parser.add_argument("--target", help="the firmware target tree the build takes its parts from")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    source = os.path.abspath(args.source)
    build = os.path.abspath(args.build)
    files = args.files or ["README.md"] + sorted(
        os.path.join("docs", f) for f in os.listdir(os.path.join(source, "docs")) if f.endswith(".md"))
    target = os.path.abspath(args.target) if args.target else None
    scratch = os.path.join(build, "docs-samples")
    make_scratch(source, build, target, scratch)
    trees = [(os.path.realpath(build), "build/host"), (build, "build/host")]
    if target:
        trees += [(os.path.realpath(target), "build/target"), (target, "build/target")]
    env = dict(os.environ)
    env["PATH"] = os.path.join(build, "tools", "isr") + os.pathsep + env["PATH"]
    env["LC_ALL"] = "C"
    env.pop("COLUMNS", None)

    failures = 0
    for rel in files:
        path = os.path.join(source, rel)
        with open(path, encoding="utf-8") as f:
            lines = f.read().split("\n")
        for i in unmarked_sessions(lines):
            failures += 1
            print(f"{rel}:{i + 1}: a session in a block not marked console: no test checks it")
        blocks = find_blocks(lines)
        if not blocks:
            continue
        # In document order: a file an earlier block writes is there for the later ones.
        results = [(start, end, render(commands_of(lines[start:end]), scratch, trees, env))
                   for start, end in blocks]
        rewritten = list(lines)
        for start, end, now in reversed(results):
            shown = lines[start:end]
            if now == shown:
                continue
            if args.update:
                rewritten[start:end] = now
                print(f"{rel}:{start + 1}: sample rewritten")
                continue
            failures += 1
            first = next((i for i, (a, b) in enumerate(zip(shown, now)) if a != b), min(len(shown), len(now)))
            print(f"{rel}:{start + 1 + first}: the sample of the block at line {start} differs "
                  f"from the output (make docs-samples rewrites it)")
            diff = difflib.unified_diff([l + "\n" for l in shown], [l + "\n" for l in now],
                                        f"{rel} (as written)", f"{rel} (as run)", lineterm="\n")
            sys.stdout.writelines(at_document_lines(line, start) for line in diff)
        if args.update and rewritten != lines:
            with open(path, "w", encoding="utf-8") as f:
                f.write("\n".join(rewritten))

    written = os.path.join(scratch, "docs")
    for name in sorted(os.listdir(written)):
        ours, theirs = os.path.join(written, name), os.path.join(source, "docs", name)
        if os.path.exists(theirs) and filecmp.cmp(ours, theirs, shallow=False):
            continue
        if args.update:
            shutil.copyfile(ours, theirs)
            print(f"docs/{name}: rewritten")
        else:
            failures += 1
            print(f"docs/{name}: differs from what the samples write (make docs-samples rewrites it)")
    if failures:
        print(f"{failures} sample(s) differ or go unchecked")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
