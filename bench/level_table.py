#!/usr/bin/env python3
"""Per shipped level: the autopilot's win rate, finish rate and mean race time over 20 seeds.

Usage: bench/level_table.py [--seeds N] [--towline PATH] [--write]
  --write puts the table into docs/LEVELS.md; the binary is --towline, else $TOWLINE, else the
  release build.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOWLINE = pathlib.Path(os.environ.get("TOWLINE", ROOT / "build" / "release" / "src" / "app" / "towline"))
BEGIN, END = "<!-- level table -->", "<!-- end of level table -->"


def race(level, seed):
    out = subprocess.run([str(TOWLINE), "sim", "--level", str(level), "--seed", str(seed), "--autopilot"],
                         check=True, capture_output=True, text=True).stdout
    r = json.loads(out)
    player = next((s for s in r["standings"] if s["kind"] == "player"), {})
    return level, r["result"], bool(player.get("finished")), r["seconds"], r["roadLength"], len(r["standings"]) - 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--towline", type=pathlib.Path, help="the towline binary to measure")
    args = ap.parse_args()
    global TOWLINE
    if args.towline:
        TOWLINE = args.towline.resolve()
    levels = sorted((ROOT / "assets" / "levels").glob("*.json"))
    jobs = [(i, s) for i in range(len(levels)) for s in range(1, args.seeds + 1)]
    results = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for level, result, finished, seconds, length, bots in pool.map(lambda j: race(*j), jobs):
            results.setdefault(level, []).append((result, finished, seconds, length, bots))
    lines = ["| level | road (units) | bots | win rate | finish rate | mean race time (s) |",
             "| --- | ---: | ---: | ---: | ---: | ---: |"]
    for i, path in enumerate(levels):
        rs = results[i]
        wins = sum(r[0] == "win" for r in rs) / len(rs)
        fin = sum(r[1] for r in rs) / len(rs)
        mean = sum(r[2] for r in rs) / len(rs)
        lines.append(f"| {i} ({path.stem}) | {rs[0][3]:.0f} | {max(r[4] for r in rs)} | {wins:.0%} | {fin:.0%} | {mean:.1f} |")
    table = "\n".join(lines)
    print(table)
    if args.write:
        doc = ROOT / "docs" / "LEVELS.md"
        text = doc.read_text()
        start, end = text.index(BEGIN) + len(BEGIN), text.index(END)
        doc.write_text(text[:start] + "\n" + f"Autopilot over seeds 1 to {args.seeds}:\n\n" + table + "\n" + text[end:])


if __name__ == "__main__":
    sys.exit(main())
