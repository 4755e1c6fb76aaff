#!/usr/bin/env bash
# tallyrow --help and --version answer on a terminal with no display at all:
# no X, no Wayland, no platform named.
set -u
program="$1"
version="$2"
fail() { echo "FAILED: $*" >&2; exit 1; }
run() {
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QT_QPA_PLATFORMTHEME \
    XDG_RUNTIME_DIR=/nonexistent "$program" "$@"
}
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT

help="$(run --help 2>"$errors")" || fail "--help ended with $? ($(cat "$errors"))"
grep -q -- "--data-path" <<<"$help" || fail "--help does not list --data-path: $help"
grep -q -- "--screenshot" <<<"$help" || fail "--help does not list --screenshot: $help"
[ ! -s "$errors" ] || fail "--help wrote to stderr: $(cat "$errors")"

shown="$(run --version 2>"$errors")" || fail "--version ended with $? ($(cat "$errors"))"
[ "${shown##* }" = "$version" ] || fail "--version says '$shown', not $version"
[ ! -s "$errors" ] || fail "--version wrote to stderr: $(cat "$errors")"

# A bad option next to --help is still named, with the usage exit code.
run --help --no-such-option >/dev/null 2>"$errors"
[ $? -eq 2 ] || fail "a bad option beside --help did not end with 2"
grep -q "no-such-option" "$errors" || fail "the bad option is not named: $(cat "$errors")"
echo "help and version answered without a display"
