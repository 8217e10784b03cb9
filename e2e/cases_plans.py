"""Plans, the queue and the version picker in the real window, against the simulated machine."""
from harness import case, check, wait_until

# Clicks the first enabled button inside `scope` whose text (or aria-label) is exactly `text`.
CLICK = """
const [scope, text] = arguments;
const root = scope ? document.querySelector(scope) : document;
if (!root) return false;
const button = [...root.querySelectorAll('button')].find(
  (b) => !b.disabled && (b.textContent.trim() === text || b.getAttribute('aria-label') === text));
if (!button) return false;
button.click();
return true;
"""

JOBS = """
return [...document.querySelectorAll('.installations-view .job-item')].map((e) => ({
  id: e.dataset.jobId,
  title: e.querySelector('.job-title strong').textContent,
  line: e.querySelector('.job-title span').textContent,
  message: e.querySelector('.job-message').textContent,
}));
"""


def click(session, text, scope=None, what=None):
    wait_until(lambda: session.execute(CLICK, scope, text), what or ("the button %r" % text))


def dialog_open(session, selector):
    return session.execute("const d = document.querySelector(arguments[0]); return !!d && d.open;", selector)


def start_app(ctx):
    s = ctx.start(ctx.options.app)
    wait_until(lambda: s.execute("return !!document.querySelector('.desktop-frame .sidebar')"), "the frame")
    return s


def jobs_done(session, count):
    jobs = session.execute(JOBS)
    if len(jobs) != count:
        return None
    finished = ("Hazır", "Başarısız", "İşlem gerekiyor", "Atlandı", "İptal edildi")
    return jobs if all(job["line"].split(" · ")[-1] in finished for job in jobs) else None


@case("app_update_plan_runs_to_done", timeout=200)
def app_update_plan_runs_to_done(ctx):
    s = start_app(ctx)
    click(s, "Güncellemeler", ".sidebar")
    wait_until(lambda: s.execute("return !!document.querySelector('.updates-view')"), "the updates view")
    click(s, "Güncellemeleri denetle", ".updates-view", "the check button to be enabled")
    wait_until(lambda: s.execute(
        "return [...document.querySelectorAll('.update-card strong')].some((e) => e.textContent === 'Git')"),
        "Git among the update cards", timeout=60)
    ctx.screenshot(s, "updates")

    check(s.execute("""
      const card = [...document.querySelectorAll('.update-card')].find((c) => c.querySelector('strong').textContent === 'Git');
      card.querySelector('button').click();
      return true;"""), "Git's update button")
    wait_until(lambda: dialog_open(s, "dialog.plan-modal"), "the plan review")
    review = s.execute("""
      const d = document.querySelector('dialog.plan-modal');
      return { intro: d.querySelector('.modal-intro').textContent,
               change: d.querySelector('.version-change').textContent };""")
    check(review["intro"] == "1 araç için güncelleme işlemi başlatılacak.", "intro: %r" % review)
    check(review["change"] == "v2.44.0v2.47.1", "version change: %r" % review)
    s.execute("document.querySelector('dialog.plan-modal .agreement input').click();")
    ctx.screenshot(s, "plan-review")
    click(s, "Güncellemeyi Başlat", "dialog.plan-modal", "the start button to be enabled")

    outcome = wait_until(lambda: s.execute("""
      const d = document.querySelector('dialog.plan-modal');
      if (!d || !d.open) return 'started';
      const error = d.querySelector('.banner.error');
      return error ? 'refused: ' + error.textContent : null;"""), "the plan to start", timeout=60)
    check(outcome == "started", "start_operation: %s" % outcome)
    wait_until(lambda: s.execute("return !!document.querySelector('.installations-view')"), "the installations view")
    jobs = wait_until(lambda: jobs_done(s, 1), "the upgrade to finish", timeout=120)
    check(jobs[0]["title"] == "Git" and jobs[0]["line"] == "Güncelleme · Hazır", "job: %r" % jobs)
    click(s, "Günlüğü göster", ".installations-view")
    log = s.execute("return document.querySelector('.installations-view .job-log').textContent")
    check(log.splitlines()[-1] == "Çıkış kodu: 0", "log ends with the exit code: %r" % log[-200:])
    panel = s.execute("return [...document.querySelectorAll('.operations-panel .job-item')].length")
    check(panel == 1, "operations panel rows: %r" % panel)
    ctx.screenshot(s, "installations-done")


@case("app_version_picker_replaces_installed_version", timeout=200)
def app_version_picker_replaces_installed_version(ctx):
    s = start_app(ctx)
    click(s, "Araçlar", ".sidebar")
    # The version button waits for the start-up scan.
    click(s, "Python sürüm seç", ".catalog-view, .view", "Python's version button")
    wait_until(lambda: dialog_open(s, "dialog.version-modal"), "the version picker")
    loaded = wait_until(lambda: s.execute("""
      const d = document.querySelector('dialog.version-modal');
      const error = d.querySelector('.banner.error');
      if (error) return 'failed: ' + error.textContent;
      const sel = d.querySelector('select[aria-label="Kurulacak sürüm"]');
      return !!sel && !sel.disabled && 'loaded';"""), "the version list", timeout=60)
    check(loaded == "loaded", "get_package_versions: %s" % loaded)
    state = s.execute("""
      const d = document.querySelector('dialog.version-modal');
      return { channel: d.querySelector('select[aria-label="Sürüm kanalı"]').value,
               version: d.querySelector('select[aria-label="Kurulacak sürüm"]').value,
               installed: d.querySelector('.version-installed-card').textContent };""")
    check(state["channel"] == "Python.Python.3.12" and state["version"] == "3.12.4", "preselection: %r" % state)
    click(s, "Diğer sürümleri gör (2)", "dialog.version-modal")
    s.execute("""
      const option = [...document.querySelectorAll('dialog.version-modal .version-option')]
        .find((o) => o.querySelector('strong').textContent === '3.12.8');
      option.click();""")
    wait_until(lambda: s.execute(
        "return document.querySelector('select[aria-label=\"Kurulacak sürüm\"]').value === '3.12.8'"), "3.12.8 chosen")
    ctx.screenshot(s, "choose")
    click(s, "Planı incele", "dialog.version-modal")
    removal = s.execute("return document.querySelector('dialog.version-modal .version-plan-step.remove').textContent")
    check(removal == "Mevcut sürüm kaldırılacakPython.Python.3.12 · v3.12.4", "removal step: %r" % removal)
    s.execute("document.querySelector('dialog.version-modal .agreement input').click();")
    ctx.screenshot(s, "review")
    click(s, "v3.12.8 kur", "dialog.version-modal", "the install button to be enabled")

    wait_until(lambda: not dialog_open(s, "dialog.version-modal"), "the picker to close after queueing")
    wait_until(lambda: s.execute("return !!document.querySelector('.installations-view')"), "the installations view")
    jobs = wait_until(lambda: jobs_done(s, 2), "both steps to finish", timeout=150)
    # Newest first: the pinned install, then the removal it waited for.
    check([j["line"] for j in jobs] == ["Kurulum · Hazır", "Kaldırma · Hazır"], "jobs: %r" % jobs)
    ctx.screenshot(s, "installations-done")
