"""The real program's window, identity and tray as a desktop sees them: the desktop entry and WM_CLASS, the
minimum size, the close rule, the second start that brings the window back, the tray menu."""
import json
import os
import re
import signal
import sqlite3
import subprocess
import time

import x11
from harness import case, check, process_name, process_tree, wait_until

APP_ID = "com.kestro.desktop"
TITLE = "Vantora — Geliştirmeye hazır."


def desktop_entry(ctx):
    return os.path.join(ctx.env["XDG_DATA_HOME"], "applications", APP_ID + ".desktop")


def store_background(ctx, keep_running):
    """Stores the background settings as an earlier run of the program would have left them, with no
    automatic update check and no toasts: nothing but the case itself touches the update status."""
    path = os.path.join(ctx.env["XDG_DATA_HOME"], APP_ID, "kestro.sqlite3")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY, value TEXT NOT NULL)")
        db.execute("INSERT OR REPLACE INTO preferences(key, value) VALUES ('background', ?)",
                   ('{"keepRunning":%s,"autoCheck":false,"notifications":false,"intervalHours":6}'
                    % ("true" if keep_running else "false"),))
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
    # Without toasts the update status can hold only an error of the identity set up at start.
    store_background(ctx, keep_running=True)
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
    store_background(ctx, keep_running=True)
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
    store_background(ctx, keep_running=False)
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


WATCHER = "org.kde.StatusNotifierWatcher"


def web_processes(session):
    return [pid for pid in process_tree(session.driver.proc.pid) if process_name(pid).startswith("WebKitWebProces")]


def export_runs(log_path):
    # The page's start-up scan is one `winget export` run.
    if not os.path.exists(log_path):
        return 0
    with open(log_path) as f:
        return sum(1 for line in f if '"end"' in line and json.loads(line)["verb"] == "export")


@case("app_page_loads_again_after_its_web_process_dies")
def app_page_loads_again_after_its_web_process_dies(ctx):
    # A crashed web process leaves an empty window; the program loads the page again, which runs its
    # start-up scan once more. (The driver's session ends with the web process, so the page is watched
    # through the simulator's record of runs.)
    runs = os.path.join(ctx.work, "winget-runs.jsonl")
    ctx.env["WINGET_SIM_LOG"] = runs
    s = ctx.start(ctx.options.app)
    wait_until(lambda: s.execute("return !!document.querySelector('[data-tool=\"git\"] .installed-caption')"),
               "the start-up scan", timeout=60)
    scans = export_runs(runs)
    check(scans >= 1, "no start-up scan recorded")
    [first] = web_processes(s)
    os.kill(first, signal.SIGKILL)
    wait_until(lambda: [pid for pid in web_processes(s) if pid != first], "a new web process", timeout=30)
    wait_until(lambda: export_runs(runs) > scans, "the reloaded page's start-up scan", timeout=60)
    with open(os.path.join(ctx.work, "webdriver.log"), errors="replace") as f:
        output = f.read()
    check("the page's web process crashed; loading the page again" in output, "program output: %r" % output[-600:])


def gdbus(ctx, dest, path, method, *args):
    return subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method,
                           *args], env=ctx.env, capture_output=True, text=True, timeout=10)


def start_tray_host(ctx):
    """A stand-in for the desktop's tray host (a StatusNotifierWatcher on the case's private bus), so the
    program's indicator registers and exports its menu as a tray would read it."""
    mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", WATCHER, "/StatusNotifierWatcher", WATCHER],
                            env=ctx.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    ctx._processes.append(mock)
    mock_method = "org.freedesktop.DBus.Mock."
    wait_until(lambda: gdbus(ctx, WATCHER, "/StatusNotifierWatcher", mock_method + "GetCalls").returncode == 0,
               "the tray host stand-in")
    for args in (("AddMethod", WATCHER, "RegisterStatusNotifierItem", "s", "", ""),
                 ("AddProperty", WATCHER, "IsStatusNotifierHostRegistered", "<true>"),
                 ("AddProperty", WATCHER, "ProtocolVersion", "<0>")):
        check(gdbus(ctx, WATCHER, "/StatusNotifierWatcher", mock_method + args[0], *args[1:]).returncode == 0,
              "tray host stand-in: %s" % (args,))


