"""Layout in the real window with this machine's fonts: every view from 1024 x 700 to 1920 x 1200 in both
themes, checked for text that overlaps, runs under a picture or the floating button, leaves its box or
wraps where it must not, with screenshots at 1024, 1440 and 1920 widths."""
import os

from harness import case, check, wait_until
from cases_ui import reload_page, set_window_size, wait_for_start_up_check

VIEWS = ["overview", "profiles", "catalog", "installations", "updates", "settings"]
NAV_TITLES = {"overview": "Ana Sayfa", "profiles": "Hazır Ortamlar", "catalog": "Araçlar",
              "installations": "Kurulumlar", "updates": "Güncellemeler", "settings": "Ayarlar"}

# Returns a list of problems in what the window shows now.
LAYOUT_PROBLEMS = r"""
const problems = [];
const say = (text) => problems.push(text);
const label = (el) => {
  const text = (el.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 40);
  return `${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''} "${text}"`;
};
const shown = (el) => {
  for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
    const s = getComputedStyle(e);
    if (s.display === 'none' || s.visibility === 'hidden' || s.opacity === '0') return false;
  }
  return el.getClientRects().length > 0;
};
const clipCache = new Map();
// The part of the window an element can paint into: the window cut by every clipping ancestor.
const clipOf = (el) => {
  if (!el || el === document.documentElement) return { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  if (clipCache.has(el)) return clipCache.get(el);
  const outer = clipOf(el.parentElement);
  const s = getComputedStyle(el);
  let clip = outer;
  if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
    const r = el.getBoundingClientRect();
    clip = { left: Math.max(outer.left, r.left), top: Math.max(outer.top, r.top),
             right: Math.min(outer.right, r.right), bottom: Math.min(outer.bottom, r.bottom) };
  }
  clipCache.set(el, clip);
  return clip;
};
const cut = (a, b) => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top),
                         right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
const area = (r) => Math.max(0, r.right - r.left) * Math.max(0, r.bottom - r.top);
const meets = (a, b, slack = 1.5) =>
  Math.min(a.right, b.right) - Math.max(a.left, b.left) > slack && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > slack;

// Every visible line box of text, cut to what its clipping ancestors let show.
const lines = [];
const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let node = walker.nextNode(); node; node = walker.nextNode()) {
  if (!node.textContent.trim()) continue;
  const owner = node.parentElement;
  if (!owner || owner.closest('script, style, svg, dialog:not([open]), [aria-hidden="true"]') || !shown(owner)) continue;
  const range = document.createRange();
  range.selectNodeContents(node);
  for (const r of range.getClientRects()) {
    const visible = cut(r, clipOf(owner));
    if (area(visible) < 4) continue;
    lines.push({ node, owner, rect: visible });
  }
}
for (let i = 0; i < lines.length; i += 1) {
  for (let j = i + 1; j < lines.length; j += 1) {
    if (lines[i].node === lines[j].node) continue;
    if (meets(lines[i].rect, lines[j].rect)) say(`text overlaps: ${label(lines[i].owner)} and ${label(lines[j].owner)}`);
  }
}

// Pictures and floating controls that text must not run under.
const obstacles = [...document.querySelectorAll('.hero-illustration .hero-tile, .hero-illustration .hero-laptop')]
  .filter(shown).map((el) => ({ el, rect: el.getBoundingClientRect() }));
const floating = document.querySelector('.floating-selection');
if (floating && shown(floating)) {
  const content = document.querySelector('.content-area');
  if (meets(floating.getBoundingClientRect(), clipOf(content), 0)) say('the floating selection button lies over the content');
}
for (const line of lines) {
  if (line.owner.closest('.hero-illustration')) continue;
  for (const o of obstacles) if (meets(line.rect, o.rect)) say(`text under the illustration: ${label(line.owner)}`);
}

// Card footers stay inside their cards.
for (const card of document.querySelectorAll('.tool-card')) {
  if (!shown(card)) continue;
  const c = card.getBoundingClientRect();
  const f = card.querySelector('.tool-card-footer').getBoundingClientRect();
  if (f.bottom > c.bottom - 1 || f.right > c.right) say(`footer outside its card: ${card.dataset.tool || card.dataset.guide}`);
}

// Texts that must stay on one line, and boxes whose text must not be cut.
// Line boxes of an element's text: pieces whose heights overlap sit on the same line.
const lineSpans = (el) => {
  const range = document.createRange();
  range.selectNodeContents(el);
  const rects = [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5).sort((a, b) => a.top - b.top);
  const spans = [];
  for (const r of rects) {
    const last = spans[spans.length - 1];
    if (last && r.top < last.bottom - 2) {
      last.bottom = Math.max(last.bottom, r.bottom);
      last.width += r.width;
    } else spans.push({ top: r.top, bottom: r.bottom, width: r.width });
  }
  return spans;
};
const lineCount = (el) => lineSpans(el).length;
const oneLine = ['.panel h2', '.clear-button', '.clear-selection', '.overview-hero h1', '.hero-features strong',
  '.page-heading h1', '.eyebrow', '.hero-eyebrow', '.category-tab', '.nav-label', '.button',
  '.job-title strong', '.job-title span', '.update-card-text strong', '.version-badge', '.selection-summary dt',
  '.selection-summary dd', '.system-line', '.footer-status', '.profile-card h2', '.settings-card h2'];
for (const el of document.querySelectorAll(oneLine.join(','))) {
  if (!shown(el) || area(cut(el.getBoundingClientRect(), clipOf(el.parentElement))) < 4) continue;
  if (lineCount(el) > 1) say(`wraps: ${label(el)}`);
  const style = getComputedStyle(el);
  const slack = style.textOverflow === 'ellipsis' ? 0 : 1;
  if (el.scrollWidth > el.clientWidth + slack && style.overflowX !== 'visible') say(`cut off: ${label(el)}`);
}

// A tool's name may take a second line in a narrow card, never a third.
for (const name of document.querySelectorAll('.tool-name')) {
  if (shown(name) && lineCount(name) > 2) say(`takes more than two lines: ${label(name)}`);
}

// The hero's text: no line left with a word or two while another line is full.
for (const text of document.querySelectorAll('.hero-text')) {
  if (!shown(text)) continue;
  const all = lineSpans(text).map((span) => span.width);
  const widest = Math.max(...all);
  all.slice(0, -1).forEach((w, i) => { if (w < widest * 0.35) say(`hero text line ${i + 1} is left with a word (${Math.round(w)} of ${Math.round(widest)} px)`); });
}
return [...new Set(problems)];
"""

