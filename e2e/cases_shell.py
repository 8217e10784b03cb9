"""The desktop shell on its own, through the probe program (e2e/probe): page, channel, events, policy."""
import json

import x11
from harness import WebDriverError, case, check, process_name, process_tree, wait_until


def start_probe(ctx, args=()):
    session = ctx.start(ctx.options.probe, args)
    wait_until(lambda: session.execute("return window.probe && window.probe.ready"), "the probe page's script")
    return session


@case("shell_serves_the_page")
def shell_serves_the_page(ctx):
    s = start_probe(ctx)
    check(s.url() == "vantora://localhost/index.html", "start page address: %r" % s.url())
    check(s.title() == "Probe", "page title: %r" % s.title())
    # A module script ran, and files of the app's origin can be fetched; unknown ones are 404.
    result = s.execute_async("""
        Promise.all([fetch('/licenses/sample.txt').then(r => r.text()),
                     fetch('/no/such/file').then(r => r.status)])
          .then(v => done(v), e => done(['error', String(e)]));""")
    check(result == ["Sample licence text: ğüşiöç\n", 404], "fetch results: %r" % (result,))
    # The policy came with the page: an inline script added now does not run.
    ran = s.execute_async("""
        const el = document.createElement('script');
        el.textContent = 'window.inlineRan = true;';
        document.body.appendChild(el);
        setTimeout(() => done(window.inlineRan === true), 0);""")
    check(ran is False, "an inline script ran despite the security policy")
    ctx.screenshot(s, "page")


@case("shell_page_process_keeps_the_memory_it_frees")
def shell_page_process_keeps_the_memory_it_frees(ctx):
    """The page's process runs on the system allocator, told to keep what it frees (a layout then no longer
    faults in fresh pages on the page's thread); the rest of the user's environment reaches it as it is."""
    s = start_probe(ctx)
    pages = [pid for pid in process_tree(s.driver.proc.pid) if process_name(pid).startswith("WebKitWebProces")]
    check(len(pages) == 1, "page processes: %r" % pages)
    with open("/proc/%d/environ" % pages[0], "rb") as f:
        entries = dict(e.split("=", 1) for e in f.read().decode().split("\0") if "=" in e)
    check(entries.get("Malloc") == "1", "Malloc: %r" % entries.get("Malloc"))
    # glibc applies every setting it reads there but leaves only the first in the environment it shows.
    tunables = entries.get("GLIBC_TUNABLES", "")
    check(tunables.startswith("glibc.malloc.trim_threshold=536870912"), "GLIBC_TUNABLES: %r" % tunables)
    check(entries.get("XDG_DATA_HOME") == ctx.env["XDG_DATA_HOME"], "the user's environment: %r" % entries)


@case("shell_commands_round_trip")
def shell_commands_round_trip(ctx):
    s = start_probe(ctx)
    cases = [
        ("probe_echo", {"a": [1, "ğ"], "b": None}, ("ok", {"a": [1, "ğ"], "b": None})),
        ("probe_echo", None, ("ok", {})),
        ("probe_fail", {"text": "Geçmiş kaydedilemedi: \"disk\""}, ("error", "Geçmiş kaydedilemedi: \"disk\"")),
        ("no_such_command", {}, ("error", "Komut bulunamadı: no_such_command")),
        ("plugin:app|version", {}, ("ok", "9.8.7")),
        ("plugin:resources|close", {}, ("ok", None)),
        ("plugin:updater|check", {}, ("error", "Güncelleme adresi ayarlanmamış.")),
        ("plugin:notification|notify", {}, ("error", "Komuta izin verilmiyor: plugin:notification|notify")),
        ("plugin:app|name", {}, ("error", "Komuta izin verilmiyor: plugin:app|name")),
    ]
    for command, args, want in cases:
        got = s.invoke(command, args)
        check(got == want, "%s%r: got %r, want %r" % (command, args, got, want))
    # Calls answered in any order each reach their own caller.
    got = s.execute_async("""
        const calls = [];
        for (let i = 0; i < 20; i++) calls.push(window.__VANTORA__.invoke('probe_echo', {i}));
        Promise.all(calls).then(v => done(v.map(x => x.i)), e => done(String(e)));""")
    check(got == list(range(20)), "parallel replies: %r" % (got,))


