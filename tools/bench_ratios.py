#!/usr/bin/env python3
"""Prints each benchmark figure beside its floor from the same run: min and median over the
repetitions, and their ratios, with the goal each ratio is held to."""
import json
import statistics
import sys


def load_averages(files):
    """The machine's load average (1, 5, 15 minutes) as each benchmark program started."""
    seen = []
    for path in files:
        try:
            with open(path) as f:
                seen.append(json.load(f)["context"].get("load_avg"))
        except (FileNotFoundError, json.JSONDecodeError, KeyError):
            continue
    return [load for load in seen if load]


def samples(files):
    values = {}
    for path in files:
        try:
            with open(path) as f:
                data = json.load(f)
        except (FileNotFoundError, json.JSONDecodeError):
            # A program whose benchmarks the filter left out writes an empty file.
            continue
        for run in data["benchmarks"]:
            if run.get("run_type") != "iteration" or run.get("error_occurred"):
                continue
            name = run["run_name"].split("/")[0]
            values.setdefault((name, "time"), []).append(run["real_time"])
            for key in ("first_frame_ms", "first_screen_ms", "rss_MB", "rss_kB", "growth_kB",
                        "heap_growth_kB"):
                if key in run:
                    values.setdefault((name, key), []).append(run[key])
    return values


def stats(values, key):
    seen = values.get(key)
    if not seen:
        return None
    return min(seen), statistics.median(seen)


def line(label, figure, anchor, goal):
    if figure is None or anchor is None:
        print(f"{label:<34} (not measured)")
        return
    ratio_min = figure[0] / anchor[0]
    ratio_median = figure[1] / anchor[1]
    verdict = "met" if ratio_median <= goal else "NOT met"
    print(f"{label:<34} figure min {figure[0]:10.2f} median {figure[1]:10.2f} | "
          f"floor min {anchor[0]:10.2f} median {anchor[1]:10.2f} | "
          f"ratio min {ratio_min:5.2f} median {ratio_median:5.2f} (goal <= {goal}: {verdict})")


def main():
    values = samples(sys.argv[1:])
    for load in load_averages(sys.argv[1:]):
        print("load average " + " ".join(f"{figure:.1f}" for figure in load))
    hop = stats(values, ("BM_ThreadHopAnchor", "time"))
    line("sync round trip (ns)", stats(values, ("BM_SyncRoundTrip", "time")), hop, 1.1)
    line("async round trip (ns)", stats(values, ("BM_AsyncRoundTrip", "time")), hop, 1.1)
    line("decode login result (ns)", stats(values, ("BM_DecodeLoginResult", "time")),
         stats(values, ("BM_DecodeLoginResultAnchor", "time")), 2.0)
    bare_frame = stats(values, ("BM_BareWindowStartAnchor", "first_frame_ms"))
    line("splash painted (ms)", stats(values, ("BM_ProgramStart", "first_frame_ms")), bare_frame, 1.2)
    line("idle resident memory (MB)", stats(values, ("BM_ProgramStart", "rss_MB")),
         stats(values, ("BM_BareWindowStartAnchor", "rss_MB")), 1.3)
    splash = values.get(("BM_ProgramStart", "first_frame_ms"))
    screen = values.get(("BM_ProgramStart", "first_screen_ms"))
    if splash and screen:
        # The first routed screen may follow the splash by the one-second delay and 20 ms more.
        over = [s - f - 1000.0 for f, s in zip(splash, screen)]
        verdict = "met" if statistics.median(over) <= 20.0 else "NOT met"
        print(f"{'first screen - splash - 1 s (ms)':<34} min {min(over):8.2f} median "
              f"{statistics.median(over):8.2f} (goal <= 20: {verdict})")
    growth = values.get(("BM_RoundTripMemory", "growth_kB"))
    rss = values.get(("BM_RoundTripMemory", "rss_kB"))
    if growth and rss:
        print(f"{'growth over 10 000 round trips':<34} min {min(growth):.0f} KB median "
              f"{statistics.median(growth):.0f} KB (from {statistics.median(rss):.0f} KB; goal: none)")
    heap = values.get(("BM_RoundTripMemory", "heap_growth_kB"))
    if heap:
        print(f"{'heap growth, same round trips':<34} min {min(heap):.0f} KB median "
              f"{statistics.median(heap):.0f} KB (goal: none)")


if __name__ == "__main__":
    main()
