"""The program's start: the stored queue as set-up leaves it, a refused stored queue, the command channel."""
import os
import sqlite3
import json

from harness import case, check, process_name, process_tree, wait_until

APP_ID = "com.kestro.desktop"
RECOVERY = "Önceki oturum yarıda kaldı. Yeniden denemeden önce sistem taraması yapılacak."
EMPTY_QUEUE = '{"jobs":[],"active":false,"cancelRequested":false}'


def database_path(ctx):
    return os.path.join(ctx.env["XDG_DATA_HOME"], APP_ID, "kestro.sqlite3")


def store_payload(ctx, payload):
    """Writes the queue row as an earlier run of the program would have left it."""
    path = database_path(ctx)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY CHECK (id = 1), payload TEXT NOT NULL)")
        db.execute("INSERT OR REPLACE INTO state(id, payload) VALUES (1, ?)", (payload,))
    db.close()


def stored_payload(ctx):
    with sqlite3.connect(database_path(ctx)) as db:
        row = db.execute("SELECT payload FROM state WHERE id = 1").fetchone()
    db.close()
    return row[0] if row else None


def job(job_id, status, logs):
    return {"id": job_id, "toolId": "git", "status": status, "message": "Kuruluyor", "logs": logs,
            "createdAt": 1700000000000, "exitCode": None, "rebootRequired": False, "action": "install",
            "targetVersion": None, "packageId": "Git.Git", "dependsOn": None}


@case("app_host_first_start_answers_get_snapshot")
def host_first_start_answers_get_snapshot(ctx):
    s = ctx.start(ctx.options.app)
    got = s.invoke("get_snapshot")
    check(got == ("ok", {"jobs": [], "active": False, "cancelRequested": False}), "get_snapshot: %r" % (got,))
    check(stored_payload(ctx) == EMPTY_QUEUE, "stored row after a first start: %r" % stored_payload(ctx))
    got = s.invoke("get_background_settings")
    check(got == ("ok", {"keepRunning": True, "autoCheck": True, "notifications": True, "intervalHours": 6}),
          "get_background_settings: %r" % (got,))
    got = s.invoke("no_such_command")
    check(got[0] == "error", "an unknown command was answered: %r" % (got,))


@case("app_host_repairs_an_interrupted_job")
def host_repairs_an_interrupted_job(ctx):
    stored = {"jobs": [job("1-0", "installing", ["İndiriliyor", "%TEMP%\\kur.exe"]), job("1-1", "succeeded", [])],
              "active": True, "cancelRequested": True}
    store_payload(ctx, json.dumps(stored, ensure_ascii=False))
    s = ctx.start(ctx.options.app)
    status, snapshot = s.invoke("get_snapshot")
    check(status == "ok", "get_snapshot failed: %r" % snapshot)
    first, second = snapshot["jobs"]
    check(first["status"] == "needs_attention" and first["message"] == RECOVERY, "interrupted job: %r" % first)
    check(first["logs"] == ["İndiriliyor", "%TEMP%\\kur.exe"], "logs changed: %r" % first["logs"])
    check(second == stored["jobs"][1], "finished job changed: %r" % second)
    check(not snapshot["active"] and not snapshot["cancelRequested"], "flags: %r" % snapshot)
    check(json.loads(stored_payload(ctx)) == snapshot, "stored row differs from the queue in memory")


@case("app_host_refused_stored_queue_stops_start")
def host_refused_stored_queue_stops_start(ctx):
    store_payload(ctx, '{"jobs":[],"cancelRequested":false}')
    code, out = ctx.run_program(ctx.options.app)
    check(code != 0, "start-up went on with an unreadable queue (exit %s)" % code)
    # One line names the program, the store and its file, and keeps the reader's own prefix.
    expected = "vantora: başlatılamadı: geçmiş deposu (%s): Geçmiş verisi okunamadı: " % database_path(ctx)
    check(expected in out, "no clear reason on standard error: %r" % out)
    check(stored_payload(ctx) == '{"jobs":[],"cancelRequested":false}', "the refused row was rewritten")


