#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the first painted Main
panel, and peak resident memory, of kvx7720-sfp in emulation, compared in the
same run with a bare Qt Widgets window (bench-bare-window).

Each program runs with KVX7720_EXIT_AFTER_FIRST_PAINT=1, prints
"first-paint" once it has painted and quits; the time is taken from the
spawn to that line, the memory from the child's resource usage. The two
programs alternate, so that both see the same machine load.

Usage: bench/startup.py [build dir] [runs]
"""
import os
import statistics
import subprocess
import sys
import time

GOAL_TIME = 1.25
GOAL_MEMORY = 1.3


def run_once(program):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", KVX7720_EXIT_AFTER_FIRST_PAINT="1")
    start = time.perf_counter()
    child = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    line = child.stdout.readline()
    painted = time.perf_counter() - start
    child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if line.strip() != b"first-paint" or child.returncode != 0:
        sys.exit(f"{program} did not report its first paint (exit {child.returncode})")
    return painted, usage.ru_maxrss  # seconds, KiB


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "build")
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    programs = {
        "kvx7720-sfp": os.path.join(build, "bin", "kvx7720-sfp"),
        "bare window": os.path.join(build, "bin", "bench-bare-window"),
    }
    results = {name: ([], []) for name in programs}
    for name, program in programs.items():  # warm the file cache
        run_once(program)
    for _ in range(runs):
        for name, program in programs.items():
            painted, memory = run_once(program)
            results[name][0].append(painted)
            results[name][1].append(memory)

    print(f"{runs} runs each, medians")
    print(f"{'program':<14} {'first paint':>12} {'peak RSS':>10}")
    medians = {}
    for name, (times, memories) in results.items():
        medians[name] = (statistics.median(times), statistics.median(memories))
        print(f"{name:<14} {medians[name][0] * 1000:>9.1f} ms {medians[name][1] / 1024:>7.1f} MiB")
    time_ratio = medians["kvx7720-sfp"][0] / medians["bare window"][0]
    memory_ratio = medians["kvx7720-sfp"][1] / medians["bare window"][1]
    print(f"ratio          {time_ratio:>9.2f} x  {memory_ratio:>7.2f} x")
    print(f"goal           {GOAL_TIME:>9.2f} x  {GOAL_MEMORY:>7.2f} x  "
          f"({'met' if time_ratio <= GOAL_TIME and memory_ratio <= GOAL_MEMORY else 'NOT met'})")


if __name__ == "__main__":
    main()
