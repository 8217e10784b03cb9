"""A long job history in the real window: 25,000 finished jobs written into the store before the start, then
an install whose log streams while the page follows it. e2e/bench_history.py reports the figures of the same
run (time to a ready page, longest stall of the page's main thread while the log streams)."""
import json
import os
import sqlite3
import time

from harness import case, check, wait_until

HISTORY_JOBS = 25000

# Records the longest gap between two runs of a 5 ms timer on the page's main thread, and counts the frames the
# page draws meanwhile.
STALL_PROBE = """
const probe = { longest: 0, last: performance.now(), ticks: 0, start: performance.now(), frames: 0 };
window.__stallProbe = probe;
const tick = () => {
  const now = performance.now();
  probe.longest = Math.max(probe.longest, now - probe.last);
  probe.last = now;
  probe.ticks += 1;
  setTimeout(tick, 5);
};
setTimeout(tick, 5);
const frame = () => {
  probe.frames += 1;
  requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
// Starts the count afresh: what came before (opening the view) is measured apart.
probe.restart = () => {
  probe.longest = 0;
  probe.frames = 0;
  probe.start = performance.now();
};
return true;
"""

# Resolves once the page draws ten frames in a row, each within 50 ms of the one before: a view just opened
# has been laid out, painted and has taken in what it read.
SETTLED = """
let last = performance.now(), calm = 0;
const frame = () => {
  const now = performance.now();
  calm = now - last <= 50 ? calm + 1 : 0;
  last = now;
  if (calm >= 10) done(true); else requestAnimationFrame(frame);
};
requestAnimationFrame(frame);
"""

# Notes the wall-clock time at which the page first shows the queue's four most recent jobs. The page
# watches itself, so the harness can look rarely: the driver's own calls compete for the main threads.
READY_PROBE = """
const shown = () => document.querySelectorAll('.operations-panel .job-item').length === 4;
window.__historyShownAt = shown() ? Date.now() : null;
if (window.__historyShownAt === null) {
  const observer = new MutationObserver(() => {
    if (!shown()) return;
    window.__historyShownAt = Date.now();
    observer.disconnect();
  });
  observer.observe(document.body, { childList: true, subtree: true });
}
return true;
"""

NEWEST_JOB = """
const item = document.querySelector('.installations-view .job-item');
if (!item) return null;
const log = item.querySelector('pre.job-log');
return { id: item.dataset.jobId, line: item.querySelector('.job-title span').textContent,
         log: log ? log.textContent : null,
         range: (document.querySelector('.history-pager-range') || {}).textContent || null };
"""


def history_payload(jobs):
    """The stored queue as the program writes it: compact JSON, members in record order."""
    line = "x" * 100
    records = []
    for i in range(jobs):
        records.append({
            "id": "1700000000000-%d" % i, "toolId": "git", "status": "succeeded",
            "message": "Kurulum doğrulandı. Açık terminalleri yeniden başlatman gerekebilir.",
            "logs": [line] * 20, "createdAt": 1700000000000 + i, "exitCode": 0, "rebootRequired": False,
            "action": "install", "targetVersion": None, "packageId": "Git.Git", "dependsOn": None,
        })
    return json.dumps({"jobs": records, "active": False, "cancelRequested": False}, ensure_ascii=False,
                      separators=(",", ":"))


def seed_history(ctx, jobs=HISTORY_JOBS):
    """Writes the history into the program's database, as an earlier run of the program would have."""
    folder = os.path.join(ctx.env["XDG_DATA_HOME"], "com.kestro.desktop")
    os.makedirs(folder, exist_ok=True)
    db = sqlite3.connect(os.path.join(folder, "kestro.sqlite3"))
    db.execute("CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY CHECK (id = 1), payload TEXT NOT NULL);")
    db.execute("INSERT OR REPLACE INTO state(id, payload) VALUES (1, ?)", (history_payload(jobs),))
    db.commit()
    db.close()


def stream_installer_output(ctx, lines=150, interval_ms=20):
    path = ctx.env["WINGET_SIM_STATE"]
    with open(path) as f:
        state = json.load(f)
    state["installerOutput"] = {"lines": lines, "intervalMs": interval_ms, "stderrMode": "none", "progress": False,
                                "invalidUtf8": False, "longLineBytes": 0, "noFinalNewline": False}
    with open(path, "w") as f:
        json.dump(state, f)