@case("app_host_damaged_database_is_refused_with_a_clear_line")
def host_damaged_database_is_refused_with_a_clear_line(ctx):
    path = database_path(ctx)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(b"x" * 4096)
    code, out = ctx.run_program(ctx.options.app)
    check(code != 0, "start-up went on with a damaged database (exit %s)" % code)
    expected = "vantora: başlatılamadı: geçmiş deposu (%s): file is not a database" % path
    check(expected in out, "no clear reason on standard error: %r" % out)
    with open(path, "rb") as f:
        check(f.read() == b"x" * 4096, "the damaged file was written")


@case("app_host_second_start_hands_over")
def host_second_start_hands_over(ctx):
    s = ctx.start(ctx.options.app)
    before = os.stat(database_path(ctx)).st_mtime_ns
    code, out = ctx.run_program(ctx.options.app)
    check(code == 0, "second start exited %s: %s" % (code, out))
    check(os.stat(database_path(ctx)).st_mtime_ns == before, "the second start wrote the database")
    got = s.invoke("get_snapshot")
    check(got[0] == "ok", "the first instance stopped answering: %r" % (got,))


@case("app_host_start_operation_runs_to_succeeded", timeout=180)
def host_start_operation_runs_to_succeeded(ctx):
    s = ctx.start(ctx.options.app)
    got = s.invoke("start_operation", {"toolIds": ["github"], "action": "install", "agreementsAccepted": True,
                                       "expectedVersions": {}, "packageIds": None})
    check(got == ("ok", None), "start_operation: %r" % (got,))

    def finished():
        status, snapshot = s.invoke("get_snapshot")
        check(status == "ok", "get_snapshot failed: %r" % snapshot)
        return snapshot if snapshot["jobs"] and not snapshot["active"] else None

    snapshot = wait_until(finished, "the queue to finish", timeout=120, interval=0.5)
    only = snapshot["jobs"][0]
    check(len(snapshot["jobs"]) == 1 and only["toolId"] == "github", "queue: %r" % snapshot)
    check(only["status"] == "succeeded", "job ended %r: %s" % (only["status"], only["message"]))
    check(json.loads(stored_payload(ctx)) == snapshot, "stored row differs from the queue in memory")
    ctx.screenshot(s, "after-install")


@case("app_host_exit_after_current_when_idle_ends_the_program")
def app_host_exit_after_current_when_idle_ends_the_program(ctx):
    s = ctx.start(ctx.options.app)

    def program_pids():
        return [pid for pid in process_tree(s.driver.proc.pid) if process_name(pid) == "vantora"]

    check(program_pids(), "the program is not running under the driver")
    # The reply may or may not reach the page before the window goes.
    try:
        s.invoke("exit_after_current")
    except Exception:
        pass
    wait_until(lambda: not program_pids(), "the program to end", timeout=30, interval=0.1)


@case("app_host_refuses_update_install_and_restart_while_an_operation_runs", timeout=180)
def host_refuses_update_install_and_restart_while_an_operation_runs(ctx):
    from cases_limits import add_fault, gate_file
    gate = gate_file(ctx, "install")
    add_fault(ctx, {"verb": "install", "gate": gate})
    s = ctx.start(ctx.options.app)
    got = s.invoke("start_operation", {"toolIds": ["github"], "action": "install", "agreementsAccepted": True,
                                       "expectedVersions": {}, "packageIds": None})
    check(got == ("ok", None), "start_operation: %r" % (got,))

    def installing():
        status, snapshot = s.invoke("get_snapshot")
        return status == "ok" and snapshot["active"] and snapshot["jobs"][0]["status"] == "installing"

    wait_until(installing, "the installer to run", timeout=60, interval=0.2)
    refusal = "Bir işlem sürerken uygulama güncellenemez veya yeniden başlatılamaz."
    for command, args in (("plugin:process|restart", {}), ("plugin:updater|install", {"updateRid": 1, "bytesRid": 2})):
        got = s.invoke(command, args)
        check(got == ("error", refusal), "%s while an operation runs: %r" % (command, got))
    os.remove(gate)
    wait_until(lambda: not s.invoke("get_snapshot")[1]["active"], "the operation to end", timeout=120, interval=0.5)
    # Afterwards the program no longer refuses; there is just nothing downloaded to install.
    got = s.invoke("plugin:updater|install", {"updateRid": 1, "bytesRid": 2})
    check(got == ("error", "İndirilmiş bir güncelleme yok."), "install after the operation: %r" % (got,))
