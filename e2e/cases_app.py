"""The real program: its window, page and command channel against the simulated machine."""
from harness import case, check


@case("app_starts_and_answers")
def app_starts_and_answers(ctx):
    s = ctx.start(ctx.options.app)
    check(s.url() == "vantora://localhost/index.html", "start page: %r" % s.url())
    got = s.invoke("get_snapshot")
    check(got[0] == "ok" and isinstance(got[1], dict) and "jobs" in got[1], "get_snapshot reply: %r" % (got,))
    got = s.invoke("plugin:app|version")
    check(got == ("ok", "0.1.0"), "app version: %r" % (got,))
    got = s.invoke("plugin:notification|notify", {})
    check(got[0] == "error", "a notification call from the page was allowed: %r" % (got,))
    ctx.screenshot(s, "window")
    memory = ctx.memory_report(s)
    print("measure: first page load %.2f s; resident KiB %s" % (s.load_seconds, memory))


@case("app_second_start_exits_zero")
def app_second_start_exits_zero(ctx):
    s = ctx.start(ctx.options.app)
    code, out = ctx.run_program(ctx.options.app)
    check(code == 0, "second start exited %s: %s" % (code, out))
    check(s.url() == "vantora://localhost/index.html", "first instance lost its page")
