#!/usr/bin/env python3
"""Round trip of a trivial admitted command, page script to native and back, against the bare
WebKitGTK script-message round trip of the minimal program.

Runs inside the test bed (tests/bed/bed). The shell's main window opens the panel page on the
bed's portal; the page calls `talvo_app_ready` (admitted, answered inline with null) N times
through window.__DESK__.core.invoke and reports its timings to the portal. The minimal program
(`minimal_webview --round-trips N`) makes N bare script-message-with-reply round trips. The two
run alternately, several times, in the same bed.

WebKit coarsens performance.now() to about a millisecond, so a single call (a few hundred
microseconds at most) cannot be timed on its own. The page therefore measures:
  - the total over all N calls (mean = total / N; the clock's step is lost in the total);
  - N calls in batches of --batch calls; the 99th percentile of the per-batch means estimates
    the p99 (it smooths the tail by the batch size and carries the clock's step / batch);
  - N calls timed one by one exactly as the minimal program does, for a like-for-like mean.
The minimal program only times calls one by one; its mean is usable (the clock's error averages
out over N calls), its p99 is the clock's step. Its wall-clock total is also taken from outside,
from its "load-finished-ms" line to its "round-trips" line.

    tests/bed/bed python3 bench/roundtrip_bench.py --shell build/talvo-skyfold \
        --minimal build/bench/minimal_webview [--calls 10000] [--batch 10] [--runs 3]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import threading
import time
import urllib.request

from bedlib import control, descendants, stop

PANEL_PATH = "/app/skyfold"
COMMAND = "talvo_app_ready"

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>round trips</title></head>
<body><script>
(async () => {
  const report = (value) => fetch("/__report", {method: "POST", body: JSON.stringify(value)});
  try {
    const invoke = window.__DESK__.core.invoke;
    const n = %(calls)d, batch = %(batch)d, warmup = %(warmup)d, command = "%(command)s";
    const check = await invoke(command);
    if (check !== null) throw new Error("unexpected answer " + JSON.stringify(check));
    for (let i = 0; i < warmup; i++) await invoke(command);

    // Batches: total and per-batch means.
    const batchMeans = [];
    const start = performance.now();
    for (let b = 0; b < n / batch; b++) {
      const t = performance.now();
      for (let i = 0; i < batch; i++) await invoke(command);
      batchMeans.push((performance.now() - t) * 1000 / batch);
    }
    const totalMs = performance.now() - start;

    // One by one, as the minimal program times its round trips.
    const single = [];
    for (let i = 0; i < n; i++) {
      const t = performance.now();
      await invoke(command);
      single.push((performance.now() - t) * 1000);
    }
    const pick = (values, q) => {
      const sorted = values.slice().sort((a, b) => a - b);
      return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
    };
    const mean = (values) => values.reduce((a, b) => a + b, 0) / values.length;
    report({roundtrips: {
      n, batch,
      mean_us: totalMs * 1000 / (batchMeans.length * batch),
      p50_us: pick(batchMeans, 0.5),
      p99_us: pick(batchMeans, 0.99),
      single_mean_us: mean(single),
      single_p99_us: pick(single, 0.99),
    }});
  } catch (error) {
    report({roundtrips: {error: String(error && error.message || error)}});
  }
})();
</script></body></html>
"""








def shell_run(shell, args):
    control("POST", "/reset")
    page = PAGE % {"calls": args.calls, "batch": args.batch, "warmup": args.warmup,
                   "command": COMMAND}
    control("POST", "/script", {"path": PANEL_PATH, "method": "GET", "body": page,
                                "headers": {"content-type": "text/html; charset=utf-8"}})
    process = subprocess.Popen([shell], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, LANG="C.UTF-8"))
    try:
        deadline = time.time() + args.timeout
        while time.time() < deadline:
            for request in control("GET", "/requests?path=/__report"):
                report = json.loads(request.get("body") or "null")
                if isinstance(report, dict) and "roundtrips" in report:
                    result = report["roundtrips"]
                    if "error" in result:
                        raise RuntimeError("shell page: " + result["error"])
                    return result
            time.sleep(0.05)
        raise RuntimeError("the shell's page did not report within %d s" % args.timeout)
    finally:
        stop(process)


