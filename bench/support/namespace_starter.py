"""Starts a benchmark's floor from a process that already lives in the lab's client namespace,
as the service there starts OpenVPN and wg-pilot for the measured side. A floor started with
`ip netns exec` per run would pay for it (a new mount namespace, /sys mounted again, some 4.6 ms)
and the measured side would not.

    starter = NamespaceStarter(lab)          # once, before the runs
    reply = starter.until(argv, "Initialization Sequence Completed", cwd=folder)
    elapsed = reply["seen"] - reply["started"]
    reply = starter.run(["sh", "-c", script])   # {"started", "ended", "code"}
    starter.close()

Times are the machine's monotonic clock (namespaces share it), taken by the starter just
before it starts the program and as soon as it sees the line or the end."""

import json
import select
import subprocess
import sys

# One request a line (JSON): {"argv", "cwd", "until"}; one reply a line. With "until", the
# program's output is read up to the first line holding that text, then the program is ended.
STARTER = r"""
import json, subprocess, sys, time
for line in sys.stdin:
    request = json.loads(line)
    until = request.get("until")
    try:
        started = time.monotonic()
        process = subprocess.Popen(request["argv"], cwd=request.get("cwd"), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE if until else subprocess.DEVNULL,
                                   stderr=subprocess.STDOUT if until else None, text=True)
    except OSError as error:
        print(json.dumps({"error": str(error)}), flush=True)
        continue
    reply = {"started": started}
    if until:
        reply["seen"] = None
        for output in process.stdout:
            if until in output:
                reply["seen"] = time.monotonic()
                break
        process.terminate()
        process.stdout.close()
        process.wait(timeout=20)
    else:
        reply["code"] = process.wait(timeout=60)
        reply["ended"] = time.monotonic()
    print(json.dumps(reply), flush=True)
"""

# A reply's bound: a run that does not finish in this time is a failed run.
REPLY_TIMEOUT_S = 120


class NamespaceStarter:
    def __init__(self, lab, prefix=()):
        """`prefix` runs the starter through another program (e.g. a WireGuard socket folder of
        its own), once, so that the floors it starts do not pay for it either."""
        self.process = subprocess.Popen(lab.in_client(*prefix, sys.executable, "-u", "-c", STARTER),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)

    def _ask(self, request):
        self.process.stdin.write(json.dumps(request) + "\n")
        self.process.stdin.flush()
        ready, _, _ = select.select([self.process.stdout], [], [], REPLY_TIMEOUT_S)
        line = self.process.stdout.readline() if ready else ""
        if not line:
            raise AssertionError(f"the starter did not answer {request['argv'][0]} within {REPLY_TIMEOUT_S} s")
        reply = json.loads(line)
        if "error" in reply:
            raise AssertionError(f"the starter could not start {request['argv'][0]}: {reply['error']}")
        return reply

    def until(self, argv, text, cwd=None):
        """Starts `argv`, waits for a line of its output holding `text`, ends it."""
        reply = self._ask({"argv": [str(a) for a in argv], "cwd": str(cwd) if cwd else None, "until": text})
        if reply["seen"] is None:
            raise AssertionError(f"{argv[0]} ended without printing {text!r}")
        return reply

    def run(self, argv, cwd=None):
        """Runs `argv` to its end."""
        return self._ask({"argv": [str(a) for a in argv], "cwd": str(cwd) if cwd else None})

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
