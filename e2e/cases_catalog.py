"""The catalogue, selection and profiles views in the real window, against the simulated demo machine."""
from harness import case, check, wait_until

# Small page-side helpers shared by the steps below.
HELPERS = """
window.__views = {
  click(selector) {
    const el = document.querySelector(selector);
    if (!el) throw new Error('missing ' + selector);
    el.click();
  },
  type(selector, text) {
    const input = document.querySelector(selector);
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setter.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
  },
  texts(selector) {
    return [...document.querySelectorAll(selector)].map((el) => el.textContent);
  },
  dialogOpen(selector) {
    const d = document.querySelector(selector);
    return !!d && d.open;
  },
};
return true;
"""

GRID = """
return [...document.querySelector('.tools-grid').children].map((el) =>
  el.getAttribute('data-guide') || el.getAttribute('data-tool') || (el.classList.contains('discover-card') ? 'discover' : '?'));
"""

PICTURES_LOADED = """
const pictures = [...document.querySelectorAll('.tools-grid .brand-icon img')];
return pictures.length > 0 && pictures.every((img) => img.complete && img.naturalWidth > 0);
"""


def start_scanned(ctx):
    s = ctx.start(ctx.options.app)
    s.execute(HELPERS)
    # The start-up scan of the demo machine finds Git installed.
    wait_until(lambda: s.execute("return !!document.querySelector('[data-tool=\"git\"] .installed-caption')"),
               "the start-up scan to reach the cards", timeout=60)
    return s


def click(s, selector):
    s.execute("window.__views.click(arguments[0]);", selector)


@case("app_catalog_selection_and_details")
def app_catalog_selection_and_details(ctx):
    s = start_scanned(ctx)
    grid = s.execute(GRID)
    check(grid == ["laravel", "flutter", "node", "docker", "python", "android", "mysql", "git", "discover"],
          "overview grid: %r" % grid)
    wait_until(lambda: s.execute(PICTURES_LOADED), "every brand picture to load from the app's own assets")
    ctx.screenshot(s, "overview")

    click(s, '[data-tool="docker"] .selection-check')
    click(s, '[data-tool="mysql"] .selection-check')
    rows = s.execute("return window.__views.texts('.right-sidebar .selected-row strong');")
    check(rows[0] == "Docker" and len(rows) == 2, "selection rows: %r" % rows)
    check(s.execute("return !document.querySelector('.right-sidebar .start-selection').disabled"),
          "the start button is enabled with two missing tools")
    ctx.screenshot(s, "selection")

    click(s, ".right-sidebar .start-selection")
    wait_until(lambda: s.execute("return window.__views.dialogOpen('dialog.plan-modal');"), "the plan review")
    ctx.screenshot(s, "plan-review")
    click(s, "dialog.plan-modal .modal-heading .icon-button")
    wait_until(lambda: not s.execute("return window.__views.dialogOpen('dialog.plan-modal');"), "the plan review to close")

    # The catalogue page: a category over the whole catalogue, then the details of an installed tool.
    s.execute("[...document.querySelectorAll('.nav-button')].find((b) => b.textContent.includes('Araçlar')).click();")
    wait_until(lambda: s.execute("return !!document.querySelector('.catalog-view')"), "the catalogue page")
    s.execute("[...document.querySelectorAll('.category-tab')].find((b) => b.textContent === 'Veritabanı').click();")
    count = s.execute("return document.querySelector('.filter-summary .summary-count').textContent")
    check(count.startswith("7 sonuç"), "database tab: %r" % count)
    ctx.screenshot(s, "catalog-database")

    s.execute("[...document.querySelectorAll('.category-tab')].find((b) => b.textContent === 'Veritabanı').click();")
    click(s, '[data-tool="git"] .tool-name')
    wait_until(lambda: s.execute("return window.__views.dialogOpen('dialog.details-modal');"), "the details modal")
    box = s.execute("return document.querySelector('dialog.details-modal .installed-box').textContent")
    check("2.44.0" in box, "installed copies: %r" % box)
    ctx.screenshot(s, "details-git")


@case("app_profiles_customise_and_add")
def app_profiles_customise_and_add(ctx):
    s = start_scanned(ctx)
    s.execute("[...document.querySelectorAll('.nav-button')].find((b) => b.textContent.includes('Hazır Ortamlar')).click();")
    wait_until(lambda: s.execute("return document.querySelectorAll('.profile-card').length") == 12, "twelve profiles")
    # Visual Studio Code, Git and Node.js are on the demo machine.
    web = s.execute("return window.__views.texts('[data-profile=\"web\"] .profile-readiness span');")
    check(web == ["3/3 araç kurulu", "Tamamı hazır"], "web profile: %r" % web)
    ctx.screenshot(s, "profiles")

    s.execute("window.__views.type('input[aria-label=\"Hazır ortam ara\"]', 'json');")
    shown = s.execute("return [...document.querySelectorAll('.profile-card')].map((c) => c.dataset.profile);")
    check(shown == ["cli"], "search json: %r" % shown)
    s.execute("window.__views.type('input[aria-label=\"Hazır ortam ara\"]', '');")

    click(s, '[data-profile="python"] .profile-preview')
    wait_until(lambda: s.execute("return window.__views.dialogOpen('dialog.profile-modal');"), "the customiser")
    fixed = s.execute("return [...document.querySelectorAll('dialog.profile-modal input[type=checkbox]')]"
                      ".map((c) => [c.getAttribute('aria-label'), c.checked, c.disabled]);")
    check([f for f in fixed if not f[2]] == [["uv ortam seçimi", True, False]], "customiser rows: %r" % fixed)
    ctx.screenshot(s, "customiser-python")
    click(s, "dialog.profile-modal .modal-actions .button.primary")
    wait_until(lambda: not s.execute("return window.__views.dialogOpen('dialog.profile-modal');"), "the customiser to close")
    rows = s.execute("return window.__views.texts('.right-sidebar .selected-row strong');")
    check(rows == ["uv"], "selection after adding: %r" % rows)
    ctx.screenshot(s, "profiles-added")
