"""The web interface's frame in the real window: both themes, the width steps, and the stored theme."""
from harness import WebDriverError, case, check, process_tree, wait_until

DARK_CANVAS = "#0d1117"
LIGHT_CANVAS = "#edf1f6"

FRAME_STATE = """
const root = document.documentElement;
const style = getComputedStyle(root);
const shown = (sel) => { const e = document.querySelector(sel); return !!e && getComputedStyle(e).display !== 'none'; };
return {
  theme: root.dataset.theme || null,
  canvas: style.getPropertyValue('--canvas').trim(),
  sidebarWidth: style.getPropertyValue('--sidebar-width').trim(),
  rightSidebar: shown('.right-sidebar'),
  floatingButton: shown('.floating-selection'),
  caption: shown('.workspace-caption'),
  width: window.innerWidth,
  stored: localStorage.getItem('vantora-theme'),
};
"""


def frame_state(session):
    return session.execute(FRAME_STATE)


def start_frame(ctx):
    s = ctx.start(ctx.options.app)
    wait_until(lambda: s.execute("return !!document.querySelector('.desktop-frame .titlebar')"), "the frame")
    return s


def reload_page(session):
    # The old page is marked so that waiting cannot mistake it for the new one.
    try:
        session.execute("window.__beforeReload = true; setTimeout(() => location.reload(), 0);")
    except WebDriverError:
        pass  # the driver may see the old document go away before it answers
    wait_until(lambda: session.execute(
        "return !window.__beforeReload && document.readyState === 'complete'"
        " && !!document.querySelector('.desktop-frame')"), "the frame after reload")


def wait_for_start_up_check(session):
    """Waits until the update check the program starts on its own shortly after start-up has ended: a check
    asked for while it runs is answered at once with the list known before it, so the next check is the
    case's own."""

    def ended():
        status = session.invoke("get_update_status")[1]
        return not status["checking"] and (status["checkedAt"] or status["error"])

    wait_until(ended, "the start-up update check", timeout=60, interval=0.1)


def set_window_size(session, width, height):
    # The page has the whole window: it is laid out at the new size once its viewport has it, whether the
    # window grew or shrank.
    session.driver.request("POST", session._path("/window/rect"), {"width": width, "height": height})
    wait_until(lambda: session.execute("return [window.innerWidth, window.innerHeight]") == [width, height],
               "the page to take %d x %d" % (width, height))


def end_program(session):
    # With no plan running the core exits at once, through the program's own exit path.
    try:
        session.invoke("exit_after_current")
    except WebDriverError:
        pass  # the program may be gone before the driver hears back
    wait_until(lambda: process_tree(session.driver.proc.pid) == [session.driver.proc.pid], "the program to end")
    session.close()


@case("app_frame_theme_survives_restart")
def app_frame_theme_survives_restart(ctx):
    s = start_frame(ctx)
    state = wait_until(lambda: (lambda st: st if st["theme"] else None)(frame_state(s)), "the theme")
    check(state["theme"] == "light" and state["canvas"] == LIGHT_CANVAS, "first start: %r" % state)
    check(state["stored"] == '"light"', "the page stores its theme at start: %r" % state)
    s.execute("localStorage.setItem('vantora-theme', JSON.stringify('dark'));")
    end_program(s)

    again = start_frame(ctx)
    state = wait_until(lambda: (lambda st: st if st["theme"] else None)(frame_state(again)), "the theme")
    check(state["theme"] == "dark" and state["canvas"] == DARK_CANVAS, "after a restart: %r" % state)
    check(state["stored"] == '"dark"', "stored theme after a restart: %r" % state)