GRID_COLUMNS = "const g = document.querySelector('.tools-grid'); return g ? getComputedStyle(g).gridTemplateColumns.split(' ').length : 0;"

SEARCH = """
const input = document.querySelector('input[aria-label="Araç ara"]');
const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
setter.call(input, arguments[0]);
input.dispatchEvent(new Event('input', { bubbles: true }));
"""


def go(s, view):
    # Clicks the view's sidebar button until that button is the current one. Under load WebKit's driver
    # has answered such a click with "Could not parse script result" (wait_until retries on it): the click
    # may or may not have run, so the button's state, not the script's answer, says whether to click again.
    wait_until(lambda: s.execute("""
      const b = [...document.querySelectorAll('.sidebar .nav-button')].find((e) => e.title === arguments[0]);
      if (b.classList.contains('current')) return !!document.querySelector('.main-column h1');
      b.click();
      return false;""", NAV_TITLES[view]), "the %s view" % view)


def click_button(s, name):
    wait_until(lambda: s.execute("""
      const b = [...document.querySelectorAll('button')].find((e) => !e.disabled &&
        (e.getAttribute('aria-label') === arguments[0] || e.textContent.trim() === arguments[0]));
      if (!b) return false;
      b.click();
      return true;""", name), "the button %r" % name)


def furnish(ctx, s):
    """Fills every view: a scanned machine, its updates, a selection and a finished job."""
    wait_until(lambda: s.execute("return !!document.querySelector('[data-tool=\"git\"] .installed-caption')"),
               "the start-up scan", timeout=60)
    wait_for_start_up_check(s)
    kind, updates = s.invoke("check_updates")
    check(kind == "ok" and updates, "check_updates: %r" % ((kind, updates),))
    kind, reply = s.invoke("start_operation", {"toolIds": ["docker"], "action": "install", "agreementsAccepted": True,
                                               "expectedVersions": {}, "packageIds": {}})
    check(kind == "ok", "start_operation: %r" % ((kind, reply),))
    wait_until(lambda: s.invoke("get_snapshot")[1]["active"] is False, "the install to finish", timeout=90)
    wait_until(lambda: s.execute("return document.querySelectorAll('.operations-panel .job-item').length") == 1,
               "the job in the operations panel (%r)" % (s.invoke("get_snapshot"),))


