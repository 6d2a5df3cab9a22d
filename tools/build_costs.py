#!/usr/bin/env python3
"""Where a build's compile time goes, from the `.ninja_log` of a build folder: the total of every
step, then the targets and the single steps that took longest. Measure a cold build (a fresh
build folder and an empty compiler cache, see docs/PERFORMANCE.md, "Build and CI time"): a warm
one mostly lists cache hits.

    tools/build_costs.py build-cold            # the 25 longest targets and steps
    tools/build_costs.py build-cold 60         # the 60 longest

The log keeps each step's wall time, which a busy machine stretches; compare the totals of two
builds made on the same machine at the same load, or give both the same CPU launcher.
"""
import collections
import os
import re
import sys


def steps(build_dir):
    """The last run of every output in the log: {output: seconds}."""
    latest = {}
    with open(os.path.join(build_dir, ".ninja_log"), encoding="utf-8") as log:
        for line in log:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            latest[output] = (end - start) / 1000.0
    return latest


def target_of(output):
    """The CMake target a step belongs to: the `<name>.dir` folder of an object file."""
    match = re.search(r"CMakeFiles/([^/]+)\.dir/", output)
    return match.group(1) if match else "(other steps)"


def main():
    if len(sys.argv) < 2:
        print(__doc__.strip())
        return 2
    build_dir = sys.argv[1]
    shown = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    times = steps(build_dir)
    per_target = collections.Counter()
    units = collections.Counter()
    for output, seconds in times.items():
        per_target[target_of(output)] += seconds
        units[target_of(output)] += 1
    print(f"{len(times)} steps, {sum(times.values()):.0f} s in all")
    print(f"\nlongest targets (seconds, steps):")
    for target, seconds in per_target.most_common(shown):
        print(f"  {seconds:8.1f}  {units[target]:4d}  {target}")
    print(f"\nlongest steps (seconds):")
    for output, seconds in sorted(times.items(), key=lambda item: -item[1])[:shown]:
        print(f"  {seconds:8.1f}  {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
