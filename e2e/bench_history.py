#!/usr/bin/env python3
"""Figures of a long job history in the real window (not a test; it never fails a build). Each run seeds
25,000 finished jobs (a 59 MB stored queue; --jobs changes the number) through the store, starts the program and installs one tool
whose installer prints 150 lines (--log-lines changes the number), 20 ms apart, with its log unfolded:

  - seconds from asking WebKitWebDriver to start the program to the loaded page, and to the page showing
    the history (its four most recent jobs);
  - the longest stall of the page's main thread while the installations view opens, until it draws
    smoothly again (gap between two runs of a 5 ms timer);
  - the longest stall from the install's start to its end, while the log streams, and the frames the page
    draws per second meanwhile (the running job's spinner turns all along);
  - resident memory (KiB) of the program and its web processes once the history is shown.

Run:  xvfb-run -a dbus-run-session -- python3 e2e/bench_history.py --app build/release/host/vantora \\
          --sim-bin build/release/sim-bin [--runs 3]
"""
import argparse
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
import cases_history  # noqa: E402


def one_run(options, index):
    ctx = harness.Context("bench-history-%d" % index, options)
    try:
        cases_history.seed_history(ctx, options.jobs)
        cases_history.stream_installer_output(ctx, lines=options.log_lines)
        session, loaded, shown = cases_history.start_with_history(ctx)
        run = {"loaded": loaded, "shown": shown, "memory": ctx.memory_report(session)}
        try:
            job, run["streamed"], run["stall_ms"], run["fps"], run["opening_ms"] = cases_history.stream_an_install(
                ctx, session, options.log_lines)
            run["finished"] = job["line"]
            run["alive"] = session.invoke("get_update_status")[0] == "ok"
        except Exception as failure:  # a page that stops answering is a figure too
            run.update({"streamed": None, "stall_ms": float("nan"), "fps": float("nan"), "opening_ms": float("nan"),
                        "finished": "not seen: %s" % failure,
                        "alive": None})
        return run
    finally:
        ctx.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--sim-bin", dest="sim_bin", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--jobs", type=int, default=cases_history.HISTORY_JOBS,
                        help="finished jobs in the seeded history (a small one gives the page's own baseline)")
    parser.add_argument("--log-lines", dest="log_lines", type=int, default=150,
                        help="lines the installer prints, 20 ms apart")
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "build", "bench-history"))
    options = parser.parse_args()
    # The program resolves its folders from the environment, which must not depend on its working folder.
    options.out = os.path.abspath(options.out)
    options.app = os.path.abspath(options.app)
    options.sim_bin = os.path.abspath(options.sim_bin)
    runs = []
    for i in range(options.runs):
        run = one_run(options, i)
        runs.append(run)
        print("run %d: page loaded %.2f s, history shown %.2f s, longest main-thread stall while the view opened "
              "%.0f ms, while the log streamed %.0f ms at %.0f frames/s, log shown while running %s, job %r, "
              "program alive %s; resident KiB %s"
              % (i + 1, run["loaded"], run["shown"], run["opening_ms"], run["stall_ms"], run["fps"], run["streamed"],
                 run["finished"], run["alive"], run["memory"]))
    for key, unit in (("loaded", "s"), ("shown", "s"), ("opening_ms", "ms"), ("stall_ms", "ms"), ("fps", "frames/s")):
        values = [r[key] for r in runs if r[key] == r[key]]
        if not values:
            continue
        print("%-9s median %.2f %s, max %.2f %s over %d runs" % (key, statistics.median(values), unit, max(values),
                                                               unit, len(values)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