@case("app_frame_both_themes_and_widths")
def app_frame_both_themes_and_widths(ctx):
    s = start_frame(ctx)
    # The start-up calls reach the real core: the frame names the system and the WinGet version it reported.
    kind, info = s.invoke("system_info")
    check(kind == "ok", "system_info: %r" % ((kind, info),))
    wait_until(lambda: s.execute("return document.querySelector('.system-name').textContent") == info["os"],
               "the sidebar's system line")
    footer = s.execute("return document.querySelector('.page-footer .footer-status').textContent")
    check(("WinGet %s" % info["wingetVersion"]) in footer, "footer: %r" % footer)
    # The window opens at its configured size; the title bar's caption and the right sidebar show.
    wide = frame_state(s)
    check(wide["width"] == 1440, "window width: %r" % wide)
    check(wide["sidebarWidth"] == "264px" and wide["rightSidebar"] and not wide["floatingButton"] and wide["caption"],
          "wide layout: %r" % wide)
    ctx.screenshot(s, "light-1440x980")
    s.execute("localStorage.setItem('vantora-theme', JSON.stringify('dark'));")
    reload_page(s)
    wait_until(lambda: frame_state(s)["canvas"] == DARK_CANVAS, "dark tokens")
    ctx.screenshot(s, "dark-1440x980")

    # The narrowest the window gets is its minimum, 1024 x 700: the right sidebar gives way to the
    # floating selection button.
    set_window_size(s, 1024, 700)
    narrow = frame_state(s)
    check(narrow["width"] == 1024, "narrow width: %r" % narrow)
    check(narrow["sidebarWidth"] == "244px" and not narrow["rightSidebar"] and narrow["floatingButton"]
          and not narrow["caption"], "narrow layout: %r" % narrow)
    ctx.screenshot(s, "dark-1024x700")
    s.execute("localStorage.setItem('vantora-theme', JSON.stringify('light'));")
    reload_page(s)
    wait_until(lambda: frame_state(s)["canvas"] == LIGHT_CANVAS, "light tokens")
    ctx.screenshot(s, "light-1024x700")
    label = s.execute("return document.querySelector('.floating-selection').textContent")
    check(label == "Seçili Kurulum (0)", "floating button: %r" % label)
    s.execute("document.querySelector('.floating-selection').click();")
    wait_until(lambda: s.execute(
        "const d = document.querySelector('dialog.selection-modal'); return !!d && d.open;"), "the selection modal")
    ctx.screenshot(s, "light-1024x700-selection")


@case("app_frame_follows_the_core_update_status")
def app_frame_follows_the_core_update_status(ctx):
    s = start_frame(ctx)
    wait_for_start_up_check(s)
    kind, updates = s.invoke("check_updates")
    check(kind == "ok", "check_updates: %r" % ((kind, updates),))
    check(len(updates) > 0, "the demo machine should have updates: %r" % (updates,))
    n = len(updates)
    # The core's event and the next poll bring the result into the frame without a reload.
    wait_until(lambda: s.execute(
        "const b = document.querySelector('.bell-button'); return b && b.getAttribute('aria-label');")
        == "Güncellemeler (%d)" % n, "the bell's update count")
    notice = s.execute("return document.querySelector('.update-notice').textContent")
    check(("%d yeni güncelleme" % n) in notice, "right-sidebar notice: %r" % notice)
    ctx.screenshot(s, "updates-known")


@case("app_frame_dialog_escape_and_focus")
def app_frame_dialog_escape_and_focus(ctx):
    s = start_frame(ctx)
    s.execute("document.querySelector('.sidebar-note .inline-link').focus();"
              "document.querySelector('.sidebar-note .inline-link').click();")
    wait_until(lambda: s.execute(
        "const d = document.querySelector('dialog.about-modal'); return !!d && d.open;"), "the about box")
    # A real Escape key in the engine: the dialog asks its owner, which closes it, and the focus goes back.
    s.driver.request("POST", s._path("/actions"), {"actions": [{
        "type": "key", "id": "keyboard",
        "actions": [{"type": "keyDown", "value": "\ue00c"}, {"type": "keyUp", "value": "\ue00c"}]}]})
    wait_until(lambda: s.execute("return !document.querySelector('dialog')"), "the about box to close")
    focused = s.execute("return document.activeElement && document.activeElement.textContent")
    check(focused == "Kestro Hakkında", "focus after closing: %r" % focused)
