#!/usr/bin/env python3
"""Round trip of a trivial admitted command, page script to native and back, against the bare
WebKitGTK channels of the minimal program, inside the test bed (tests/bed/bed).

One page, served by the bed's portal at the panel's address to both programs, measures every
channel it finds, in the page with the page's own clock:
  - in the shell (talvo-skyfold): window.__DESK__.core.invoke("talvo_app_ready"), admitted and
    answered inline with null;
  - in the minimal program (`minimal_webview --bench URL`): a bare script message with reply
    ("script"), and a bare user message sent by a native function of a minimal web-process
    extension ("user"), both carrying a request text of the same size as the shell's and both
    answered with the same "onull" text as the shell's reply.
The page is served with cross-origin isolation (COOP same-origin, COEP require-corp), so that
performance.now() steps finely enough (about 20 us) to time a single call. Every channel is
warmed up first. For each it reports the mean, the single-call p50 and p99 over N calls timed
one by one, and the calls per second with P calls in flight at once. The programs run
alternately, several times; the ratios compare like figures of neighbouring runs (in-page
against in-page), the bare script message being the yardstick.

    tests/bed/bed python3 bench/roundtrip_bench.py --shell build/talvo-skyfold \\
        --minimal build/bench/minimal_webview [--calls 10000] [--pipelined 10000] [--runs 3]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time

from bedlib import control, stop

PANEL_PATH = "/app/skyfold"
BARE_URL = "https://app.talvo.ir/app/skyfold?bench=bare"
COMMAND = "talvo_app_ready"
TARGETS = {"mean_us": 1.1, "p99_us": 1.5}
PIPELINED_TARGET = 0.9

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>round trips</title></head>
<body><script>
(async () => {
  const report = (value) => fetch("/__report", {method: "POST", body: JSON.stringify(value)});
  try {
    const N = %(calls)d, WARM = %(warmup)d, PIPE = %(pipelined)d, COMMAND = "%(command)s";
    // The shell's request text: the framework's key, the name and "{}".
    const request = '{"k":"' + "0".repeat(64) + '","c":"' + COMMAND + '","a":{}}';
    const channels = {};
    if (window.__DESK__) {
      const invoke = window.__DESK__.core.invoke;
      channels.shell = () => invoke(COMMAND);
    } else {
      const handler = window.webkit.messageHandlers.bench;
      channels.script = () => handler.postMessage(request);
      if (typeof window.benchUser === "function") channels.user = () => window.benchUser(request);
    }
    // The page clock's step, the smallest advance seen.
    let step = Infinity;
    for (let i = 0; i < 50; i++) {
      const t = performance.now();
      let u;
      while ((u = performance.now()) === t) {}
      step = Math.min(step, u - t);
    }
    const results = {clock_step_us: step * 1000};
    for (const [name, call] of Object.entries(channels)) {
      for (let i = 0; i < WARM; i++) await call();
      const times = new Float64Array(N);
      const start = performance.now();
      for (let i = 0; i < N; i++) {
        const t = performance.now();
        await call();
        times[i] = (performance.now() - t) * 1000;
      }
      const total = performance.now() - start;
      const sorted = Array.from(times).sort((a, b) => a - b);
      const pick = (q) => sorted[Math.min(N - 1, Math.floor(N * q))];
      const pending = new Array(PIPE);
      const pipeStart = performance.now();
      for (let i = 0; i < PIPE; i++) pending[i] = call();
      await Promise.all(pending);
      const pipeMs = performance.now() - pipeStart;
      results[name] = {mean_us: total * 1000 / N, p50_us: pick(0.5), p99_us: pick(0.99),
                       pipelined_per_s: PIPE / (pipeMs / 1000)};
    }
    report({roundtrips: results});
  } catch (error) {
    report({roundtrips: {error: String(error && error.message || error)}});
  }
})();
</script></body></html>
"""


def serve_page(args):
    control("POST", "/reset")
    page = PAGE % {"calls": args.calls, "warmup": args.warmup, "pipelined": args.pipelined,
                   "command": COMMAND}
    control("POST", "/script", {"path": PANEL_PATH, "method": "GET", "body": page,
                                "headers": {"content-type": "text/html; charset=utf-8",
                                            "cross-origin-opener-policy": "same-origin",
                                            "cross-origin-embedder-policy": "require-corp"}})


