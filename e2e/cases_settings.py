"""Settings, self-update card and about box in the real window: a saved setting, the licence texts."""
from cases_ui import end_program, start_frame
from harness import case, check, wait_until

CLICK_BY_TEXT = """
const [selector, text] = arguments;
const el = [...document.querySelectorAll(selector)].find((e) => e.textContent.trim() === text
  || e.getAttribute('aria-label') === text);
if (!el) return false;
el.click();
return true;
"""


def click(session, selector, text):
    wait_until(lambda: session.execute(CLICK_BY_TEXT, selector, text), "%s %r" % (selector, text))


@case("app_settings_and_about")
def app_settings_and_about(ctx):
    s = start_frame(ctx)
    click(s, "button", "Ayarlar")
    wait_until(lambda: s.execute("return !!document.querySelector('.settings-view')"), "the settings view")
    version = s.execute("return document.querySelector('.settings-card strong') && "
                        "[...document.querySelectorAll('.settings-card strong')].map(e => e.textContent)")
    check("v0.1.0" in version, "version card: %r" % (version,))

    # One change of the interval select is one saved setting in the core.
    wait_until(lambda: s.execute(
        "const e = document.querySelector('select[aria-label=\"Güncelleme kontrol sıklığı\"]');"
        "return !!e && !e.disabled;"), "the interval select to be usable")
    s.execute("""
const select = document.querySelector('select[aria-label="Güncelleme kontrol sıklığı"]');
const set = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set;
set.call(select, '12');
select.dispatchEvent(new Event('change', { bubbles: true }));
""")
    wait_until(lambda: s.invoke("get_background_settings")[1].get("intervalHours") == 12, "the saved interval")
    ctx.screenshot(s, "settings")

    # The about box reads both licence texts from the app's own origin under the page's security policy.
    click(s, "button", "Vantora v0.1.0")
    wait_until(lambda: s.execute("return !!document.querySelector('dialog.about-modal[open]')"), "the about box")
    click(s, "dialog.about-modal button", "Vantora lisans metnini oku")
    click(s, "dialog.about-modal button", "Tam üçüncü taraf bildirimlerini oku")
    texts = wait_until(lambda: (lambda t: t if len(t) == 2 else None)(s.execute(
        "return [...document.querySelectorAll('dialog.about-modal pre')].map(e => e.textContent.slice(0, 60));")),
        "both licence texts")
    check(texts[0].startswith("# Vantora Kullanım Lisansı"), "product licence: %r" % (texts,))
    check(texts[1].startswith("Vantora üçüncü taraf bildirimleri"), "notices: %r" % (texts,))
    check(not s.execute("return !!document.querySelector('dialog.about-modal [role=alert]')"), "a licence load error")
    ctx.screenshot(s, "about")
    end_program(s)
