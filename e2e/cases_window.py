"""The real program's window and identity as a desktop sees them: the desktop entry and WM_CLASS, the
minimum size, the close rule, the second start that brings the window back."""
import os
import sqlite3
import subprocess
import time

import x11
from harness import case, check, wait_until

APP_ID = "com.kestro.desktop"
TITLE = "Vantora — Geliştirmeye hazır."


def desktop_entry(ctx):
    return os.path.join(ctx.env["XDG_DATA_HOME"], "applications", APP_ID + ".desktop")


def store_keep_running(ctx, on):
    """Stores the preference as an earlier run of the program would have left it."""
    path = os.path.join(ctx.env["XDG_DATA_HOME"], APP_ID, "kestro.sqlite3")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
        db.execute("INSERT OR REPLACE INTO preferences(key, value) VALUES ('background', ?)",
                   ('{"keepRunning":%s,"autoCheck":false,"notifications":false,"intervalHours":6}'
                    % ("true" if on else "false"),))
    db.close()


def start_directly(ctx):
    """The program started as a user would (not through the driver); its output goes to a file."""
    log = open(os.path.join(ctx.work, "program.log"), "wb")
    proc = subprocess.Popen([ctx.options.app], env=ctx.env, stdout=log, stderr=subprocess.STDOUT,
                            start_new_session=True)
    ctx._processes.append(proc)
    return proc


@case("app_first_start_without_registry_writes_the_desktop_entry")
def app_first_start_without_registry_writes_the_desktop_entry(ctx):
    del ctx.env["VANTORA_REGISTRY"]
    s = ctx.start(ctx.options.app)
    entry = wait_until(lambda: os.path.exists(desktop_entry(ctx)) and open(desktop_entry(ctx)).read(),
                       "the desktop entry")
    check("StartupWMClass=%s\n" % APP_ID in entry, "desktop entry: %r" % entry)
    status, update_status = s.invoke("get_update_status")
    check(status == "ok" and update_status.get("notificationError") is None,
          "identity error: %r" % (update_status,))
    registry = os.path.join(ctx.env["XDG_DATA_HOME"], APP_ID, "registry.json")
    check(os.path.exists(registry) and "AppUserModelId" in open(registry).read(), "no registry file in the data folder")
    display = x11.Display()
    try:
        window = wait_until(lambda: display.find_window(TITLE), "the window on the display")
        check(display.wm_class(window) == (APP_ID, APP_ID), "WM_CLASS: %r" % (display.wm_class(window),))
        # The window asks for at least 1024 × 700.
        check(display.min_size(window) == (1024, 700), "minimum size: %r" % (display.min_size(window),))
    finally:
        display.close()


@case("app_close_hides_with_keep_running_and_a_second_start_brings_it_back")
def app_close_hides_with_keep_running_and_a_second_start_brings_it_back(ctx):
    store_keep_running(ctx, True)
    proc = start_directly(ctx)
    display = x11.Display()
    try:
        window = wait_until(lambda: display.find_window(TITLE), "the window on the display", timeout=60)
        wait_until(lambda: display.geometry(window)[2], "the window to be shown")
        display.request_close(window)
        wait_until(lambda: not display.geometry(window)[2], "the window to hide")
        time.sleep(0.5)
        check(proc.poll() is None, "the program ended on close with keepRunning on (%s)" % proc.poll())
        code, out = ctx.run_program(ctx.options.app)
        check(code == 0, "second start exited %s: %s" % (code, out))
        wait_until(lambda: display.geometry(window)[2], "the hidden window to come back")
        wait_until(lambda: display.focused_window() not in (0, 1), "the window to take the focus")
        check(proc.poll() is None, "the first instance ended")
    finally:
        display.close()


@case("app_close_without_keep_running_exits_zero")
def app_close_without_keep_running_exits_zero(ctx):
    store_keep_running(ctx, False)
    proc = start_directly(ctx)
    display = x11.Display()
    try:
        window = wait_until(lambda: display.find_window(TITLE), "the window on the display", timeout=60)
        wait_until(lambda: display.geometry(window)[2], "the window to be shown")
        # The tray exists; it must not keep the program alive once the window is closed.
        display.request_close(window)
        wait_until(lambda: proc.poll() is not None, "the program to end", timeout=30)
        check(proc.returncode == 0, "the program exited %s" % proc.returncode)
    finally:
        display.close()
