#!/usr/bin/env python3
"""Throughput of handing an installer down from the page, against the bare channel.

Runs inside the test bed (tests/bed/bed). One page, served by the bed's portal, makes a 64 MiB
installer of deterministic bytes and encodes it in base64 pieces of 1 MiB before it starts the
clock. Then, in each round:
  - in the shell (talvo-skyfold): talvo_update_begin, then one talvo_update_chunk per piece, each
    awaited, while the page listens to the progress events, as a panel would;
  - in the minimal program (minimal_transfer): the same pieces, each inside the same message text
    that the framework's invoke builds, posted on a bare script-message handler and awaited.
The reference only receives each piece's text; the shell also decodes it and writes it to the
installer file before it answers. The two programs run alternately. Prints MB/s of installer
bytes (1 MB = 10^6 bytes) for both, the medians and the ratio shell / raw; the target is at
least 0.85.

    tests/bed/bed python3 bench/update_transfer_bench.py --shell build/talvo-skyfold \\
        --minimal build/bench/minimal_transfer [--runs 3] [--rounds 2]
"""

import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import time

from bedlib import control

PANEL_PATH = "/app/skyfold"
MINIMAL_URL = "https://app.talvo.ir/app/skyfold?bench=minimal"
INSTALLER_BYTES = 64 * 1024 * 1024
PIECE_BYTES = 1024 * 1024
TARGET_RATIO = 0.85

PAGE = """<!doctype html><html><head><meta charset="utf-8"><title>transfer</title></head>
<body><script>
const TOTAL = %(total)d, PIECE = %(piece)d, ROUNDS = %(rounds)d;
function report(value) {
  return fetch('/__report', {method: 'POST', body: JSON.stringify(value)});
}
function base64(view) {
  let binary = '';
  for (let i = 0; i < view.length; i += 0x8000) {
    binary += String.fromCharCode.apply(null, view.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}
(async () => {
  const bytes = new Uint8Array(TOTAL);
  for (let i = 0; i < TOTAL; i++) bytes[i] = ((Math.imul(i, 2654435761) >>> 24) ^ i) & 255;
  const pieces = [];
  for (let offset = 0; offset < TOTAL; offset += PIECE) {
    pieces.push(base64(bytes.subarray(offset, offset + PIECE)));
  }
  const desk = window.__DESK__;
  let mode, begin, send, finish;
  if (desk) {
    mode = 'shell';
    let events = 0;
    await desk.event.listen('talvo://update-progress', () => { events++; });
    begin = () => desk.core.invoke('talvo_update_begin', {filename: 'bench.AppImage', total: TOTAL});
    send = (data) => desk.core.invoke('talvo_update_chunk', {data});
    finish = () => {};
  } else {
    mode = 'raw';
    const channel = window.webkit.messageHandlers.bench;
    const key = 'k'.repeat(32);
    begin = async () => {};
    // The text that the framework's invoke builds around the same arguments.
    send = (data) => channel.postMessage(
        '{"k":"' + key + '","c":"talvo_update_chunk","a":' + JSON.stringify({data}) + '}');
    finish = () => channel.postMessage({done: true});
  }
  const rounds = [];
  try {
    for (let round = 0; round < ROUNDS; round++) {
      const started = performance.now();
      await begin();
      for (const data of pieces) await send(data);
      rounds.push(performance.now() - started);
    }
    await report({mode, rounds});
  } catch (e) {
    await report({mode, error: String(e && e.message !== undefined ? e.message : e)});
  }
  finish();
})();
</script></body></html>
"""


def serve_page(rounds):
    control("POST", "/reset")
    control("POST", "/script", {
        "path": PANEL_PATH,
        "method": "GET",
        "body": PAGE % {"total": INSTALLER_BYTES, "piece": PIECE_BYTES, "rounds": rounds},
        "headers": {"content-type": "text/html; charset=utf-8"},
    })


def one_run(command, rounds, timeout):
    """The page's report of one program run: {"mode", "rounds": [ms, ...]} or {"error"}."""
    serve_page(rounds)
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        deadline = time.time() + timeout
        while time.time() < deadline:
            reports = control("GET", "/requests?path=/__report")
            if reports:
                return json.loads(reports[0]["body"])
            if process.poll() is not None:
                return {"error": "exited with %s before it reported" % process.returncode}
            time.sleep(0.05)
        return {"error": "no report within %d s" % timeout}
    finally:
        try:
            os.killpg(process.pid, signal.SIGTERM)
            process.wait(timeout=10)
        except (ProcessLookupError, subprocess.TimeoutExpired):
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            process.wait()


def mb_per_s(ms):
    return INSTALLER_BYTES / 1e6 / (ms / 1000.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--shell", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--runs", type=int, default=3, help="program starts of each kind")
    parser.add_argument("--rounds", type=int, default=2, help="64 MiB transfers per start")
    parser.add_argument("--timeout", type=int, default=120)
    args = parser.parse_args()
    if not os.environ.get("DESK_BED"):
        sys.exit("run me inside the test bed: tests/bed/bed python3 %s ..." % sys.argv[0])

    # The shell sets these two for itself; give the minimal program the same, so that both
    # render the same way and the comparison is about the shell's own cost.
    os.environ.setdefault("WEBKIT_DISABLE_DMABUF_RENDERER", "1")
    os.environ.setdefault("WEBKIT_DISABLE_COMPOSITING_MODE", "1")

    env_note = "WEBKIT_DISABLE_COMPOSITING_MODE=%s" % os.environ.get(
        "WEBKIT_DISABLE_COMPOSITING_MODE", "")
    commands = {"shell": [args.shell], "raw": [args.minimal, MINIMAL_URL]}
    speeds = {"shell": [], "raw": []}
    for run in range(args.runs):
        for mode in ("shell", "raw"):
            result = one_run(commands[mode], args.rounds, args.timeout)
            if "error" in result or result.get("mode") != mode:
                sys.exit("%s run %d failed: %s" % (mode, run + 1, json.dumps(result)))
            for ms in result["rounds"]:
                speeds[mode].append(mb_per_s(ms))
            print("run %d %-5s %s MB/s" % (run + 1, mode,
                                           " ".join("%.1f" % mb_per_s(ms)
                                                    for ms in result["rounds"])), flush=True)

    shell = statistics.median(speeds["shell"])
    raw = statistics.median(speeds["raw"])
    ratio = shell / raw
    print("installer %d MiB in %d KiB base64 pieces (%s)" % (
        INSTALLER_BYTES >> 20, PIECE_BYTES >> 10, env_note))
    print("median shell (talvo_update_chunk: receives, decodes, writes to disk) %.1f MB/s" % shell)
    print("median raw script-message channel (receives the text only)         %.1f MB/s" % raw)
    print("ratio shell / raw %.2f (target >= %.2f): %s" % (
        ratio, TARGET_RATIO, "met" if ratio >= TARGET_RATIO else "NOT met"))
    return 0 if ratio >= TARGET_RATIO else 1


if __name__ == "__main__":
    sys.exit(main())
