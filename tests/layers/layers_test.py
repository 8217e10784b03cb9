#!/usr/bin/env python3
"""Each folder includes only the folders below it, so a second platform or shell can be added without
reaching into the program above: base/ is the bottom; platform/ builds on base/; core/ and context/ on
platform/ and base/; host/ on all of them. Desktop and system headers (GTK, WebKit, libnotify, Win32) are
included under platform/ only. The portable part of platform/ (its interfaces, platform/*.hpp, and
platform/common, which every platform builds: the page bridge, the page protocol) includes neither a
platform's own folder nor a system's own headers, so a second shell reuses it unchanged.

Usage: layers_test.py SOURCE_DIR
"""
import os
import re
import sys

MAY_INCLUDE = {
    "base": {"base"},
    "platform": {"base", "platform"},
    "core": {"base", "platform", "core"},
    "context": {"base", "platform", "context"},
    "host": {"base", "platform", "core", "context", "host"},
}
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
SYSTEM_INCLUDE = re.compile(r"^\s*#\s*include\s+<([^>]+)>")
DESKTOP_HEADERS = re.compile(r"^(gtk/|gdk/|glib|gio/|webkit2/|libsoup/|libnotify/|libayatana|jsc/|windows\.h|"
                             r"shlobj|shellapi|winrt/|wrl|roapi|propkey|objbase|combaseapi)", re.IGNORECASE)
PLATFORM_FOLDER_INCLUDE = re.compile(r'^\s*#\s*include\s+"platform/(linux|windows)/')
POSIX_HEADERS = re.compile(r"^(unistd\.h|fcntl\.h|sys/|pthread\.h|spawn\.h|dlfcn\.h|poll\.h|signal\.h|"
                           r"sys/random\.h)")


def is_portable(relative):
    parts = relative.split(os.sep)
    return parts[0] == "platform" and (len(parts) == 2 or parts[1] == "common")


def main(source_dir):
    problems = []
    for folder, allowed in MAY_INCLUDE.items():
        for root, _, files in os.walk(os.path.join(source_dir, folder)):
            for name in files:
                if not name.endswith((".cpp", ".hpp")):
                    continue
                path = os.path.join(root, name)
                relative = os.path.relpath(path, source_dir)
                with open(path, encoding="utf-8") as source:
                    for number, line in enumerate(source, 1):
                        project = PROJECT_INCLUDE.match(line)
                        if project and project.group(1) in MAY_INCLUDE and project.group(1) not in allowed:
                            problems.append("%s:%d includes %s/" % (relative, number, project.group(1)))
                        system = SYSTEM_INCLUDE.match(line)
                        desktop = system and DESKTOP_HEADERS.match(system.group(1))
                        if desktop and (folder != "platform" or is_portable(relative)):
                            problems.append("%s:%d includes <%s>" % (relative, number, system.group(1)))
                        if is_portable(relative):
                            if system and POSIX_HEADERS.match(system.group(1)):
                                problems.append("%s:%d includes <%s>" % (relative, number, system.group(1)))
                            if PLATFORM_FOLDER_INCLUDE.match(line):
                                problems.append("%s:%d includes a platform's own folder" % (relative, number))
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