def start_with_history(ctx):
    """Starts the program over the seeded history; returns the session, the seconds until the page was
    loaded and the seconds until it showed the queue (its four most recent jobs)."""
    started = time.time()
    session = ctx.start(ctx.options.app)
    loaded = time.time() - started
    check(session.execute(READY_PROBE), "the ready probe")
    shown_at = wait_until(lambda: session.execute("return window.__historyShownAt;"), "the history's recent jobs",
                          timeout=120, interval=0.5)
    return session, loaded, shown_at / 1000.0 - started


def stream_an_install(ctx, session, log_lines=150):
    """Opens the installations view, then installs the GitHub CLI, whose installer prints `log_lines` lines,
    with its log unfolded. Returns the job as finally shown, whether a part of the log was shown while the
    installer still ran, the longest main-thread stall in ms from the install's start to its end and the
    frames the page drew per second meanwhile, and the longest stall while the view opened."""
    check(session.execute(STALL_PROBE), "the stall probe")
    session.execute("""
      [...document.querySelectorAll('.sidebar button')].find((b) => b.textContent.trim() === 'Kurulumlar').click();
      return true;""")
    wait_until(lambda: session.execute("return !!document.querySelector('.installations-view .job-item')"),
               "the installations view")
    check(session.execute_async(SETTLED), "the view settled")
    opening = session.execute("const p = window.__stallProbe; const longest = p.longest; p.restart(); return longest;")
    reply = session.invoke("start_operation", {"toolIds": ["github"], "action": "install", "agreementsAccepted": True,
                                               "expectedVersions": {}, "packageIds": {}})
    check(reply[0] == "ok", "start_operation: %r" % (reply,))
    wait_until(lambda: not session.execute(NEWEST_JOB)["id"].startswith("1700000000000-"), "the new job on top",
               timeout=60)
    session.execute("""
      const item = document.querySelector('.installations-view .job-item');
      [...item.querySelectorAll('button')].find((b) => b.textContent.includes('Günlüğü göster')).click();
      return true;""")
    partial = {"seen": False}

    def finished():
        job = session.execute(NEWEST_JOB)
        last = "Extracting %d/%d" % (log_lines, log_lines)
        if job and job["log"] and "Extracting" in job["log"] and last not in job["log"]:
            partial["seen"] = True
        return job if job and job["line"].endswith("Hazır") else None

    job = wait_until(finished, "the install to finish", timeout=120, interval=0.25)
    stall, fps = session.execute("""
      const probe = window.__stallProbe;
      return [probe.longest, probe.frames * 1000 / (performance.now() - probe.start)];""")
    return job, partial["seen"], stall, fps, opening


@case("app_long_history_streams_an_install", timeout=400)
def app_long_history_streams_an_install(ctx):
    seed_history(ctx)
    stream_installer_output(ctx)
    session, _loaded, _shown = start_with_history(ctx)
    ctx.screenshot(session, "overview")
    job, streamed, _stall, _fps, _opening = stream_an_install(ctx, session)
    ctx.screenshot(session, "installed")
    check(job["range"] == "1–50 / %d işlem" % (HISTORY_JOBS + 1), "history pages: %r" % job)
    check(streamed, "the log was never shown while the installer ran")
    check("Extracting 150/150" in job["log"], "the whole log: %r" % job["log"][-300:])
    # A seeded job's log, which the page read without it, shows once unfolded.
    session.execute("""
      const item = document.querySelectorAll('.installations-view .job-item')[1];
      [...item.querySelectorAll('button')].find((b) => b.textContent.includes('Günlüğü göster')).click();
      return true;""")
    seeded_log = wait_until(lambda: session.execute("""
      const log = document.querySelectorAll('.installations-view .job-item')[1].querySelector('pre.job-log');
      return log && log.textContent.length > 0 ? log.textContent : null;"""), "a seeded job's log")
    check(seeded_log == "\n".join(["x" * 100] * 20 + ["Çıkış kodu: 0"]), "the seeded log: %r" % seeded_log[:300])
    # The program is still there and answers.
    check(session.invoke("get_update_status")[0] == "ok", "the program no longer answers")
