#!/usr/bin/env python3
"""Start-up figures of the real program (not a test; it never fails a build):

  - seconds from asking WebKitWebDriver to start the program to the first answered `get_snapshot`;
  - resident memory (KiB) of the program and of its web processes once the page is up.

Run:  xvfb-run -a dbus-run-session -- python3 e2e/bench_startup.py --app build/release/host/vantora \
          --sim-bin build/release/sim-bin [--runs 5]
"""
import argparse
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


def one_start(options, index):
    ctx = harness.Context("bench-startup-%d" % index, options)
    try:
        started = time.monotonic()
        session = harness.Session(ctx.driver(), options.app)
        ctx._sessions.append(session)
        reply = harness.wait_until(lambda: _snapshot(session), "the first get_snapshot reply", timeout=60,
                                   interval=0.01)
        answered = time.monotonic() - started
        harness.check(reply[0] == "ok", "get_snapshot failed: %r" % (reply,))
        time.sleep(options.settle)  # let the page finish its first polls before reading memory
        return answered, ctx.memory_report(session)
    finally:
        ctx.cleanup()


def _snapshot(session):
    if not session.execute("return !!window.__VANTORA__"):
        return None
    return session.invoke("get_snapshot")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--sim-bin", dest="sim_bin", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=3.0, help="seconds to wait before reading memory")
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "build", "bench-startup"))
    options = parser.parse_args()
    times, memory = [], []
    for i in range(options.runs):
        seconds, report = one_start(options, i)
        times.append(seconds)
        memory.append(report)
        print("run %d: first get_snapshot after %.3f s; resident KiB %s" % (i + 1, seconds, report))
    print("first get_snapshot: median %.3f s, min %.3f s, max %.3f s over %d starts"
          % (statistics.median(times), min(times), max(times), len(times)))
    for name in sorted({n for r in memory for n in r}):
        values = [r.get(name, 0) for r in memory]
        print("resident %-24s median %6d KiB" % (name, statistics.median(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