def choose_tools(s):
    go(s, "catalog")
    for name in ("Android Studio seç", "MySQL seç"):
        click_button(s, name)
    wait_until(lambda: s.execute("return document.querySelectorAll('.selected-row').length") == 2, "the selection")


SIZES = [(1024, 700), (1100, 700), (1199, 760), (1200, 800), (1280, 800), (1366, 768), (1440, 980), (1536, 864),
         (1600, 900), (1680, 1050), (1760, 1000), (1850, 1100), (1899, 1200), (1920, 1200)]
SHOTS = {1024: (1024, 700), 1440: (1440, 980), 1920: (1920, 1200)}


@case("app_layout_every_view_and_width", timeout=230)
def app_layout_every_view_and_width(ctx):
    s = ctx.start(ctx.options.app)
    furnish(ctx, s)
    found = []
    for theme in ("light", "dark"):
        s.execute("localStorage.setItem('vantora-theme', JSON.stringify(arguments[0]));", theme)
        reload_page(s)
        wait_until(lambda: s.execute("return !!document.querySelector('[data-tool=\"git\"] .installed-caption')"),
                   "the scan after reload", timeout=60)
        choose_tools(s)
        for width, height in SIZES:
            set_window_size(s, width, height)
            for view in VIEWS:
                go(s, view)
                for problem in s.execute(LAYOUT_PROBLEMS, repeatable=True):
                    found.append("%s %dx%d %s: %s" % (theme, width, height, view, problem))
                if SHOTS.get(width) == (width, height):
                    ctx.screenshot(s, "%s-%dx%d-%s" % (theme, width, height, view))
            # The grid keeps its columns whether or not the list is long enough to scroll.
            go(s, "catalog")
            long_list = s.execute(GRID_COLUMNS, repeatable=True)
            s.execute(SEARCH, "git", repeatable=True)
            short_list = s.execute(GRID_COLUMNS, repeatable=True)
            s.execute(SEARCH, "", repeatable=True)
            if long_list != short_list:
                found.append("%s %dx%d: %d columns with the whole catalogue, %d with a short list"
                             % (theme, width, height, long_list, short_list))
    report_layout(ctx, found)


def report_layout(ctx, found):
    # Every problem goes to a file beside the case's other output; the failure names the first of them.
    path = os.path.join(ctx.work, "layout-problems.txt")
    with open(path, "w") as f:
        f.write("\n".join(found) + "\n")
    check(not found, "%d layout problems (all in %s):\n  %s" % (len(found), path, "\n  ".join(found[:40])))


FOOTERS_OUTSIDE = """
return [...document.querySelectorAll('.tool-card')].filter((card) => {
  const c = card.getBoundingClientRect();
  const f = card.querySelector('.tool-card-footer').getBoundingClientRect();
  return f.bottom > c.bottom - 1;
}).map((card) => card.dataset.tool || card.dataset.guide);
"""


@case("app_layout_cards_keep_their_footers", timeout=200)
def app_layout_cards_keep_their_footers(ctx):
    # Searching lays the grid out again with other cards; no card may keep a height too small for a
    # description that wraps to more lines at the new width.
    s = ctx.start(ctx.options.app)
    wait_until(lambda: s.execute("return !!document.querySelector('[data-tool=\"git\"] .installed-caption')"),
               "the start-up scan", timeout=60)
    go(s, "catalog")
    found = []
    for width in range(1216, 1900, 24):
        set_window_size(s, width, 900)
        for text in ("git", "", "a", "", "cli", ""):
            s.execute(SEARCH, text, repeatable=True)
            outside = s.execute(FOOTERS_OUTSIDE, repeatable=True)
            if outside:
                found.append("%d px after searching %r: %s" % (width, text, ", ".join(outside)))
    report_layout(ctx, found)
