#!/usr/bin/env python3
"""Renders the application icon, ui/public/brand/app-icon.svg (which the window shows as it is), into the
PNG and ICO pictures the program embeds for the tray, the toasts and the shortcut, and writes them as C++
arrays to host/icons_data.cpp. So every icon is the same picture: run this again after changing the SVG.

Needs rsvg-convert (Debian librsvg2-bin). Run from the repository root: python3 host/generate_icons.py
"""
import struct
import subprocess
from pathlib import Path

SOURCE = Path("ui/public/brand/app-icon.svg")
ICO_SIZES = [16, 24, 32, 48, 64, 256]


def png(size):
    return subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), "--format", "png",
                           str(SOURCE)], check=True, capture_output=True).stdout


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, image in zip(sizes, images):
        edge = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def as_cpp(name, data):
    lines = []
    for i in range(0, len(data), 20):
        lines.append("    " + ", ".join(str(b) for b in data[i:i + 20]) + ",")
    return (f"const unsigned char {name}[] = {{\n" + "\n".join(lines) + "\n};\n"
            f"const std::size_t {name}_size = {len(data)};\n")


def main():
    files = {
        "notification_icon_png_bytes": png(128),
        "notification_icon_ico_bytes": ico(ICO_SIZES),
        "tray_icon_png_bytes": png(32),
    }
    text = (f"// Generated from {SOURCE} by host/generate_icons.py; do not edit.\n#include <cstddef>\n\n"
            "namespace vantora {\n\n"
            + "\n".join("extern const unsigned char {0}[];\nextern const std::size_t {0}_size;\n".format(n)
                        for n in files)
            + "\n" + "\n".join(as_cpp(n, d) for n, d in files.items()) + "\n}  // namespace vantora\n")
    Path("host/icons_data.cpp").write_text(text)


if __name__ == "__main__":
    main()
