#!/usr/bin/env bash
# Remakes the README's pictures with `towline shot` (release build).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/lib/steps.sh
source scripts/lib/steps.sh
scripts/bootstrap play
configure_step release "$PWD/build/release"
build_step build/release "Building the game (about a minute the first time)" towline
echo "Drawing the README's pictures in docs/ at 390x844 and 1080x1920" >&2
towline=build/release/src/app/towline
# name, then the shot's race and moment
pictures=(
  "menu|--level 2 --at menu"
  "towed|--level 1 --seed 1 --autopilot --at 4"
  "gap|--level 5 --seed 1 --autopilot --skill casual --at 24"
  "fall|--level 0 --seed 56 --autopilot --skill novice --at 22.9"
  "win|--level 1 --seed 1 --autopilot --skill novice --at gameover"
  "lose|--level 2 --seed 1 --autopilot --skill novice --at gameover"
)
for picture in "${pictures[@]}"; do
  name=${picture%%|*}
  read -r -a args <<<"${picture#*|}"
  "$towline" shot "${args[@]}" --size 390x844 --out "docs/$name.png" >/dev/null
  "$towline" shot "${args[@]}" --size 1080x1920 --out "docs/$name-1080.png" >/dev/null
done
