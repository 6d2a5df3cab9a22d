#!/usr/bin/env python3
"""Instructions per round trip, per thread and per library, from two callgrind runs of one
transport benchmark that differ only in how long they ran: what both runs share (start-up, the
benchmark library's own estimation rounds) cancels out, and the difference is divided by the
difference in round trips (calls of QEventLoop::exec, one per trip on both the bridge's and the
anchor's path).

    tools/callgrind_trips.py build/bin/transport_bench BM_SyncRoundTrip
    tools/callgrind_trips.py build/bin/transport_bench BM_ThreadHopAnchor

"Own" is the benchmark executable itself: the bridge and the ports for the round trips, the
queue of the anchor for the anchor; the rest is Qt, the C and C++ libraries and the stand-in engine.
"""
import collections
import glob
import os
import re
import subprocess
import sys
import tempfile

TRIP_MARKER = "QEventLoop::exec"


ENGINE = "libqv_corvex_native.so"


def parse(path, own):
    """Self cost per object and per function of `own`, the number of calls into functions
    matching TRIP_MARKER, and the engine's share: what calls into the engine cost inclusively,
    less what the engine's calls back into `own` (the host's port posting) cost."""
    names = {"ob": {}, "fn": {}, "fl": {}}
    by_object = collections.Counter()
    own_functions = collections.Counter()
    engine = 0
    trips = 0
    current_ob = None
    current_fn = None
    call_target = None
    call_ob = None
    call_cost_sign = 0
    skip_next_cost = False

    def resolve(kind, text):
        found = re.match(r"\((\d+)\)(?: (.*))?", text)
        if not found:
            return text
        ident, name = found.groups()
        if name is not None:
            names[kind][ident] = name
        return names[kind].get(ident, ident)

    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("ob="):
                current_ob = resolve("ob", line[3:])
            elif line.startswith("fn="):
                current_fn = resolve("fn", line[3:])
                call_ob = None
            elif line.startswith(("fl=", "fi=", "fe=")):
                resolve("fl", line[3:])
            elif line.startswith("cob="):
                call_ob = resolve("ob", line[4:])
            elif line.startswith(("cfi=", "cfl=")):
                resolve("fl", line[4:])
            elif line.startswith("cfn="):
                call_target = resolve("fn", line[4:])
            elif line.startswith("calls="):
                if call_target and TRIP_MARKER in call_target:
                    trips += int(line[6:].split()[0])
                caller = os.path.basename(current_ob or "")
                callee = os.path.basename(call_ob or current_ob or "")
                call_cost_sign = 0
                if callee == ENGINE and caller != ENGINE:
                    call_cost_sign = 1
                elif caller == ENGINE and callee == own:
                    call_cost_sign = -1
                call_ob = None
                skip_next_cost = True
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                parts = line.split()
                if skip_next_cost:
                    skip_next_cost = False
                    if len(parts) >= 2:
                        engine += call_cost_sign * int(parts[1])
                    continue
                if len(parts) >= 2:
                    ob = os.path.basename(current_ob or "?")
                    by_object[ob] += int(parts[1])
                    if ob == own:
                        own_functions[current_fn] += int(parts[1])
    return by_object, trips, engine, own_functions


def run(program, name, seconds, folder):
    out = os.path.join(folder, f"{name}-{seconds}.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--separate-threads=yes",
                    f"--callgrind-out-file={out}", program, f"--benchmark_filter={name}",
                    f"--benchmark_min_time={seconds}"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    threads = {}
    for path in sorted(glob.glob(out + "-*")):
        threads[path.rsplit("-", 1)[1]] = parse(path, os.path.basename(program))
    return threads


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    program, name = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="rododez-callgrind-") as folder:
        short = run(program, name, 0.2, folder)
        long = run(program, name, 1.0, folder)
    trips = sum(t[1] for t in long.values()) - sum(t[1] for t in short.values())
    if trips <= 0:
        print("no round trips told apart")
        return 1
    print(f"{name}: {trips} round trips told apart; instructions per round trip")
    own_exe = os.path.basename(program)
    total_own = 0.0
    total = 0.0
    for thread in sorted(long):
        objects = long[thread][0]
        before = short[thread][0] if thread in short else collections.Counter()
        per_trip = {ob: (objects[ob] - before.get(ob, 0)) / trips for ob in objects}
        thread_total = sum(per_trip.values())
        if abs(thread_total) < 1:
            continue
        print(f"  thread {thread}: {thread_total:8.0f}")
        for ob, cost in sorted(per_trip.items(), key=lambda item: -item[1]):
            if abs(cost) >= 5:
                print(f"      {ob:<40} {cost:8.0f}")
        total += thread_total
        total_own += per_trip.get(own_exe, 0.0)
    engine = (sum(t[2] for t in long.values()) - sum(t[2] for t in short.values())) / trips
    print(f"  all threads: {total:8.0f}; the benchmark executable's own code: {total_own:8.0f}")
    print(f"  the engine's share (calls into {ENGINE}, less its calls back into the host): "
          f"{engine:8.0f}; the rest, the host's share: {total - engine:8.0f}")
    functions = collections.Counter()
    for thread, figures in long.items():
        functions.update(figures[3])
        if thread in short:
            functions.subtract(short[thread][3])
    print("  the executable's own functions, per round trip:")
    for function, cost in functions.most_common(int(os.environ.get("RODODEZ_CALLGRIND_TOP", "12"))):
        print(f"      {cost / trips:8.0f}  {function[:110]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
