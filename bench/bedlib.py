"""What the benchmark scripts share: the test portal's control API and the programs' process
trees (a web view program is a UI process with web and network processes below it)."""

import json
import os
import subprocess
import urllib.request

CONTROL = os.environ.get("BED_CONTROL", "http://127.0.0.1:8088")


def control(method, path, body=None):
    """Calls the bed portal's control API; gives the decoded JSON answer or None."""
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(CONTROL + path, data=data, method=method)
    with urllib.request.urlopen(request, timeout=10) as reply:
        text = reply.read().decode()
    return json.loads(text) if text else None


def descendants(pid):
    """The process and every process below it."""
    found = [pid]
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                for child in f.read().split():
                    found.extend(descendants(int(child)))
        except OSError:
            pass
    return found


def stop(process):
    """Ends a program with its whole process tree, children first."""
    try:
        tree = descendants(process.pid)
    except OSError:
        tree = [process.pid]
    for p in reversed(tree):
        try:
            os.kill(p, 15)
        except OSError:
            pass
    try:
        process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
