#!/usr/bin/env python3
"""The about box's core components (ui/tools/core-components.json) are exactly the libraries the program
links: the Debian packages of its direct shared-library dependencies, plus the header-only libraries
compiled into it. Tools that only tests or benchmarks use must not be listed.

Usage: core_components_test.py PROGRAM CORE_COMPONENTS_JSON
"""
import json
import os
import re
import subprocess
import sys

# Compiled into the program from headers: no shared library names them.
HEADER_ONLY = {"nlohmann-json3-dev"}
# The compiler's own runtime (and the sanitizers' in those builds) is not a listed component.
TOOLCHAIN = re.compile(r"^lib(c|m|stdc\+\+|gcc_s|asan|ubsan|tsan)\.so")


def direct_libraries(program):
    dynamic = subprocess.run(["readelf", "-d", program], check=True, capture_output=True, text=True).stdout
    needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic)
    resolved = {}
    for line in subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout.splitlines():
        match = re.match(r"\s*(\S+) => (\S+)", line)
        if match:
            resolved[match.group(1)] = match.group(2)
    return {name: resolved[name] for name in needed if not TOOLCHAIN.match(name)}


def debian_package(path):
    # Debian 12 merges /lib into /usr/lib, and dpkg knows a file under only one of the two names.
    real = os.path.realpath(path)
    for candidate in {path, real, real.replace("/usr/lib/", "/lib/", 1), real.replace("/lib/", "/usr/lib/", 1)}:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":", 1)[0]
    raise SystemExit("no Debian package owns %s" % path)


def main():
    program, listing = sys.argv[1], sys.argv[2]
    linked = {debian_package(path) for path in direct_libraries(program).values()}
    with open(listing) as f:
        listed = {entry["debianPackage"] for entry in json.load(f)}
    problems = []
    for package in sorted(listed - HEADER_ONLY - linked):
        problems.append("listed but not linked by the program: %s" % package)
    for package in sorted(linked - listed):
        problems.append("linked by the program but not listed: %s" % package)
    for line in problems:
        print(line)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
