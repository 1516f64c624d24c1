#!/usr/bin/env python3
"""Puts the page together in the site folder, next to the game's towline.js/.wasm/.data: the
shell (told the size of each file it downloads, for its progress bar), the manifest, a service
worker that lists every file under a version named after their contents, and beside each large
file its brotli (.br) and gzip (.gz) forms, which scripts/serve_web sends to browsers that take
them. Anything else in the folder is removed: the folder is exactly what a server needs.
Usage: build_site.py WEB_DIR SITE_DIR"""
import gzip
import hashlib
import json
import shutil
import subprocess
import sys
from pathlib import Path

GAME = ["towline.js", "towline.wasm", "towline.data"]
STATIC = ["index.html", "manifest.webmanifest"]
ICONS = ["icon-192.png", "icon-512.png"]
# Smaller files gain less from compression than the headers it costs; PNGs are compressed.
COMPRESS_FROM = 1024
ENCODINGS = (".br", ".gz")


def compress(path):
    """Writes path.br and path.gz, each only if it is smaller than the file itself."""
    data = path.read_bytes()
    try:
        br = subprocess.run(["brotli", "--best", "--stdout", str(path)], check=True,
                            capture_output=True).stdout
    except FileNotFoundError:
        sys.exit("build_site.py: the brotli command is missing (scripts/bootstrap installs it)")
    gz = gzip.compress(data, compresslevel=9, mtime=0)
    written = []
    for suffix, packed in ((".br", br), (".gz", gz)):
        if len(packed) < len(data):
            (path.parent / (path.name + suffix)).write_bytes(packed)
            written.append(path.name + suffix)
    return written


def main():
    web, site = Path(sys.argv[1]), Path(sys.argv[2])
    missing = [n for n in GAME + ICONS if not (site / n).is_file()]
    if missing:
        sys.exit(f"build_site.py: {site}: missing {', '.join(missing)}")
    sizes = {name: (site / name).stat().st_size for name in GAME}
    page = (web / "index.html").read_text().replace("@SIZES@", json.dumps(sizes))
    (site / "index.html").write_text(page)
    shutil.copyfile(web / "manifest.webmanifest", site / "manifest.webmanifest")
    files = STATIC + ICONS + GAME
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + (site / name).read_bytes())
    worker = (web / "sw.js").read_text()
    worker = worker.replace("@VERSION@", digest.hexdigest()[:16])
    worker = worker.replace("@FILES@", json.dumps(["./"] + files))
    (site / "sw.js").write_text(worker)
    keep = set(files) | {"sw.js"}
    for name in sorted(keep):
        path = site / name
        if path.suffix != ".png" and path.stat().st_size >= COMPRESS_FROM:
            keep.update(compress(path))
    for entry in site.iterdir():
        if entry.name not in keep:
            shutil.rmtree(entry) if entry.is_dir() else entry.unlink()


if __name__ == "__main__":
    main()
