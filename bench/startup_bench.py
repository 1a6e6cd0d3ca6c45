#!/usr/bin/env python3
"""Start-up time and memory of the shell against a minimal GTK + WebKitGTK program.

Runs inside the test bed (tests/bed/bed): both programs open the same page on the bed's portal,
alternately, several times, and which of the two goes first changes from round to round so that
neither always meets the caches the other warmed. For each run it takes the time from process
start to the page's first finished load (the page reports its load event to the portal) and the
memory of the program's whole process tree (UI, web and network processes) once loaded, as the
sum of their proportional set sizes (PSS, from /proc/PID/smaps_rollup): pages shared between the
processes, such as the libraries the web engine maps into each of them, count once in all,
where summed resident sizes would count them once per process. Prints each figure's median with
its ratio, shell over minimal, as the median of the rounds' ratios.

    tests/bed/bed python3 bench/startup_bench.py --shell build/talvo-skyfold \
        --minimal build/bench/minimal_webview [--runs 7]
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

from bedlib import control, descendants, stop

PAGE_URL = "https://app.talvo.ir/bench/load.html"
TARGET_RATIO = 1.02  # the shell's start-up costs at most 2 % over the bare engine


def proportional_kib(pid):
    """The PSS of the process and every process below it, in KiB."""
    total = 0
    for p in descendants(pid):
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1])
                        break
        except OSError:
            pass  # a process that ended meanwhile holds no memory
    return total


def one_run(command, tag, timeout):
    control("POST", "/reset")
    started = time.time()
    process = subprocess.Popen(command + [PAGE_URL + "?run=" + tag],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    loaded_ms = None
    deadline = started + timeout
    while time.time() < deadline:
        reports = control("GET", "/requests?path=/__report")
        if reports:
            loaded_ms = reports[0]["time_ms"] - started * 1000
            break
        time.sleep(0.005)
    memory = None
    if loaded_ms is not None:
        time.sleep(1.0)  # let the processes settle after the load
        memory = proportional_kib(process.pid)
    stop(process)
    if loaded_ms is None:
        raise RuntimeError("%s did not load the page within %d s" % (command[0], timeout))
    return loaded_ms, memory


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--timeout", type=int, default=30)
    args = parser.parse_args()
    if "DESK_BED" not in os.environ:
        sys.exit("run this inside the test bed: tests/bed/bed python3 %s ..." % sys.argv[0])

    pages = os.path.join(os.environ["BED_PAGES"], "bench")
    os.makedirs(pages, exist_ok=True)
    shutil.copy(os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages", "load.html"),
                os.path.join(pages, "load.html"))

    # The shell sets these two for itself; give the minimal program the same, so that both
    # render the same way and the comparison is about the shell's own cost.
    os.environ.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
    os.environ.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")
    programs = {"shell": [args.shell], "minimal": [args.minimal]}
    results = {name: {"time": [], "memory": []} for name in programs}
    # A warm-up run of each, so that both meet the same file-system and font caches.
    for name, command in programs.items():
        one_run(command, "warmup-" + name, args.timeout)
    order = list(programs)
    for run in range(args.runs):
        for name in order:
            loaded_ms, memory = one_run(programs[name], "%s-%d" % (name, run), args.timeout)
            results[name]["time"].append(loaded_ms)
            results[name]["memory"].append(memory)
        order.reverse()

    # Each round runs both programs back to back, so the ratio within a round is little moved by
    # what the rest of the machine does meanwhile; the ratio reported is the median of those.
    print("%d rounds, alternating which program goes first; medians:" % args.runs)
    figures = [("start to first load", "time", "ms", "%9.1f"),
               ("memory (PSS, all processes)", "memory", "KiB", "%9.0f")]
    for label, key, unit, form in figures:
        shell = statistics.median(results["shell"][key])
        minimal = statistics.median(results["minimal"][key])
        ratio = statistics.median(s / m for s, m in zip(results["shell"][key],
                                                         results["minimal"][key]))
        print(("%-28s shell " + form + " %-3s  minimal " + form + " %-3s  ratio %.3f"
               "  (target at most %.2f)")
              % (label, shell, unit, minimal, unit, ratio, TARGET_RATIO))


if __name__ == "__main__":
    main()