def registered_item(ctx, pid):
    """(bus name, object path) of the tray item the program registered."""
    calls = gdbus(ctx, WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Mock.GetCalls").stdout
    found = re.search(r"'RegisterStatusNotifierItem', \[<'([^']+)'>\]", calls)
    if not found:
        return None
    names = gdbus(ctx, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames").stdout
    for name in re.findall(r"'(:[0-9.]+)'", names):
        owner = gdbus(ctx, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.GetConnectionUnixProcessID", name).stdout
        if re.search(r"\b%d\b" % pid, owner):
            return name, found.group(1)
    return None


@case("app_tray_menu_has_its_items_and_separator_and_each_does_its_thing")
def app_tray_menu_has_its_items_and_separator_and_each_does_its_thing(ctx):
    start_tray_host(ctx)
    proc = start_directly(ctx)
    owner, item = wait_until(lambda: registered_item(ctx, proc.pid), "the tray item's registration", timeout=60)
    menu = re.search(r"objectpath '([^']+)'", gdbus(ctx, owner, item, "org.freedesktop.DBus.Properties.Get",
                                                   "org.kde.StatusNotifierItem", "Menu").stdout).group(1)
    layout = gdbus(ctx, owner, menu, "com.canonical.dbusmenu.GetLayout", "0", "10", "@as []").stdout
    entries = re.findall(r"<\((\d+), \{([^}]*)\}", layout)
    shown = [("separator" if "'separator'" in props else re.search(r"'label': <'([^']*)'>", props).group(1))
             for _, props in entries]
    check(shown == ["Vantora’i aç", "Güncellemeleri denetle", "separator", "Çıkış"], "tray menu: %r" % (shown,))
    ids = {label: int(number) for (number, _), label in zip(entries, shown)}

    def click(label):
        sent = gdbus(ctx, owner, menu, "com.canonical.dbusmenu.Event", str(ids[label]), "'clicked'", "<0>", "0")
        check(sent.returncode == 0, "click on %s: %s" % (label, sent.stderr))

    display = x11.Display()
    try:
        window = wait_until(lambda: display.find_window(TITLE), "the window on the display", timeout=60)
        wait_until(lambda: display.geometry(window)[2], "the window to be shown")
        display.request_close(window)  # keepRunning is on by default: the window hides
        wait_until(lambda: not display.geometry(window)[2], "the window to hide")
        click("Vantora’i aç")
        wait_until(lambda: display.geometry(window)[2], "the window to come back from the tray")
        click("Çıkış")
        wait_until(lambda: proc.poll() is not None, "the program to end from the tray", timeout=30)
        check(proc.returncode == 0, "quit from the tray exited %s" % proc.returncode)
    finally:
        display.close()


# Where a piece that ignored the frame's rounded corners would show: 2 px in from each corner of the frame's
# box diagonally, outside the corner's curve (radius 15 px); at the bottom right, the middle of the content's
# scroll bar one pixel above its end, with the content scrolled to its bottom. Each is read next to a pixel of
# the margin outside the frame, which shows the same page background and shadow.
CORNER_PROBES = """
const r = document.querySelector('.desktop-frame').getBoundingClientRect();
const [left, top, right, bottom] = [r.left, r.top, r.right - 1, r.bottom - 1].map(Math.round);
return { 'top left': [[left + 2, top + 2], [left - 4, top + 2]],
         'top right': [[right - 2, top + 2], [right + 4, top + 2]],
         'bottom left': [[left + 2, bottom - 2], [left - 4, bottom - 2]],
         'bottom right': [[right - 4, bottom - 2], [right + 4, bottom - 2]] };
"""


@case("app_frame_corners_stay_round_over_a_scrolled_view_in_both_themes")
def app_frame_corners_stay_round_over_a_scrolled_view_in_both_themes(ctx):
    s = ctx.start(ctx.options.app)
    display = x11.Display()
    try:
        window = wait_until(lambda: display.find_window(TITLE), "the window on the display", timeout=60)
        wait_until(lambda: s.execute("""
          const b = [...document.querySelectorAll('.sidebar .nav-button')].find((e) => e.title === 'Araçlar');
          if (!b.classList.contains('current')) b.click();
          return document.querySelectorAll('.main-column .tool-card').length > 20;"""), "the catalog")
        for theme in ("light", "dark"):
            s.execute("document.documentElement.dataset.theme = arguments[0]; return true;", theme)
            # The catalog may still grow as its icons come in: scroll until its bottom stays in view.
            wait_until(lambda: s.execute("""
              const c = document.querySelector('.content-area');
              const atBottom = c.scrollTop > 0 && c.scrollTop + c.clientHeight >= c.scrollHeight - 1;
              c.scrollTop = c.scrollHeight;
              return atBottom && c.scrollHeight > c.clientHeight * 2;"""), "the catalog scrolled to its bottom")
            s.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)));")
            for corner, (inside, outside) in s.execute(CORNER_PROBES).items():
                shown, margin = display.pixel(window, *inside), display.pixel(window, *outside)
                check(max(abs(a - b) for a, b in zip(shown, margin)) <= 4,
                      "%s theme, %s corner: %r where the margin beside it shows %r" % (theme, corner, shown, margin))
    finally:
        display.close()