@case("shell_keeps_the_key_and_the_channel_from_the_page_and_its_frames")
def shell_keeps_the_key_and_the_channel_from_the_page_and_its_frames(ctx):
    s = start_probe(ctx)
    before = s.invoke("probe_count")
    check(before[0] == "ok", "probe_count: %r" % (before,))
    # No text the page can reach holds a 32-hex key: not the source of any function on window.__VANTORA__
    # or on what it hands out, not a value, not the document.
    found = s.execute("""
        const seen = new Set();
        const texts = [document.documentElement.outerHTML];
        const visit = (value, depth) => {
          if (value === null || (typeof value !== 'object' && typeof value !== 'function')) return;
          if (seen.has(value) || depth > 4) return;
          seen.add(value);
          if (typeof value === 'function') texts.push(Function.prototype.toString.call(value));
          for (const name of Object.getOwnPropertyNames(value)) {
            let member;
            try { member = value[name]; } catch (e) { continue; }
            if (typeof member === 'string') texts.push(member);
            visit(member, depth + 1);
          }
        };
        const api = window.__VANTORA__;
        visit(api, 0);
        const channel = api.channel(() => {});
        visit(channel, 0);
        texts.push(JSON.stringify(channel));
        channel.unlisten();
        return texts.filter(t => /[0-9a-f]{32}/.test(t)).map(t => t.slice(0, 300));""")
    check(found == [], "a key-like text is readable from the page: %r" % (found,))
    # The message handler is in no page world: not the page's, not an injected frame's; and a frame has no
    # bridge to pass a call on.
    reach = s.execute("""
        const handler = (w) => !!(w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.vantora);
        const result = {page: handler(window)};
        const frame = document.createElement('iframe');
        frame.srcdoc = '<p>frame</p>';
        document.body.appendChild(frame);
        const inner = frame.contentWindow;
        result.frame = handler(inner);
        inner.dispatchEvent(new inner.CustomEvent('__vantora_call',
            {detail: '1:{"cmd":"probe_count","args":{}}'}));
        return result;""")
    check(reach == {"page": False, "frame": False}, "the message handler is reachable: %r" % (reach,))
    after = s.invoke("probe_count")
    # Only the two counting calls reached the program.
    check(after == ("ok", before[1] + 1), "a call from elsewhere reached the program: %r -> %r" % (before, after))


@case("shell_delivers_events")
def shell_delivers_events(ctx):
    s = start_probe(ctx)
    for n in range(3):
        got = s.invoke("probe_emit", {"event": "probe-event", "payload": {"n": n, "text": "ş\u2028"}})
        check(got == ("ok", None), "probe_emit: %r" % (got,))
    events = wait_until(lambda: (lambda e: e if len(e) >= 3 else None)(s.execute("return window.probe.events")),
                        "three events on the page")
    check(events == [{"n": n, "text": "ş\u2028"} for n in range(3)], "events in order: %r" % (events,))
    # After unlisten a handler hears nothing; a handler still listening does.
    s.execute("""
        window.late = [];
        window.stopped = [];
        const stop = window.__VANTORA__.listen('probe-event', p => window.stopped.push(p));
        stop();
        window.__VANTORA__.listen('probe-event', p => window.late.push(p));""")
    s.invoke("probe_emit", {"event": "probe-event", "payload": "last"})
    wait_until(lambda: s.execute("return window.late.length === 1"), "the event after unlisten")
    check(s.execute("return window.stopped") == [], "an unlistened handler still heard events")


@case("shell_refuses_foreign_navigation")
def shell_refuses_foreign_navigation(ctx):
    s = start_probe(ctx)
    s.execute("window.sentinel = 42;")
    opened = s.execute("return window.open('https://example.com/') === null")
    check(opened is True, "a new window was opened")
    s.execute("location.href = 'https://example.com/';")
    s.execute("const a = document.createElement('a'); a.href = 'http://127.0.0.1:9/'; document.body.appendChild(a); a.click();")
    # A round trip through the main loop: the navigation decisions were taken before it answered.
    check(s.invoke("probe_echo", {"after": True}) == ("ok", {"after": True}), "channel after navigation")
    check(s.url() == "vantora://localhost/index.html", "navigated away to %r" % s.url())
    check(s.execute("return window.sentinel") == 42, "the page was reloaded")


