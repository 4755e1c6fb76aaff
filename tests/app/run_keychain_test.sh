#!/usr/bin/env bash
# Runs the credential store's integration test against a throw-away Secret
# Service: gnome-keyring on a private session bus, unlocked with a throw-away
# password, in a temporary HOME.
set -euo pipefail
binary="$1"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config"
exec dbus-run-session -- bash -c '
  echo -n "throw-away-$$" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  TALLYROW_KEYCHAIN_TEST=1 QT_QPA_PLATFORM=offscreen "$0" --gtest_filter="KeychainIntegration.*"
' "$binary"
