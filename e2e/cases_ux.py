"""What a new user meets in the real window: the update review, keyboard-only use, errors inside dialogs,
the version picker's "Kurulu sürümü aç" at the smallest window, and the brand link's focus ring."""
import os

from harness import case, check, wait_until
from cases_layout import click_button, go
from cases_limits import add_fault, gate_file
from cases_ui import set_window_size, wait_for_start_up_check

TAB, ENTER, SPACE, SHIFT = "\ue004", "\ue007", "\ue00d", "\ue008"

# What has the focus: its accessible name, or its text, and whether it shows on the screen.
FOCUSED = """
const e = document.activeElement;
if (!e || e === document.body) return { name: '', tag: 'body', visible: false };
const r = e.getBoundingClientRect();
const visible = r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < innerHeight && getComputedStyle(e).visibility !== 'hidden';
return { name: e.getAttribute('aria-label') || e.textContent.trim(), tag: e.tagName.toLowerCase(), visible,
         inDialog: !!e.closest('dialog'), type: e.getAttribute('type') || '' };
"""


def press(s, *keys):
    actions = []
    for key in keys:
        actions += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
    s.driver.request("POST", s._path("/actions"), {"actions": [{"type": "key", "id": "keyboard", "actions": actions}]})


def tab_to(s, matches, what, limit=80):
    """Presses Tab until the focused element matches; only keys move the focus."""
    for _ in range(limit):
        press(s, TAB)
        focused = s.execute(FOCUSED)
        if matches(focused):
            return focused
    raise AssertionError("Tab never reached %s" % what)


def start_scanned(ctx):
    s = ctx.start(ctx.options.app)
    wait_until(lambda: s.execute("return !!document.querySelector('[data-tool=\"git\"] .installed-caption')"),
               "the start-up scan", timeout=60)
    return s


def dialog_open(s, selector):
    return s.execute("const d = document.querySelector(arguments[0]); return !!d && d.open;", selector)


@case("app_update_review_names_the_packages_it_runs", timeout=150)
def app_update_review_names_the_packages_it_runs(ctx):
    s = start_scanned(ctx)
    wait_for_start_up_check(s)
    kind, updates = s.invoke("check_updates")
    check(kind == "ok" and len(updates) == 4, "check_updates: %r" % ((kind, updates),))
    go(s, "updates")
    click_button(s, "Tümünü güncelle")
    wait_until(lambda: dialog_open(s, "dialog.plan-modal"), "the update review")
    rows = s.execute("""
      return [...document.querySelectorAll('dialog.plan-modal .review-item')].map((row) => ({
        name: row.querySelector('strong').textContent,
        code: row.querySelector('code') && row.querySelector('code').textContent,
        change: row.querySelector('.version-change').textContent }));""")
    shown = {row["name"]: row for row in rows}
    check(len(rows) == 4, "review rows: %r" % rows)
    # Python is installed through its 3.12 package, not the catalogue's 3.13 default.
    by_id = {u["toolId"]: u for u in updates}
    python = shown.get("Python")
    check(python is not None and python["code"] == by_id["python"]["packageId"] == "Python.Python.3.12",
          "Python's row: %r" % python)
    check(python["change"] == "v3.12.4v3.12.8", "Python's versions: %r" % python)
    for update in updates:
        check(update["packageId"] in [row["code"] for row in rows], "no row names %s: %r" % (update["packageId"], rows))
    ctx.screenshot(s, "review")
    set_window_size(s, 1024, 700)
    ctx.screenshot(s, "review-1024x700")


@case("app_keyboard_only_install", timeout=200)
def app_keyboard_only_install(ctx):
    # The installer waits at a gate until the running job has been seen, however slow the machine is.
    gate = gate_file(ctx, "install")
    add_fault(ctx, {"verb": "install", "gate": gate})
    s = start_scanned(ctx)
    # Ctrl+K, then the name: the catalogue narrows to Docker.
    s.driver.request("POST", s._path("/actions"), {"actions": [{"type": "key", "id": "keyboard", "actions": [
        {"type": "keyDown", "value": "\ue009"}, {"type": "keyDown", "value": "k"}, {"type": "keyUp", "value": "k"},
        {"type": "keyUp", "value": "\ue009"}]}]})
    wait_until(lambda: s.execute(FOCUSED)["name"] == "Araç ara", "the search field to take the focus")
    press(s, *"docker")
    wait_until(lambda: s.execute("return document.querySelectorAll('.tools-grid .tool-card').length") >= 1,
               "the catalogue to narrow")
    tab_to(s, lambda f: f["name"] == "Docker seç", "Docker's corner button")
    press(s, SPACE)
    wait_until(lambda: s.execute("return document.querySelectorAll('.selected-row').length") == 1, "Docker selected")
    ctx.screenshot(s, "selected")
    tab_to(s, lambda f: f["name"] == "Kurulumu Başlat" and not f["inDialog"], "the selection's start button")
    press(s, ENTER)
    wait_until(lambda: dialog_open(s, "dialog.plan-modal"), "the plan review")
    tab_to(s, lambda f: f["type"] == "checkbox" and f["inDialog"], "the agreement box")
    press(s, SPACE)
    focused = tab_to(s, lambda f: f["name"] == "Kurulumu Başlat" and f["inDialog"], "the review's start button")
    check(focused["visible"], "the start button has the focus but is not on the screen: %r" % focused)
    ctx.screenshot(s, "review")
    press(s, ENTER)

    wait_until(lambda: s.execute("return !!document.querySelector('.installations-view')"), "the installations view")
    wait_until(lambda: not dialog_open(s, "dialog.plan-modal"), "the review to close")
    focused = s.execute(FOCUSED)
    check(focused["tag"] == "h1" and focused["name"] == "Kurulumlar & İşlemler", "focus after the start: %r" % focused)
    # The next key goes on from there, to a control that can be seen.
    press(s, TAB)
    focused = s.execute(FOCUSED)
    check(focused["tag"] == "button" and focused["visible"], "focus after one Tab: %r" % focused)
    ctx.screenshot(s, "started")

    # The job stays where it is when the running banner goes away.
    top_while_running = wait_until(lambda: s.execute("""
      if (!document.querySelector('.installations-view .operation-banner:not(.banner-space)')) return null;
      const job = document.querySelector('.installations-view .job-item');
      return job ? job.getBoundingClientRect().top : null;"""), "the running job")
    os.remove(gate)
    wait_until(lambda: s.execute(
        "return !document.querySelector('.installations-view .operation-banner:not(.banner-space)')"),
        "the plan to end", timeout=120)
    line = s.execute("return document.querySelector('.installations-view .job-title span').textContent")
    check(line == "Kurulum · Hazır", "the job: %r" % line)
    top_after = s.execute("return document.querySelector('.installations-view .job-item').getBoundingClientRect().top")
    check(abs(top_after - top_while_running) < 0.5, "the job moved from %s to %s px" % (top_while_running, top_after))
    ctx.screenshot(s, "done")


