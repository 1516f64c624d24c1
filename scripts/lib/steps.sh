# Sourced by the scripts that build: one line on stderr for each step that takes a while, the
# step's own output only when it fails.
#   step "what is happening" COMMAND...     runs COMMAND quietly; on failure prints what it said
#                                           and exits with its status
#   build_step DIR "what" [TARGET...]       builds with ninja in DIR, saying so only when there is
#                                           something to build

towline_repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

step() {
  local what="$1"
  shift
  [ -n "$what" ] && echo "$what" >&2
  local log rc=0
  log="$(mktemp "${TMPDIR:-/tmp}/towline-step.XXXXXX")"
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "That failed (exit $rc): $*" >&2
    # Ninja's progress lines say nothing the errors do not.
    grep -v -E '^\[[0-9]+/[0-9]+\] ' "$log" >&2 || true
    rm -f "$log"
    exit "$rc"
  fi
  rm -f "$log"
}

# Configures PRESET into DIR the first time (ninja reconfigures by itself after that).
configure_step() {
  local preset="$1" dir="$2"
  shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    step "Configuring the $preset build in ${dir#"$towline_repo"/}" \
      cmake -S "$towline_repo" --preset "$preset" "$@"
  fi
}

build_step() {
  local dir="$1" what="$2"
  shift 2
  if ninja -C "$dir" -n "$@" 2>/dev/null | grep -q '^ninja: no work to do'; then
    return 0
  fi
  step "$what" cmake --build "$dir" -- "$@"
}
