#!/usr/bin/env python3
"""Per shipped level and autopilot skill, over N seeds: win rate, race time, how often the lead
changes hands, how often a bot that the player passed gets ahead again, how close the best bot is
at a win, and the player's hooks a minute. Read from each race's timeline (`towline sim
--timeline`).

Usage: bench/level_table.py [--seeds N] [--skills novice,casual,expert] [--levels 0,3]
                            [--jobs N] [--towline PATH] [--races-json FILE] [--goals] [--write]
  --write puts the tables into docs/LEVELS.md and the summary into README.md (all levels and
  skills only); --goals says which of the field's aims hold; --races-json keeps every race's
  figures; the binary is --towline, else $TOWLINE, else the release build; the assets are
  $TOWLINE_ASSETS, else the binary's own.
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
README_BEGIN, README_END = "<!-- level summary -->", "<!-- end of level summary -->"
SKILLS = ["novice", "casual", "expert"]


def lead_changes(timeline):
    """How often the rider in first place changed between two samples."""
    leaders = []
    for entry in timeline:
        first = [i for i, r in enumerate(entry["riders"]) if r["place"] == 1]
        if first:
            leaders.append(first[0])
    return sum(1 for a, b in zip(leaders, leaders[1:]) if a != b)


# A bot counts as back ahead once it has stayed ahead for this many samples (seconds): a rider
# knocked back by a car for a moment has not been re-passed.
RE_PASS_SAMPLES = 3


def re_passes(timeline):
    """How often a bot that the player had passed got ahead of the player again and stayed there
    for RE_PASS_SAMPLES samples."""
    count = 0
    passed = {}  # bot index -> the player has passed it since it was last back ahead
    ahead = {}   # bot index -> the bot was ahead at the last sample
    run = {}     # bot index -> samples in a row it has been ahead since it was passed
    for entry in timeline:
        riders = entry["riders"]
        me = riders[0]
        if me["place"] == 0:
            continue
        for i, r in enumerate(riders[1:], 1):
            if r["place"] == 0:
                continue
            now = r["place"] < me["place"]
            if ahead.get(i) and not now:
                passed[i] = True
            run[i] = run.get(i, 0) + 1 if now and passed.get(i) else 0
            if run[i] >= RE_PASS_SAMPLES:
                count += 1
                passed[i] = False
                run[i] = 0
            ahead[i] = now
    return count


def race(level, skill, seed):
    out = subprocess.run([str(TOWLINE), "sim", "--level", str(level), "--seed", str(seed), "--autopilot",
                          "--skill", skill, "--timeline"], check=True, capture_output=True, text=True).stdout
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
        "hooks": r["events"]["attaches"]["player"],
        "leadChanges": lead_changes(r["timeline"]),
        "rePasses": re_passes(r["timeline"]),
    }


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def summary(rs):
    n = len(rs)
    wins = [r for r in rs if r["result"] == "win"]
    done = [r for r in rs if r["finished"]]
    return {
        "win": len(wins) / n, "finish": len(done) / n,
        "time": median(r["seconds"] for r in done),
        "leadChanges": median(r["leadChanges"] for r in rs),
        "rePass": sum(1 for r in rs if r["rePasses"] > 0) / n,
        "winGap": median(r["gap"] for r in wins),
        "hooksPerMin": median(r["hooks"] * 60 / max(r["seconds"], 1) for r in rs),
    }


def fmt(v, pattern, none="-"):
    return none if v is None else format(v, pattern)


def table(sums, levels, skill):
    lines = [f"**{skill}**", "",
             "| level | road | bots | win | finish | median race (s) | lead changes | re-passed | "
             "best bot behind a win | hooks/min |",
             "| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |"]
    for i in levels:
        s, head = sums[(i, skill)]
        lines.append(f"| {i + 1} ({LEVEL_NAMES[i]}) | {head['road']:.0f} | {head['bots']} | "
                     f"{s['win']:.0%} | {s['finish']:.0%} | {fmt(s['time'], '.1f')} | "
                     f"{fmt(s['leadChanges'], 'g')} | {s['rePass']:.0%} | {fmt(s['winGap'], '.0f')} | "
                     f"{fmt(s['hooksPerMin'], '.0f')} |")
    return "\n".join(lines)


def readme_summary(sums, levels):
    lines = ["| level | casual win | casual race (s) | novice win | expert win | re-passed (casual) | "
             "best bot behind a casual win |",
             "| --- | ---: | ---: | ---: | ---: | ---: | ---: |"]
    for i in levels:
        c, n, e = (sums[(i, k)][0] for k in SKILLS[1:2] + SKILLS[0:1] + SKILLS[2:3])
        lines.append(f"| {i + 1} | {c['win']:.0%} | {fmt(c['time'], '.0f')} | {n['win']:.0%} | "
                     f"{e['win']:.0%} | {c['rePass']:.0%} | {fmt(c['winGap'], '.0f')} |")
    return "\n".join(lines)


def goals(sums, levels):
    """The field's aims, one line each: what was measured and whether it holds."""
    out = []

    def say(ok, text):
        out.append(("ok   " if ok else "MISS ") + text)

    casual = [sums[(i, "casual")][0] for i in levels]
    every = [r for i in levels for r in RESULTS[(i, "casual")]]
    repass = sum(1 for r in every if r["rePasses"] > 0) / len(every)
    say(repass >= 0.4, f"a passed bot gets ahead again ({RE_PASS_SAMPLES} s) in {repass:.0%} of casual races (>= 40%)")
    lc = median(r["leadChanges"] for r in every)
    say(lc >= 2, f"median casual race has {lc:g} lead changes (>= 2)")
    gap = median(r["gap"] for r in every if r["result"] == "win")
    say(gap is not None and gap <= 50, f"best bot {fmt(gap, '.0f')} units behind a casual win, median (<= 50)")
    for i, s in zip(levels, casual):
        lo, hi = (30, 45) if i == 0 else (25, 60)
        say(s["time"] is not None and lo <= s["time"] <= hi,
            f"level {i + 1}: median casual race {fmt(s['time'], '.1f')} s ({lo}-{hi})")
    say(casual[0]["win"] >= 0.85, f"level 1 casual win {casual[0]['win']:.0%} (>= 85%)")
    say(casual[-1]["win"] <= 0.35, f"last level casual win {casual[-1]['win']:.0%} (<= 35%)")
    rises = [f"{a + 1}->{b + 1} +{(sb['win'] - sa['win']):.0%}" for a, b, sa, sb in
             zip(levels, levels[1:], casual, casual[1:]) if sb["win"] - sa["win"] > 0.05]
    say(not rises, "casual win falls level by level (steps up of at most 5 points)" +
        (": " + ", ".join(rises) if rises else ""))
    low = [f"{i + 1}: {sums[(i, 'expert')][0]['win']:.0%}" for i in levels if sums[(i, "expert")][0]["win"] < 0.8]
    say(not low, "expert wins >= 80% everywhere" + (": " + ", ".join(low) if low else ""))
    say(sums[(levels[0], "novice")][0]["win"] >= 0.6,
        f"level 1 novice win {sums[(levels[0], 'novice')][0]['win']:.0%} (>= 60%)")
    for k in ("novice", "casual"):
        most = max(sums[(i, k)][0]["hooksPerMin"] for i in levels)
        say(most <= 27, f"{k} hooks at most {most:.0f} a minute (median race of a level; about 25)")
    strongest = all(sums[(i, "expert")][0]["win"] >= max(sums[(i, k)][0]["win"] for k in ("novice", "casual"))
                    for i in levels)
    say(strongest, "the expert wins at least as often as casual and novice on every level")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seeds", type=int, default=20)
    ap.add_argument("--skills", default=",".join(SKILLS))
    ap.add_argument("--levels", help="comma-separated level numbers, 0-based (default: all)")
    # Other work shares the machine: a few races at a time.
    ap.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 2))
    ap.add_argument("--races-json", type=pathlib.Path)
    ap.add_argument("--goals", action="store_true")
    ap.add_argument("--write", action="store_true")
    ap.add_argument("--towline", type=pathlib.Path, help="the towline binary to measure")
    args = ap.parse_args()
    global TOWLINE, LEVEL_NAMES, RESULTS
    if args.towline:
        TOWLINE = args.towline.resolve()
    assets = pathlib.Path(os.environ.get("TOWLINE_ASSETS", ROOT / "assets"))
    scene = json.loads((assets / "scene.json").read_text())
    LEVEL_NAMES = next(c["levels"] for o in scene["objects"] for c in o.get("components", [])
                       if c.get("type") == "GameManager")
    levels = [int(x) for x in args.levels.split(",")] if args.levels else list(range(len(LEVEL_NAMES)))
    skills = [s for s in args.skills.split(",") if s]
    whole = levels == list(range(len(LEVEL_NAMES))) and skills == SKILLS
    if (args.write or args.goals) and not whole:
        ap.error("--write and --goals need every level and every skill")
    jobs = [(i, k, s) for i in levels for k in skills for s in range(1, args.seeds + 1)]
    RESULTS = {}
    every = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for r in pool.map(lambda j: race(*j), jobs):
            RESULTS.setdefault((r["level"], r["skill"]), []).append(r)
            every.append(r)
    if args.races_json:
        args.races_json.write_text(json.dumps(every, indent=1) + "\n")
    sums = {key: (summary(rs), rs[0]) for key, rs in RESULTS.items()}
    for key, (s, head) in sums.items():
        head["bots"] = max(r["bots"] for r in RESULTS[key])
    text = "\n\n".join(table(sums, levels, k) for k in skills)
    print(text)
    if args.goals:
        print("\n" + goals(sums, levels))
    if args.write:
        doc = ROOT / "docs" / "LEVELS.md"
        old = doc.read_text()
        start, end = old.index(BEGIN) + len(BEGIN), old.index(END)
        head = (f"The autopilot at each skill over seeds 1 to {args.seeds}, from each race's timeline "
                "(`towline sim --timeline`, one sample a second). The median race is over the races the "
                "player finished. Lead changes: how often first place changed hands, median over the "
                "races. Re-passed: the share of races in which a bot that the player had passed got "
                f"ahead of it again and stayed ahead for {RE_PASS_SAMPLES} s. Best bot behind a win: the median over the races won of how far, in "
                "road units, the best bot was behind the player at the end. Hooks/min: the player's "
                "hooks a minute, median over the races.\n\n")
        doc.write_text(old[:start] + "\n" + head + text + "\n" + old[end:])
        readme = ROOT / "README.md"
        old = readme.read_text()
        start, end = old.index(README_BEGIN) + len(README_BEGIN), old.index(README_END)
        readme.write_text(old[:start] + "\n" + readme_summary(sums, levels) + "\n" + old[end:])


if __name__ == "__main__":
    sys.exit(main())