@case("app_dialog_shows_its_own_failure", timeout=120)
def app_dialog_shows_its_own_failure(ctx):
    s = start_scanned(ctx)
    s.execute("document.querySelector('[data-guide=\"flutter\"] .guide-corner').click();")
    wait_until(lambda: dialog_open(s, "dialog.guide-modal"), "the Flutter guide")
    s.execute("[...document.querySelectorAll('dialog.guide-modal a')].find((a) => a.textContent.includes('Resmî')).click();")
    # No browser on this machine: the failure shows inside the open dialog, in Turkish first.
    text = wait_until(lambda: s.execute(
        "const a = document.querySelector('dialog.guide-modal [role=alert]'); return a && a.textContent;"),
        "the failure inside the guide")
    check(text.startswith("Bağlantı varsayılan tarayıcıda açılamadı. Sistem yanıtı: "), "failure text: %r" % text)
    ctx.screenshot(s, "guide-failure")


@case("app_version_picker_shows_the_installed_version", timeout=150)
def app_version_picker_shows_the_installed_version(ctx):
    s = start_scanned(ctx)
    set_window_size(s, 1024, 700)
    go(s, "catalog")
    click_button(s, "Python sürüm seç")
    wait_until(lambda: dialog_open(s, "dialog.version-modal"), "the version picker")
    wait_until(lambda: s.execute(
        "const v = document.querySelector('dialog.version-modal select[aria-label=\"Kurulacak sürüm\"]'); return v && !v.disabled;"),
        "the version list", timeout=60)
    s.execute("""
      const v = document.querySelector('dialog.version-modal select[aria-label="Kurulacak sürüm"]');
      v.value = v.options[0].value; v.dispatchEvent(new Event('change', { bubbles: true }));""")
    click_button(s, "Kurulu sürümü aç")
    wait_until(lambda: s.execute("return !!document.querySelector('dialog.version-modal [role=listbox]')"), "the list")
    # What the button changed is on the screen: the chosen version and the unfolded list.
    seen = s.execute("""
      const area = document.querySelector('dialog.version-modal .version-picker-scroll').getBoundingClientRect();
      const inside = (el) => { const r = el.getBoundingClientRect(); return r.top >= area.top - 1 && r.bottom <= area.bottom + 1; };
      const select = document.querySelector('dialog.version-modal select[aria-label="Kurulacak sürüm"]');
      return { version: select.value, select: inside(select),
               list: inside(document.querySelector('dialog.version-modal [role=listbox]')) };""")
    ctx.screenshot(s, "installed-version-1024x700")
    check(seen == {"version": "3.12.4", "select": True, "list": True}, "after Kurulu sürümü aç: %r" % seen)


@case("app_brand_link_focus_ring_shows_whole", timeout=90)
def app_brand_link_focus_ring_shows_whole(ctx):
    s = start_scanned(ctx)
    # The first Tab stop of the page is the brand link.
    tab_to(s, lambda f: f["tag"] == "a", "the brand link", limit=3)
    ring = s.execute("""
      const link = document.querySelector('.brand-link');
      const style = getComputedStyle(link);
      const reach = parseFloat(style.outlineOffset) + parseFloat(style.outlineWidth);
      const r = link.getBoundingClientRect();
      const clip = document.querySelector('.desktop-frame').getBoundingClientRect();
      const bar = document.querySelector('.titlebar').getBoundingClientRect();
      return { style: style.outlineStyle, inside: r.left - reach >= clip.left + 1 && r.top - reach >= clip.top + 1 &&
               r.bottom + reach <= bar.bottom && r.right + reach <= clip.right };""")
    check(ring == {"style": "solid", "inside": True}, "the brand link's focus ring: %r" % ring)
    ctx.screenshot(s, "brand-focus")
