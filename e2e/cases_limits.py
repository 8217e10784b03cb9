"""The real program under hostile or unlucky input: huge and deep page messages, a flood of scans, a WinGet
query whose helper keeps its output open."""
import json
import os
import time

from harness import case, check, process_name, process_tree, wait_until


def add_fault(ctx, fault):
    path = ctx.env["WINGET_SIM_STATE"]
    with open(path) as f:
        state = json.load(f)
    state.setdefault("faults", []).append(fault)
    with open(path, "w") as f:
        json.dump(state, f)


def gate_file(ctx, name):
    path = os.path.join(ctx.work, "gate-" + name)
    with open(path, "w") as f:
        f.write("closed\n")
    return path


def program_pid(session):
    for pid in process_tree(session.driver.proc.pid):
        if process_name(pid) == "vantora":
            return pid
    raise AssertionError("the program's process was not found")


def thread_count(pid):
    return len(os.listdir("/proc/%d/task" % pid))


@case("app_refuses_huge_and_deep_messages")
def app_refuses_huge_and_deep_messages(ctx):
    s = ctx.start(ctx.options.app)
    # 20 MB in one argument: refused at once, and the channel still answers.
    got = s.execute_async("""
        const started = performance.now();
        window.__VANTORA__.invoke('open_catalog_link', {toolId: 'x'.repeat(20 * 1024 * 1024)})
          .then(v => done(['ok', v, performance.now() - started]),
                e => done(['error', e, performance.now() - started]));""", timeout=60)
    check(got[0] == "error" and "büyük" in got[1], "20 MB argument: %r" % (got[:2],))
    print("measure: 20 MB argument refused in %.0f ms" % got[2])
    check(got[2] < 3000, "refusing the 20 MB argument took %.0f ms" % got[2])
    # Deeper than the argument reader goes: refused before anything reads it. (The page itself cannot even
    # write 100,000 levels; a thousand reach the program.)
    got = s.execute_async("""
        let deep = [];
        for (let i = 0; i < 1000; i++) deep = [deep];
        window.__VANTORA__.invoke('open_catalog_link', {toolId: deep})
          .then(v => done(['ok', v]), e => done(['error', String(e)]));""", timeout=60)
    check(got[0] == "error" and "derin" in got[1], "a 1,000-deep argument: %r" % (got,))
    check(s.invoke("get_snapshot")[0] == "ok", "the program stopped answering")


@case("app_scan_answers_while_an_export_helper_holds_the_output")
def app_scan_answers_while_an_export_helper_holds_the_output(ctx):
    helper = gate_file(ctx, "export-helper")
    add_fault(ctx, {"verb": "export", "lingerGate": helper})
    s = ctx.start(ctx.options.app)
    started = time.monotonic()
    got = s.execute_async("""
        window.__VANTORA__.invoke('scan_tools', {})
          .then(v => done(['ok', v]), e => done(['error', e]));""", timeout=90)
    took = time.monotonic() - started
    os.remove(helper)
    print("measure: scan_tools answered in %.1f s with the export's helper holding its output" % took)
    check(got[0] == "ok" and any(d["toolId"] == "git" and d["status"] == "installed" for d in got[1]),
          "scan_tools: %r" % (got[:1],))
    check(took < 60, "scan_tools took %.1f s" % took)


@case("app_thousand_scans_stay_on_few_threads")
def app_thousand_scans_stay_on_few_threads(ctx):
    gate = gate_file(ctx, "export")
    add_fault(ctx, {"verb": "export", "gate": gate})
    s = ctx.start(ctx.options.app)
    pid = program_pid(s)
    before = thread_count(pid)
    s.execute("""
        window.flood = {answered: 0};
        for (let i = 0; i < 1000; i++) {
          window.__VANTORA__.invoke('scan_tools', {}).then(() => window.flood.answered++, () => window.flood.answered++);
        }""")
    # Every call has reached the program once the version query behind them is answered.
    peak = before
    started = time.monotonic()
    got = s.execute_async("""
        window.__VANTORA__.invoke('system_info', {}).then(v => done(['ok', v]), e => done(['error', e]));""",
                          timeout=60)
    took = time.monotonic() - started
    for _ in range(20):
        peak = max(peak, thread_count(pid))
        time.sleep(0.05)
    print("measure: threads before %d, peak during 1,000 waiting scans %d; system_info answered in %.2f s"
          % (before, peak, took))
    check(got[0] == "ok" and got[1]["wingetVersion"], "system_info behind the scans: %r" % (got,))
    check(peak < 100, "%d threads during 1,000 scans" % peak)
    os.remove(gate)
