#!/usr/bin/env python3
"""Per shipped level and autopilot skill: win rate, finish rate, race time, place and how far the
best bot is from the player when the race ends, over 20 seeds.

Usage: bench/level_table.py [--seeds N] [--skills novice,casual,expert] [--levels 0,3]
                            [--jobs N] [--towline PATH] [--races-json FILE] [--write]
  --write puts the tables into docs/LEVELS.md (all levels and skills only); --races-json keeps
  every race's figures; the binary is --towline, else $TOWLINE, else the release build.
"""
import argparse
import concurrent.futures
import json
import os
import pathlib
import statistics
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TOWLINE = pathlib.Path(os.environ.get("TOWLINE", ROOT / "build" / "release" / "src" / "app" / "towline"))
BEGIN, END = "<!-- level table -->", "<!-- end of level table -->"
SKILLS = ["novice", "casual", "expert"]


def race(level, skill, seed):
    out = subprocess.run([str(TOWLINE), "sim", "--level", str(level), "--seed", str(seed), "--autopilot",
                          "--skill", skill], check=True, capture_output=True, text=True).stdout
    r = json.loads(out)
    length = r["roadLength"]

    def progress(s):
        return 1.0 if s["finished"] else s["position"]

    player = next((s for s in r["standings"] if s["kind"] == "player"), None)
    bots = [s for s in r["standings"] if s["kind"] == "bot"]
    best = max(bots, key=lambda s: (s["finished"] and -s["place"] or -1e9, progress(s)), default=None)
    mine = progress(player) if player else 0.0
    return {
        "level": level, "skill": skill, "seed": seed, "result": r["result"],
        "finished": bool(player and player["finished"]), "place": r["place"], "seconds": r["seconds"],
        "road": length, "bots": len(bots),
        # Road units the best bot is behind the player (negative: ahead of it).
        "gap": (mine - progress(best)) * length if best else None,
        "botFirst": any(s["finished"] and s["place"] == 1 for s in bots),
        "hooks": r["events"]["attaches"]["player"],
        "progress": mine, "alive": bool(player and player["alive"]),
    }


def summary(rs):
    n = len(rs)
    wins = [r for r in rs if r["result"] == "win"]
    lost = [r for r in rs if r["result"] != "win"]
    done = [r for r in rs if r["finished"]]
    win_gaps = [r["gap"] for r in wins if r["gap"] is not None]
    # A loss at the finish line leaves no distance to tell; losses on the road do.
    lost_gaps = [r["gap"] for r in lost if r["gap"] is not None and not r["finished"]]
    return {
        "win": len(wins) / n, "finish": len(done) / n,
        "time": statistics.mean(r["seconds"] for r in done) if done else None,
        "place": statistics.mean(r["place"] for r in rs),
        "lostGap": statistics.median(lost_gaps) if lost_gaps else None,
        "winGap": statistics.median(win_gaps) if win_gaps else None,
        "botFirst": sum(r["botFirst"] for r in lost) / len(lost) if lost else None,
        "hooksPerMin": statistics.mean(r["hooks"] * 60 / max(r["seconds"], 1) for r in rs),
    }


def fmt(v, pattern, none="-"):
    return none if v is None else format(v, pattern)


def table(results, levels, skill):
    lines = [f"**{skill}**", "",
             "| level | road | bots | win | finish | race time (s) | place | best bot behind a win | "
             "best bot's gap when lost | bot first when lost | hooks/min |",
             "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"]
    for i in levels:
        rs = results[(i, skill)]
        s = summary(rs)
        lines.append(f"| {i} ({LEVEL_NAMES[i]}) | {rs[0]['road']:.0f} | {max(r['bots'] for r in rs)} | "
                     f"{s['win']:.0%} | {s['finish']:.0%} | {fmt(s['time'], '.1f')} | {s['place']:.1f} | "
                     f"{fmt(s['winGap'], '.0f')} | {fmt(s['lostGap'], '+.0f')} | {fmt(s['botFirst'], '.0%')} | "
                     f"{s['hooksPerMin']:.0f} |")
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--skills", default=",".join(SKILLS))
    ap.add_argument("--levels", help="comma-separated level numbers (default: all)")
    ap.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 2))
    ap.add_argument("--races-json", type=pathlib.Path)
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--towline", type=pathlib.Path, help="the towline binary to measure")
    args = ap.parse_args()
    global TOWLINE, LEVEL_NAMES
    if args.towline:
        TOWLINE = args.towline.resolve()
    LEVEL_NAMES = [p.stem for p in sorted((ROOT / "assets" / "levels").glob("*.json"))]
    levels = [int(x) for x in args.levels.split(",")] if args.levels else list(range(len(LEVEL_NAMES)))
    skills = [s for s in args.skills.split(",") if s]
    if args.write and (levels != list(range(len(LEVEL_NAMES))) or skills != SKILLS):
        ap.error("--write needs every level and every skill")
    jobs = [(i, k, s) for i in levels for k in skills for s in range(1, args.seeds + 1)]
    results = {}
    every = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for r in pool.map(lambda j: race(*j), jobs):
            results.setdefault((r["level"], r["skill"]), []).append(r)
            every.append(r)
    if args.races_json:
        args.races_json.write_text(json.dumps(every, indent=1) + "\n")
    text = "\n\n".join(table(results, levels, k) for k in skills)
    print(text)
    if args.write:
        doc = ROOT / "docs" / "LEVELS.md"
        old = doc.read_text()
        start, end = old.index(BEGIN) + len(BEGIN), old.index(END)
        head = (f"The autopilot at each skill over seeds 1 to {args.seeds}. Race time is the mean over the "
                "races the player finished; place is the mean place. The gaps are medians, in road units, of "
                "how far the best bot is behind the player when the race ends: over the races won, and over "
                "the races lost short of the finish (negative: the bot is ahead). \"Bot first when lost\" is "
                "the share of lost races that a bot won.\n\n")
        doc.write_text(old[:start] + "\n" + head + text + "\n" + old[end:])


if __name__ == "__main__":
    sys.exit(main())
