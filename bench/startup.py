#!/usr/bin/env python3
"""Start-up benchmark: time from process start to the first painted Main
panel, and peak resident memory, of kvx7720-sfp in emulation, compared in the
same run with a bare Qt Widgets window (bench-bare-window).

Each program runs with the first-paint probe of the build tree preloaded
(lib/libkvx7720-firstpaint.so), which answers start-up message boxes, prints
"first-paint loaded=<ns> painted=<ns>" once the main window has painted and
quits. The
start-up time is taken from the spawn to that line; the two CLOCK_MONOTONIC
stamps split it into loading (spawn to the program's static initialisation:
exec, dynamic linking) and the program's own work (to the first paint). The
memory is the child's peak resident set. The two programs alternate, so that
both see the same machine load; medians over the runs are reported.

With --instructions (valgrind installed) each program also runs once under
callgrind, and the instructions it executed to its first paint are compared.

Usage: bench/startup.py [--instructions] [build dir] [runs]
"""
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

GOAL_TIME = 1.15
GOAL_MEMORY = 1.15


def run_once(program, probe):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LD_PRELOAD=probe)
    start = time.monotonic_ns()
    child = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    line = child.stdout.readline().decode()
    painted = (time.monotonic_ns() - start) / 1e9
    child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    code = os.waitstatus_to_exitcode(status)
    words = line.split()
    if not words or words[0] != "first-paint" or code != 0:
        sys.exit(f"{program} did not report its first paint (exit {code})")
    stamps = dict(word.split("=") for word in words[1:])
    loading = (int(stamps["loaded"]) - start) / 1e9
    return painted, loading, painted - loading, usage.ru_maxrss  # seconds, KiB


def instructions(program, probe):
    """Instructions the program executes to its first paint, under callgrind."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", LD_PRELOAD=probe)
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program],
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    found = re.search(r"I\s+refs:\s+([\d,]+)", done.stderr)
    if not found:
        sys.exit(f"{program}: no instruction count from valgrind")
    return int(found.group(1).replace(",", ""))


def main():
    args = sys.argv[1:]
    count_instructions = "--instructions" in args
    args = [a for a in args if a != "--instructions"]
    build = args[0] if args else os.path.join(os.path.dirname(__file__), "..", "build")
    runs = int(args[1]) if len(args) > 1 else 20
    programs = {
        "kvx7720-sfp": os.path.join(build, "bin", "kvx7720-sfp"),
        "bare window": os.path.join(build, "bin", "bench-bare-window"),
    }
    probe = os.path.abspath(os.path.join(build, "lib", "libkvx7720-firstpaint.so"))
    results = {name: [] for name in programs}
    for name, program in programs.items():  # warm the file cache
        run_once(program, probe)
    for _ in range(runs):
        for name, program in programs.items():
            results[name].append(run_once(program, probe))

    print(f"{runs} runs each, medians")
    print(f"{'program':<14} {'first paint':>12} {'loading':>10} {'own work':>10} {'peak RSS':>10}")
    medians = {}
    for name, samples in results.items():
        medians[name] = [statistics.median(column) for column in zip(*samples)]
        painted, loading, work, memory = medians[name]
        print(f"{name:<14} {painted * 1000:>9.1f} ms {loading * 1000:>7.1f} ms "
              f"{work * 1000:>7.1f} ms {memory / 1024:>6.1f} MiB")
    sfp, bare = medians["kvx7720-sfp"], medians["bare window"]
    ratios = [a / b for a, b in zip(sfp, bare)]
    print(f"{'ratio':<14} {ratios[0]:>9.2f} x  {ratios[1]:>7.2f} x  {ratios[2]:>7.2f} x "
          f"{ratios[3]:>6.2f} x")
    met = ratios[0] <= GOAL_TIME and ratios[3] <= GOAL_MEMORY
    print(f"{'goal':<14} {GOAL_TIME:>9.2f} x  {'':>9}  {'':>9} {GOAL_MEMORY:>6.2f} x  "
          f"({'met' if met else 'NOT met'})")
    if count_instructions:
        if not shutil.which("valgrind"):
            sys.exit("--instructions needs valgrind")
        counts = {name: instructions(program, probe) for name, program in programs.items()}
        ratio = counts["kvx7720-sfp"] / counts["bare window"]
        print(f"instructions   {counts['kvx7720-sfp'] / 1e6:.1f} M against "
              f"{counts['bare window'] / 1e6:.1f} M: {ratio:.2f} x, goal <= {GOAL_TIME:.2f} x "
              f"({'met' if ratio <= GOAL_TIME else 'NOT met'})")


if __name__ == "__main__":
    main()