def run(command, args):
    serve_page(args)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               env=dict(os.environ, LANG="C.UTF-8"))
    try:
        deadline = time.time() + args.timeout
        while time.time() < deadline:
            for request in control("GET", "/requests?path=/__report"):
                report = json.loads(request.get("body") or "null")
                if isinstance(report, dict) and "roundtrips" in report:
                    result = report["roundtrips"]
                    if "error" in result:
                        raise RuntimeError("%s: %s" % (command[0], result["error"]))
                    return result
            time.sleep(0.05)
        raise RuntimeError("%s did not report within %d s" % (command[0], args.timeout))
    finally:
        stop(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--shell", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--calls", type=int, default=10000)
    parser.add_argument("--warmup", type=int, default=1000)
    parser.add_argument("--pipelined", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--timeout", type=int, default=180)
    args = parser.parse_args()
    if "DESK_BED" not in os.environ:
        sys.exit("run this inside the test bed: tests/bed/bed python3 %s ..." % sys.argv[0])

    # The shell sets these two for itself; give the minimal program the same, so that both
    # render the same way and the comparison is about the shell's own cost.
    os.environ.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
    os.environ.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")

    figures = ("mean_us", "p50_us", "p99_us", "pipelined_per_s")
    ratios = {key: [] for key in figures}
    runs = []
    for number in range(args.runs):
        shell = run([args.shell], args)
        bare = run([args.minimal, "--bench", BARE_URL], args)
        runs.append((shell, bare))
        # Neighbouring runs meet the same machine load: their ratios are the steadier figures.
        for key in figures:
            ratios[key].append(shell["shell"][key] / bare["script"][key])
        print("run %d (clock step %.0f / %.0f us): shell mean %.1f p50 %.1f p99 %.1f us %.0f/s;"
              " bare script mean %.1f p50 %.1f p99 %.1f us %.0f/s; bare user mean %.1f p50 %.1f"
              " p99 %.1f us %.0f/s"
              % (number + 1, shell["clock_step_us"], bare["clock_step_us"],
                 *(shell["shell"][k] for k in figures), *(bare["script"][k] for k in figures),
                 *(bare.get("user", {}).get(k, float("nan")) for k in figures)), flush=True)

    def median(values):
        return statistics.median(values) if values else float("nan")

    def channel(results, name, key):
        return median([r[name][key] for r in results if name in r])

    shells = [s for s, _ in runs]
    bares = [b for _, b in runs]
    print()
    print("%d calls of %s timed one by one, %d in flight at once; %d runs, medians"
          % (args.calls, COMMAND, args.pipelined, args.runs))
    print("%-28s %9s %9s %9s %12s" % ("", "mean us", "p50 us", "p99 us", "pipelined/s"))
    rows = [("shell (framework extension)", shells, "shell"),
            ("bare script message", bares, "script"),
            ("bare user message", bares, "user")]
    for label, results, name in rows:
        print("%-28s %9.1f %9.1f %9.1f %12.0f" % (label, *(channel(results, name, k)
                                                        for k in figures)))
    print("ratio shell / bare script  %9.3f %9.3f %9.3f %12.3f"
          % tuple(median(ratios[k]) for k in figures))
    user = {k: median([s["shell"][k] / b["user"][k] for s, b in runs if "user" in b])
            for k in figures}
    print("ratio shell / bare user    %9.3f %9.3f %9.3f %12.3f" % tuple(user[k] for k in figures))
    verdicts = ["mean <= %.1fx: %s" % (TARGETS["mean_us"],
                                       median(ratios["mean_us"]) <= TARGETS["mean_us"]),
                "p99 <= %.1fx: %s" % (TARGETS["p99_us"],
                                      median(ratios["p99_us"]) <= TARGETS["p99_us"]),
                "pipelined >= %.1fx: %s" % (PIPELINED_TARGET,
                                            median(ratios["pipelined_per_s"]) >= PIPELINED_TARGET)]
    print("targets against the bare script message: " + "; ".join(verdicts))


if __name__ == "__main__":
    main()
