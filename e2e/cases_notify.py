"""Toasts in the real program: the background check announces new versions, and a click on the toast
opens the updates view. A mock notification service on the case's private session bus stands in for
the desktop's."""
import subprocess

from harness import case, check, wait_until

SERVICE = "org.freedesktop.Notifications"
OBJECT = "/org/freedesktop/Notifications"
CURRENT_VIEW = "const e = document.querySelector('[aria-current=page]'); return e ? e.textContent : null;"


def mock_call(ctx, method, *args):
    return subprocess.run(["gdbus", "call", "--session", "--dest", SERVICE, "--object-path", OBJECT,
                           "--method", "org.freedesktop.DBus.Mock." + method, *args],
                          env=ctx.env, capture_output=True, text=True, timeout=10)


def notify_calls(ctx):
    listed = mock_call(ctx, "GetCalls")
    return [line for line in listed.stdout.split("), (") if "'Notify'" in line] if listed.returncode == 0 else []


@case("app_toast_click_opens_updates")
def app_toast_click_opens_updates(ctx):
    # Debian's interpreter, which has python3-dbusmock, whatever python3 runs the harness.
    mock = subprocess.Popen(["/usr/bin/python3", "-m", "dbusmock", "--template", "notification_daemon", "-p",
                             '{"capabilities": "body actions icon-static"}'],
                            env=ctx.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    ctx._processes.append(mock)
    wait_until(lambda: mock_call(ctx, "GetCalls").returncode == 0, "the mock notification service")

    s = ctx.start(ctx.options.app)
    wait_until(lambda: s.execute("return !!document.querySelector('.desktop-frame')"), "the frame")
    # The demo machine has updates nobody was told of: the first background check announces them.
    wait_until(lambda: notify_calls(ctx), "the update toast", timeout=60)
    toast = notify_calls(ctx)[0]
    check("yeni sürüm var" in toast and "Güncellemeleri incelemek için tıkla." in toast, "toast text: %s" % toast)
    check("Güncellemeler" not in (s.execute(CURRENT_VIEW) or ""), "the updates view was open before the click")

    # The service numbers notifications from 1; a click on the body is the "default" action.
    clicked = mock_call(ctx, "EmitSignal", SERVICE, "ActionInvoked", "us", "[<uint32 1>, <'default'>]")
    check(clicked.returncode == 0, "click not sent: %s" % clicked.stderr)
    wait_until(lambda: "Güncellemeler" in (s.execute(CURRENT_VIEW) or ""), "the updates view after the click")
    ctx.screenshot(s, "updates-view")
