#!/usr/bin/env python3
"""Real-window tests: the program under Xvfb and a private D-Bus session, driven by WebKitWebDriver.

Run one case:   xvfb-run -a dbus-run-session -- python3 harness.py --run <case> [options]
List cases:     python3 harness.py --list

Cases live in e2e/cases_*.py; each is a function taking a `Context` and registered with @case.
A case fails by raising (use `check`, `wait_until`). Every case gets a fresh folder for the program's
data, cache and simulated machine, its screenshots go to <out>/screenshots, and every process it
started is ended when it finishes, passed or not.
"""
import argparse
import base64
import importlib.util
import json
import os
import signal
import socket
import subprocess
import sys
import time
import traceback
import urllib.error
import urllib.request

sys.dont_write_bytecode = True  # keep the source folder clean
HERE = os.path.dirname(os.path.abspath(__file__))
CASES = {}


def case(name, timeout=120):
    """Registers a test case under `name`."""

    def register(fn):
        CASES[name] = (fn, timeout)
        return fn

    return register


class Failure(AssertionError):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(probe, what, timeout=30.0, interval=0.05):
    """Polls `probe` until it returns a true value and returns that value; fails after `timeout` s."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = probe()
            if value:
                return value
        except Failure:
            raise
        except Exception as e:  # the page may be between documents
            last_error = e
        time.sleep(interval)
    raise Failure("timed out waiting for %s%s" % (what, " (last error: %s)" % last_error if last_error else ""))


class WebDriverError(Exception):
    def __init__(self, status, value):
        super().__init__("%s: %s" % (status, value))
        self.status = status
        self.value = value


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Driver:
    """One WebKitWebDriver process (in its own process group, so it and all it starts can be ended)."""

    def __init__(self, env, log_path):
        self.env = env
        self.log = open(log_path, "ab")
        self.proc = None
        self.base = None
        for _attempt in range(3):
            port = free_port()
            self.proc = subprocess.Popen(
                ["WebKitWebDriver", "--port=%d" % port],
                env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
            self.base = "http://127.0.0.1:%d" % port
            try:
                wait_until(self._ready, "WebKitWebDriver to listen", timeout=10)
                return
            except Failure:
                self.stop()
        raise Failure("WebKitWebDriver did not start")

    def _ready(self):
        if self.proc.poll() is not None:
            raise Failure("WebKitWebDriver exited with %s" % self.proc.returncode)
        try:
            self.request("GET", "/status", timeout=2)
            return True
        except (OSError, urllib.error.URLError):
            return False

    def request(self, method, path, body=None, timeout=60):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json; charset=utf-8"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            try:
                value = json.loads(e.read()).get("value")
            except ValueError:
                value = None
            raise WebDriverError(e.code, value)

    def stop(self):
        """Ends the driver and everything in its process group (the program and its web processes)."""
        if self.proc is None:
            return
        group = self.proc.pid
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(group, sig)
            except ProcessLookupError:
                break
            deadline = time.monotonic() + 5
            while time.monotonic() < deadline and group_alive(group, self.proc):
                time.sleep(0.05)
            if not group_alive(group, self.proc):
                break
        self.proc.wait()
        self.proc = None


def group_alive(group, leader):
    leader.poll()  # reaps the driver itself once it has ended
    try:
        os.killpg(group, 0)
        return True
    except ProcessLookupError:
        return False


class Session:
    """A WebDriver session in which the driver has started `binary`; the window is the program's own."""

    def __init__(self, driver, binary, args=()):
        self.driver = driver
        self.started_at = time.monotonic()
        caps = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": binary, "args": ["--automation", *args]}}}}
        value = driver.request("POST", "/session", caps, timeout=60)
        self.id = value["sessionId"]
        self.closed = False

    def _path(self, suffix):
        return "/session/%s%s" % (self.id, suffix)

    def execute(self, script, *args, repeatable=False):
        """Runs `script` in the page. Under load WebKit's driver has answered a script that ran with
        "Could not parse script result"; a `repeatable` script (one that reads, or sets a state that a second
        run leaves as the first did) is then run again instead of failing the case."""
        for attempt in range(3):
            try:
                return self.driver.request("POST", self._path("/execute/sync"), {"script": script, "args": list(args)})
            except WebDriverError as e:
                lost = e.status == 500 and "Could not parse script result" in str(e.value)
                if not (repeatable and lost) or attempt == 2:
                    raise

    def execute_async(self, script, *args, timeout=30):
        """`script` ends by calling `done(value)` (the last argument)."""
        body = "const done = arguments[arguments.length - 1];\n" + script
        return self.driver.request("POST", self._path("/execute/async"), {"script": body, "args": list(args)},
                                   timeout=timeout + 5)

    def invoke(self, command, args=None):
        """Calls a command through the page shim; returns ("ok", value) or ("error", text)."""
        return tuple(self.execute_async(
            "window.__VANTORA__.invoke(arguments[0], arguments[1])"
            ".then(v => done(['ok', v]), e => done(['error', e]));", command, args if args is not None else {}))

    def wait_for_page(self, timeout=60):
        wait_until(lambda: self.execute("return document.readyState === 'complete' && !!window.__VANTORA__"),
                   "the page and its shim", timeout=timeout)
        return time.monotonic() - self.started_at

    def url(self):
        return self.driver.request("GET", self._path("/url"))

    def title(self):
        return self.driver.request("GET", self._path("/title"))

    def close_window(self):
        return self.driver.request("DELETE", self._path("/window"))

    def screenshot(self, path):
        # Let the page paint what it has changed last, or the picture may be a frame behind.
        self.execute_async("requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")
        data = self.driver.request("GET", self._path("/screenshot"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def close(self):
        if self.closed:
            return
        self.closed = True
        try:
            self.driver.request("DELETE", "/session/%s" % self.id, timeout=10)
        except (WebDriverError, OSError, urllib.error.URLError):
            pass


def process_tree(root_pid):
    """Pids under root_pid (inclusive), from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    found, stack = [], [root_pid]
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack.extend(children.get(pid, []))
    return found


def resident_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return ""


class Context:
    """What a case works with: folders, environment, binaries and helpers that clean up after it."""

    def __init__(self, name, options):
        self.name = name
        self.options = options
        self.work = os.path.join(options.out, "work", name)
        subprocess.run(["rm", "-rf", self.work], check=False)
        os.makedirs(self.work)
        self.screenshots = os.path.join(options.out, "screenshots")
        self.env = dict(os.environ)
        self.env.update({
            "XDG_DATA_HOME": os.path.join(self.work, "data"),
            "XDG_CACHE_HOME": os.path.join(self.work, "cache"),
            "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            # Xvfb has no GPU: Skia's GPU painting would run on Mesa's software GL, whose painting threads have
            # crashed the web process mid-case (SkiaGPUWorker, segfault in swrast_dri.so). Paint on the CPU.
            "WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1",
            # The compositor still draws through Mesa's software GL, which splits every frame over a thread per
            # core; on 16 cores the page's own thread then waited 10-22 ms at a time for a core to run on.
            "LP_NUM_THREADS": "2",
        })
        if options.sim_bin:
            self.env["PATH"] = options.sim_bin + os.pathsep + self.env.get("PATH", "")
            self._seed_machine()
        self._drivers = []
        self._sessions = []
        self._feeds = []
        self._processes = []

    def _seed_machine(self):
        state = os.path.join(self.work, "winget-state.json")
        registry = os.path.join(self.work, "registry.json")
        sim = os.path.join(self.options.sim_bin, "winget.exe")
        if os.path.exists(sim):
            subprocess.run([sim, "--sim-write-demo-state", state], env=self.env, check=False,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)
        with open(registry, "w") as f:
            json.dump({"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":
                       {"CurrentBuildNumber": "26100"}}, f)
        self.env["WINGET_SIM_STATE"] = state
        self.env["VANTORA_REGISTRY"] = registry

    def driver(self):
        d = Driver(self.env, os.path.join(self.work, "webdriver.log"))
        self._drivers.append(d)
        return d

    def start(self, binary, args=()):
        """Starts the program through a new driver; returns the session once the page is up."""
        session = Session(self.driver(), binary, args)
        self._sessions.append(session)
        session.load_seconds = session.wait_for_page()
        return session

    def run_program(self, binary, args=(), timeout=30):
        """Runs the program directly (not through the driver) and waits for it to end."""
        proc = subprocess.Popen([binary, *args], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                start_new_session=True)
        self._processes.append(proc)
        try:
            out, _ = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s did not end within %d s" % (os.path.basename(binary), timeout))
        return proc.returncode, out.decode(errors="replace")

    def screenshot(self, session, label):
        session.screenshot(os.path.join(self.screenshots, "%s-%s.png" % (self.name, label)))

    def memory_report(self, session):
        """Resident memory of the program and its web process, in KiB, by process name."""
        report = {}
        for pid in process_tree(session.driver.proc.pid):
            name = process_name(pid)
            if name in ("WebKitWebDriver",):
                continue
            report[name] = report.get(name, 0) + resident_kib(pid)
        return report

    def serve_folder(self):
        feed = Feed(os.path.join(self.work, "feed"))
        self._feeds.append(feed)
        return feed

    def cleanup(self):
        for f in self._feeds:
            f.stop()
        for s in self._sessions:
            s.close()
        for d in self._drivers:
            d.stop()
        for p in self._processes:
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                p.wait()


class Feed:
    """A folder served over plain http on the loopback interface, for feeds the program fetches."""

    def __init__(self, folder):
        import functools
        import http.server
        import threading
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        handler = functools.partial(_QuietHandler, directory=folder)
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d" % self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def _quiet_handler_class():
    import http.server

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    return Handler


_QuietHandler = _quiet_handler_class()


def load_cases():
    # Case files import this module by name; let them share this very instance (and its CASES).
    sys.modules.setdefault("harness", sys.modules[__name__])
    for name in sorted(os.listdir(HERE)):
        if name.startswith("cases_") and name.endswith(".py"):
            spec = importlib.util.spec_from_file_location(name[:-3], os.path.join(HERE, name))
            module = importlib.util.module_from_spec(spec)
            spec.loader.exec_module(module)


def run_case(name, options):
    fn, timeout = CASES[name]

    def on_alarm(_signum, _frame):
        raise Failure("case %s took longer than %d s" % (name, timeout))

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(timeout)
    ctx = Context(name, options)
    try:
        fn(ctx)
        print("PASS %s" % name)
        return 0
    except Exception:
        traceback.print_exc()
        print("FAIL %s" % name)
        log = os.path.join(ctx.work, "webdriver.log")
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                tail = f.read()[-4000:]
            print("--- webdriver and program output (tail) ---\n" + tail)
        return 1
    finally:
        signal.alarm(0)
        ctx.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--list", action="store_true")
    parser.add_argument("--run")
    parser.add_argument("--app", help="the program (build/<preset>/host/vantora)")
    parser.add_argument("--probe", help="the shell probe program")
    parser.add_argument("--sim-bin", dest="sim_bin", help="folder of the WinGet simulator")
    parser.add_argument("--out", default=os.path.join(os.getcwd(), "e2e"))
    options = parser.parse_args()
    # The program takes XDG folders only as absolute paths; a relative one would send it to $HOME.
    options.out = os.path.abspath(options.out)
    load_cases()
    if options.list:
        print(";".join(sorted(CASES)))
        return 0
    if options.run not in CASES:
        print("unknown case %r; known: %s" % (options.run, ", ".join(sorted(CASES))))
        return 2
    return run_case(options.run, options)


if __name__ == "__main__":
    sys.exit(main())