def minimal_run(minimal, args):
    process = subprocess.Popen([minimal, "--round-trips", str(args.calls)],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    lines = []

    def read():
        for line in process.stdout:
            lines.append((time.monotonic(), line.strip()))

    reader = threading.Thread(target=read, daemon=True)
    reader.start()
    try:
        deadline = time.time() + args.timeout
        while time.time() < deadline and process.poll() is None:
            time.sleep(0.02)
        if process.poll() is None:
            raise RuntimeError("the minimal program did not finish within %d s" % args.timeout)
    finally:
        stop(process)
    reader.join(timeout=5)
    loaded = next((t for t, line in lines if line.startswith("load-finished-ms")), None)
    done = [(t, line) for t, line in lines if line.startswith("round-trips ")]
    if not done:
        raise RuntimeError("the minimal program printed no round-trips line")
    finished, line = done[0]
    figures = json.loads(line[len("round-trips "):])
    result = {"n": figures["n"], "single_mean_us": figures["mean"],
              "single_p99_us": figures["p99"], "p50_us": figures["batch_p50"],
              "p99_us": figures["batch_p99"]}
    if loaded is not None:
        # The page makes n calls in batches, then n one by one.
        result["wall_mean_us"] = (finished - loaded) * 1e6 / (2 * figures["n"])
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--batch", type=int, default=10)
    parser.add_argument("--warmup", type=int, default=500)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=120)
    args = parser.parse_args()
    if "DESK_BED" not in os.environ:
        sys.exit("run this inside the test bed: tests/bed/bed python3 %s ..." % sys.argv[0])
    if args.calls % args.batch:
        sys.exit("--calls must be a multiple of --batch")

    shell_results, minimal_results = [], []
    for run in range(args.runs):
        shell_results.append(shell_run(args.shell, args))
        minimal_results.append(minimal_run(args.minimal, args))
        shell, minimal = shell_results[-1], minimal_results[-1]
        # Neighbouring runs meet the same machine load, so their ratio is the steadier figure.
        shell["ratio_single"] = shell["single_mean_us"] / minimal["single_mean_us"]
        shell["ratio_total"] = shell["mean_us"] / minimal.get("wall_mean_us", float("nan"))
        print("run %d: shell mean %.1f us (one by one %.1f), minimal one by one %.1f us"
              " (wall clock %.1f); ratios %.3f / %.3f"
              % (run + 1, shell["mean_us"], shell["single_mean_us"], minimal["single_mean_us"],
                 minimal.get("wall_mean_us", float("nan")), shell["ratio_single"],
                 shell["ratio_total"]), flush=True)

    def median(results, key):
        values = [r[key] for r in results if key in r]
        return statistics.median(values) if values else float("nan")

    s = {k: median(shell_results, k)
         for k in ("mean_us", "p50_us", "p99_us", "single_mean_us", "single_p99_us")}
    m = {k: median(minimal_results, k)
         for k in ("single_mean_us", "single_p99_us", "wall_mean_us", "p50_us", "p99_us")}
    print()
    print("%d calls of %s per run, %d runs, medians over the runs" % (args.calls, COMMAND, args.runs))
    print("shell   total/N mean %7.1f us   batch-of-%d p50 %7.1f us  p99 %7.1f us"
          % (s["mean_us"], args.batch, s["p50_us"], s["p99_us"]))
    print("shell   one-by-one mean %7.1f us   (p99 %.0f us: clock step)"
          % (s["single_mean_us"], s["single_p99_us"]))
    print("minimal one-by-one mean %7.1f us   (p99 %.0f us: clock step)   wall-clock mean %7.1f us"
          % (m["single_mean_us"], m["single_p99_us"], m["wall_mean_us"]))
    print("minimal batch-of-10 p50 %7.1f us  p99 %7.1f us" % (m["p50_us"], m["p99_us"]))
    print("ratio shell/minimal of the batch p99: %.3f" % (s["p99_us"] / m["p99_us"]))
    print("ratio shell/minimal of the means, median over the runs (target at most 1.3):")
    print("  timed one by one in both (same method):        %.3f"
          % median(shell_results, "ratio_single"))
    print("  shell total/N against minimal wall clock / N:  %.3f"
          % median(shell_results, "ratio_total"))


if __name__ == "__main__":
    main()
