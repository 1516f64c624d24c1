#!/usr/bin/env bash
# Remakes the README's pictures with `towline shot` (release build).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/steps.sh
source scripts/lib/steps.sh
scripts/bootstrap play
configure_step release "$PWD/build/release"
build_step build/release "Building the game (about a minute the first time)" towline
echo "Drawing docs/menu.png, docs/race.png and docs/gameover.png" >&2
towline=build/release/src/app/towline
"$towline" shot --level 2 --at menu --size 540x960 --out docs/menu.png >/dev/null
"$towline" shot --level 3 --autopilot --at 6 --size 540x960 --out docs/race.png >/dev/null
"$towline" shot --level 6 --seed 2 --autopilot --at gameover --size 540x960 --out docs/gameover.png >/dev/null
