#!/usr/bin/env python3
"""Puts the page together in the site folder, next to the game's towline.js/.wasm/.data: the
shell, the manifest and a service worker that lists every file under a version named after their
contents. Anything else in the folder is removed: the folder is exactly what a server needs.
Usage: build_site.py WEB_DIR SITE_DIR"""
import hashlib
import json
import shutil
import sys
from pathlib import Path

GAME = ["towline.js", "towline.wasm", "towline.data"]
STATIC = ["index.html", "manifest.webmanifest"]
ICONS = ["icon-192.png", "icon-512.png"]


def main():
    web, site = Path(sys.argv[1]), Path(sys.argv[2])
    for name in STATIC:
        shutil.copyfile(web / name, site / name)
    files = STATIC + ICONS + GAME
    missing = [n for n in files if not (site / n).is_file()]
    if missing:
        sys.exit(f"build_site.py: {site}: missing {', '.join(missing)}")
    digest = hashlib.sha256()
    for name in sorted(files):
        digest.update(name.encode() + b"\0" + (site / name).read_bytes())
    worker = (web / "sw.js").read_text()
    worker = worker.replace("@VERSION@", digest.hexdigest()[:16])
    worker = worker.replace("@FILES@", json.dumps(["./"] + files))
    (site / "sw.js").write_text(worker)
    keep = set(files) | {"sw.js"}
    for entry in site.iterdir():
        if entry.name not in keep:
            shutil.rmtree(entry) if entry.is_dir() else entry.unlink()


if __name__ == "__main__":
    main()
