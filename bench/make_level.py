#!/usr/bin/env python3
"""Writes a longer level made from a shipped one: its road repeated end to end, every other
copy mirrored so that the road zig-zags on instead of curling back on itself, with the same
cars per kilometre, bots and player. For benchmarks that ask how a cost grows with the road.

  bench/make_level.py [--from assets/levels/level10.json] [--times 16] --out FILE
"""
import argparse
import json
import math


def longer_road(points, times):
    deltas = [[b[i] - a[i] for i in range(3)] for a, b in zip(points, points[1:])]
    heading = lambda d: math.atan2(d[0], d[2])
    out = [list(points[0])]
    facing = heading(deltas[0])
    for copy in range(times):
        mirrored = copy % 2 == 1
        ds = [[-d[0], d[1], d[2]] if mirrored else d for d in deltas]
        turn = facing - heading(ds[0])
        c, s = math.cos(turn), math.sin(turn)
        for d in ds:
            x, y, z = out[-1]
            # The same rotation as the heading's: x = sin, z = cos.
            out.append([round(x + c * d[0] + s * d[2], 3), round(y + d[1], 3),
                        round(z - s * d[0] + c * d[2], 3)])
        facing = heading(ds[-1]) + turn
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--from", dest="source", default="assets/levels/level10.json")
    parser.add_argument("--times", type=int, default=16, help="copies of the road (1 = as it is)")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    if args.times < 1:
        parser.error("--times: at least 1")
    with open(args.source) as f:
        level = json.load(f)
    level["road"]["points"] = longer_road(level["road"]["points"], args.times)
    if "description" in level:
        level["description"] = f"{level['description']} x{args.times}"
    with open(args.out, "w") as f:
        json.dump(level, f)


if __name__ == "__main__":
    main()