@case("shell_second_start_hands_over")
def shell_second_start_hands_over(ctx):
    s = start_probe(ctx)
    code, out = ctx.run_program(ctx.options.probe, ["--from-second-start"])
    check(code == 0, "second start exited %s: %s" % (code, out))
    handed = wait_until(lambda: (lambda r: r[1] if r[0] == "ok" and r[1] else None)(s.invoke("probe_handed_over")),
                        "the hand-over in the first instance")
    check(len(handed) == 1 and "--from-second-start" in handed[0]["argv"], "handed over: %r" % (handed,))
    check(s.invoke("probe_echo", {}) == ("ok", {}), "first instance still answers")


@case("shell_close_refusal_and_local_storage")
def shell_close_refusal_and_local_storage(ctx):
    s = start_probe(ctx)
    s.execute("localStorage.setItem('probe-key', 'değer-1');")
    check(s.invoke("probe_set_close_allowed", {"allowed": False}) == ("ok", None), "set close refusal")
    display = x11.Display()
    try:
        window = wait_until(lambda: display.find_window("Probe"), "the probe's window on the display")
        width, height, mapped = display.geometry(window)
        check((width, height, mapped) == (1100, 760, True), "window geometry: %r" % ((width, height, mapped),))
        display.request_close(window)
        wait_until(lambda: s.execute("return window.probe.closeRequests") >= 1, "close-requested on the page")
        check(display.find_window("Probe") == window, "the window went away after a refused close")
    finally:
        display.close()
    # Ending the program through its own exit path keeps what the page stored.
    try:
        s.execute("window.__VANTORA__.invoke('probe_exit', {code: 0});")
    except WebDriverError:
        pass  # the program may be gone before the driver hears back
    # Wait until the program and its web processes are gone, so the next start is a first instance.
    wait_until(lambda: process_tree(s.driver.proc.pid) == [s.driver.proc.pid], "the program to end")
    s.close()
    again = start_probe(ctx)
    value = again.execute("return localStorage.getItem('probe-key')")
    check(value == "değer-1", "localStorage after restart: %r" % (value,))


@case("shell_update_check_and_refused_download")
def shell_update_check_and_refused_download(ctx):
    feed = ctx.serve_folder()
    base = feed.url
    feed.write("app.bin", b"not the real program" * 1000)
    manifest = {"version": "9.9.9", "notes": "Yeni", "platforms": {"linux-x86_64": {
        "url": base + "/app.bin", "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IG5vdCBhIHNpZ25hdHVyZQo="}}}
    feed.write("latest.json", json.dumps(manifest).encode())
    ctx.env["PROBE_UPDATE_ENDPOINT"] = base + "/latest.json"
    ctx.env["PROBE_UPDATE_PUBKEY"] = "dW50cnVzdGVkIGNvbW1lbnQ6IG5vIGtleQo="
    s = start_probe(ctx)

    status, update = s.invoke("plugin:updater|check")
    check(status == "ok" and update["version"] == "9.9.9" and update["currentVersion"] == "9.8.7",
          "check: %r" % ((status, update),))
    # The download is fetched with progress, then refused because its signature does not hold.
    got = s.execute_async("""
        const messages = [];
        const channel = window.__VANTORA__.channel(m => messages.push(m.event));
        window.__VANTORA__.invoke('plugin:updater|download', {rid: arguments[0], onEvent: channel})
          .then(v => done(['ok', v, messages]), e => done(['error', e, messages]));""", update["rid"])
    check(got[0] == "error" and got[1] == "Güncellemenin imzası doğrulanamadı.", "download: %r" % (got[:2],))
    check(got[2][:1] == ["Started"] and "Progress" in got[2] and "Finished" not in got[2], "progress: %r" % (got[2],))
    got = s.invoke("plugin:updater|install", {"updateRid": update["rid"], "bytesRid": update["rid"]})
    check(got == ("error", "İndirilmiş bir güncelleme yok."), "install of unverified bytes: %r" % (got,))

    for version in ("9.8.7", "1.0.0"):
        manifest["version"] = version
        feed.write("latest.json", json.dumps(manifest).encode())
        got = s.invoke("plugin:updater|check")
        check(got == ("ok", None), "check with %s on the feed: %r" % (version, got))
