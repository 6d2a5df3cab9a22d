#!/usr/bin/env python3
"""What each shared library of the program costs a bare Qt window's start: the window
(`bench/bare_window`) is started with the library preloaded (LD_PRELOAD, so the loader maps and
relocates it and its own dependencies before `main`, as it would for the program), beside the
window alone, in turn, pinned to one CPU when RODODEZ_BENCH_CPU names one. Printed per library:
the dynamic loader's own figures (LD_DEBUG=statistics: relocations and the loader's cycles), the
first frame and the resident memory once idle, each as the median over the runs and as the
difference to the window alone from the same run.

    tools/library_costs.py build/bin            # the program's libraries, 15 runs each
    RODODEZ_BENCH_RUNS=30 RODODEZ_BENCH_CPU=3 tools/library_costs.py build/bin
    tools/library_costs.py build/bin libQt6Network.so.6 libcrypto.so.3
"""
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

# The program's own libraries beyond what the bare window links, grouped as they come together.
DEFAULT_GROUPS = [
    ["libQt6Network.so.6", "libQCoro6Network.so.0"],
    ["libcrypto.so.3"],
    ["libQt6DBus.so.6"],
    ["libQt6Svg.so.6"],
    ["libzip.so.4"],
    ["libqrencode.so.4"],
    ["libgumbo.so.1"],
    ["libQCoro6Core.so.0"],
    ["libfontconfig.so.1"],
]


def loader_statistics(program, env, runs=5):
    """The loader's figures, the median of each over `runs` starts."""
    seen = [loader_statistics_once(program, env) for _ in range(runs)]
    return {key: statistics.median(figures.get(key, 0) for figures in seen) for key in seen[0]}


def loader_statistics_once(program, env):
    env = dict(env, LD_DEBUG="statistics", RODODEZ_STARTUP_MARKS="", QT_QPA_PLATFORM="offscreen")
    # The statistics are written before main; the window is stopped a moment later.
    proc = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            text=True)
    time.sleep(0.5)
    proc.terminate()
    _, err = proc.communicate()
    figures = {}
    for key, pattern in (("loader_cycles", r"total startup time in dynamic loader:\s+([\d,]+)"),
                         ("relocation_cycles", r"time needed for relocation:\s+([\d,]+)"),
                         ("relocations", r"number of relocations:\s+([\d,]+)"),
                         ("relative_relocations", r"number of relative relocations:\s+([\d,]+)")):
        found = re.search(pattern, err)
        if found:
            figures[key] = int(found.group(1).replace(",", ""))
    return figures


def start_once(program, env, pin):
    with tempfile.TemporaryDirectory(prefix="rododez-libcost-") as home:
        marks = os.path.join(home, "marks")
        env = dict(env, HOME=home, XDG_RUNTIME_DIR=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_CACHE_HOME=home + "/cache", XDG_DATA_HOME=home + "/data",
                   QT_QPA_PLATFORM="offscreen", RODODEZ_STARTUP_MARKS=marks)
        started = time.monotonic_ns()
        proc = subprocess.Popen(pin + [program], env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        frame = None
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline:
            if os.path.exists(marks):
                with open(marks) as f:
                    for line in f:
                        name, at = line.split()
                        if name == "splash-painted":
                            frame = (int(at) - started) / 1e6
            if frame is not None:
                break
            time.sleep(0.001)
        time.sleep(0.5)
        rss = None
        with open(f"/proc/{proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = int(line.split()[1]) / 1024
        proc.terminate()
        proc.wait()
        return frame, rss


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    program = os.path.join(sys.argv[1], "bare_window")
    groups = [[name] for name in sys.argv[2:]] or DEFAULT_GROUPS
    runs = int(os.environ.get("RODODEZ_BENCH_RUNS", "15"))
    cpu = os.environ.get("RODODEZ_BENCH_CPU")
    pin = ["taskset", "-c", cpu] if cpu else []
    base_env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    print(f"load average {os.getloadavg()[0]:.1f}; {runs} runs each, the window alone in between")
    alone_stats = loader_statistics(program, base_env)
    print(f"{'library':<44} {'relocs':>7} {'relative':>8} {'loader Mcyc':>11} "
          f"{'frame ms':>9} {'+ms':>6} {'rss MB':>7} {'+MB':>6}")
    alone_frames, alone_rss = [], []
    results = []
    for group in groups:
        env = dict(base_env, LD_PRELOAD=" ".join(group))
        frames, rss = [], []
        for _ in range(runs):
            frame, resident = start_once(program, base_env, pin)
            alone_frames.append(frame)
            alone_rss.append(resident)
            frame, resident = start_once(program, env, pin)
            frames.append(frame)
            rss.append(resident)
        results.append((group, loader_statistics(program, env), frames, rss))
    alone_frame = statistics.median(alone_frames)
    alone_resident = statistics.median(alone_rss)
    print(f"{'(the window alone)':<44} {alone_stats.get('relocations', 0):>7} "
          f"{alone_stats.get('relative_relocations', 0):>8} "
          f"{alone_stats.get('loader_cycles', 0) / 1e6:>11.1f} {alone_frame:>9.2f} {'':>6} "
          f"{alone_resident:>7.2f}")
    for group, figures, frames, rss in results:
        frame = statistics.median(frames)
        resident = statistics.median(rss)
        print(f"{'+ ' + ' '.join(group):<44} "
              f"{figures.get('relocations', 0) - alone_stats.get('relocations', 0):>7} "
              f"{figures.get('relative_relocations', 0) - alone_stats.get('relative_relocations', 0):>8} "
              f"{(figures.get('loader_cycles', 0) - alone_stats.get('loader_cycles', 0)) / 1e6:>11.1f} "
              f"{frame:>9.2f} {frame - alone_frame:>+6.2f} {resident:>7.2f} {resident - alone_resident:>+6.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
