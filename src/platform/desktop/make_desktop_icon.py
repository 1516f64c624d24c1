#!/usr/bin/env python3
"""The desktop's icons, drawn as the page's are (web/make_icons.py): a PNG for the menus and the
window's own icon as pixels compiled into the program.
Usage: make_desktop_icon.py OUT.png PNG_SIZE OUT.cpp WINDOW_SIZE"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "web"))
import make_icons  # noqa: E402


def pixels(size, ss=4):
    """RGB bytes, rows from the top, each pixel the mean of ss x ss samples."""
    out = bytearray()
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    c = make_icons.colour((i + (si + 0.5) / ss) / size, (j + (sj + 0.5) / ss) / size)
                    for k in range(3):
                        acc[k] += c[k]
            out += bytes(int(round(v / (ss * ss))) for v in acc)
    return bytes(out)


def main():
    png, png_size, cpp, window_size = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
    Path(png).write_bytes(make_icons.png(png_size))
    data = pixels(window_size)
    rows = [", ".join(str(b) for b in data[k:k + 24]) for k in range(0, len(data), 24)]
    Path(cpp).write_text(
        "// Made by make_desktop_icon.py when the game is built.\n"
        '#include "platform/desktop/window_icon.h"\n\n'
        "namespace desktop {\n\nnamespace {\n"
        f"const unsigned char kPixels[{len(data)}] = {{\n    " + ",\n    ".join(rows) + "};\n"
        "}  // namespace\n\n"
        f"IconPixels WindowIconPixels() {{\n  return {{{window_size}, kPixels}};\n}}\n\n"
        "}  // namespace desktop\n")


if __name__ == "__main__":
    main()
