"""Prints the module's coverage from gcovr's JSON report: one line per file with the
lines and branches taken of those there, then the total. A module header is reached
through each folder's include root of links (build/*/layers/<folder>/...), so gcov
reports it once per root: the entries are merged under the file's real path, a line
or branch counting as taken when any of them took it. Exits 1 when the total branch
coverage is below the floor given (percent).
   coverage_table.py REPORT.json SOURCE_ROOT FLOOR"""
import collections
import json
import os
import sys


def percent(covered, total):
    return 100.0 * covered / total if total else 100.0


def merged_files(report, root):
    lines = collections.defaultdict(dict)     # file -> line -> taken
    branches = collections.defaultdict(dict)  # file -> (line, branch) -> taken
    for entry in report["files"]:
        path = os.path.relpath(os.path.realpath(os.path.join(root, entry["file"])), root)
        for line in entry["lines"]:
            if line.get("gcovr/noncode"):
                continue
            number = line["line_number"]
            lines[path][number] = lines[path].get(number, False) or line["count"] > 0
            for index, branch in enumerate(line["branches"]):
                key = (number, index)
                branches[path][key] = branches[path].get(key, False) or branch["count"] > 0
    return lines, branches


def main(report_path, root, floor):
    lines, branches = merged_files(json.load(open(report_path)), root)
    width = max(len(path) for path in lines)
    print(f"{'file':<{width}}  {'lines':>14}  {'branches':>14}")
    totals = [0, 0, 0, 0]
    for path in sorted(lines):
        counts = [sum(lines[path].values()), len(lines[path]),
                  sum(branches[path].values()), len(branches[path])]
        totals = [a + b for a, b in zip(totals, counts)]
        print(f"{path:<{width}}  {counts[0]:>5}/{counts[1]:<5} {percent(counts[0], counts[1]):5.1f}%"
              f"  {counts[2]:>5}/{counts[3]:<5} {percent(counts[2], counts[3]):5.1f}%")
    line, branch = percent(totals[0], totals[1]), percent(totals[2], totals[3])
    print(f"module: lines {totals[0]}/{totals[1]} ({line:.1f}%), "
          f"branches {totals[2]}/{totals[3]} ({branch:.1f}%)")
    if branch < floor:
        print(f"module branch coverage {branch:.1f}% is below {floor:g}% "
              f"(branches not taken: build/coverage/coverage-branches.txt)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], float(sys.argv[3])))
