#!/usr/bin/env bash
# Installs the built programs into a temporary prefix, moves the installation
# elsewhere, and uses it as a user and the desktop would: the programs'
# versions, a start-up that finds its documents, the menu entry, the software
# centre's description and the manual pages.
#
#   install_test.sh CMAKE BUILD_DIR VERSION
set -euo pipefail
cmake="$1" build="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }
id=org.tallyrow.Tallyrow

"$cmake" --install "$build" --prefix "$work/installed" >/dev/null
# An installation moved as a whole must keep working.
mv "$work/installed" "$work/moved"
prefix="$work/moved"

# Everything lands where the desktop's conventions put it, and nothing else.
expected=(
  bin/tallyrow bin/tallyrow-company
  share/tallyrow/Help.rtf share/tallyrow/Eula.rtf share/tallyrow/News.xml
  share/doc/tallyrow/copyright
  share/applications/$id.desktop share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$id.svg
  share/man/man1/tallyrow.1.gz share/man/man1/tallyrow-company.1.gz
)
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
  file -b "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png" |
    grep -q "^PNG image data, $size x $size," || fail "the ${size}x${size} icon is not a $size pixel PNG"
done
installed="$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
wanted="$(printf '%s\n' "${expected[@]}" | sort)"
[ "$installed" = "$wanted" ] ||
  fail "installed files differ from the expected layout:$(diff <(echo "$wanted") <(echo "$installed") | sed 's/^/ /')"

# The programs run as a user with nothing of their own yet, without a display.
export QT_QPA_PLATFORM=offscreen
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
export XDG_RUNTIME_DIR="$work/home/runtime" TALLYROW_SAGE_ROOT="$work/home/sage"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" "$TALLYROW_SAGE_ROOT"
chmod 700 "$XDG_RUNTIME_DIR"

# One version number for both programs, the software centre and the manual.
for program in tallyrow tallyrow-company; do
  shown="$("$prefix/bin/$program" --version)"
  [ "${shown##* }" = "$version" ] || fail "$program --version says '$shown', not $version"
done
newest="$(grep -o -m1 '<release version="[^"]*"' "$prefix/share/metainfo/$id.metainfo.xml")"
[ "$newest" = "<release version=\"$version\"" ] || fail "the newest release in the metainfo is not $version: $newest"

# The installed program starts and finds its documents in the data folder.
"$prefix/bin/tallyrow-company" create "$work/company" --products 5 --seed 3 >/dev/null
screenshot() {
  rm -f "$work/shot.png"
  "$prefix/bin/tallyrow" --data-path "$work/company" --screenshot "$work/shot.png" \
    >"$work/stdout" 2>"$work/stderr" || fail "tallyrow --screenshot failed: $(cat "$work/stderr")"
  file -b "$work/shot.png" | grep -q '^PNG image data' || fail "no screenshot was saved"
}
screenshot
if grep -q "is missing" "$work/stderr"; then fail "a document was not found: $(cat "$work/stderr")"; fi
# ... and says where it looked when one is missing.
mv "$prefix/share/tallyrow/Help.rtf" "$work/Help.rtf"
screenshot
grep -qF "The help file $prefix/share/tallyrow/Help.rtf is missing." "$work/stderr" ||
  fail "a missing help file is not named with the data folder: $(cat "$work/stderr")"
mv "$work/Help.rtf" "$prefix/share/tallyrow/Help.rtf"

# The menu entry and the software centre's description pass their validators
# without a remark, and point at what is installed.
desktop="$prefix/share/applications/$id.desktop"
remarks="$(desktop-file-validate "$desktop" 2>&1)" || fail "desktop-file-validate: $remarks"
[ -z "$remarks" ] || fail "desktop-file-validate: $remarks"
exec_line="$(sed -n 's/^Exec=//p' "$desktop")"
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "the menu entry starts '$exec_line', which is not installed"
grep -qx "Icon=$id" "$desktop" || fail "the menu entry's icon is not $id"
remarks="$(appstreamcli validate --no-net --no-color "$prefix/share/metainfo/$id.metainfo.xml" 2>&1)" ||
  fail "appstreamcli validate: $remarks"
grep -qF "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
  "$prefix/share/metainfo/$id.metainfo.xml" || fail "the metainfo does not launch $id.desktop"

# The manual pages render without a warning and name every command and option
# that the programs' own --help lists.
render() { LC_ALL=C MANWIDTH=200 man -l "$prefix/share/man/man1/$1.1.gz"; }
for page in tallyrow tallyrow-company; do
  warnings="$(LC_ALL=C MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man --warnings on $page.1: $warnings"
  render "$page" | grep -q "Tallyrow $version" || fail "the manual page $page(1) does not name version $version"
done
options_of() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
manual="$(render tallyrow)"
for option in $("$prefix/bin/tallyrow" --help | options_of); do
  grep -q -- "$option" <<<"$manual" || fail "tallyrow $option is in --help but not in the manual page"
done
manual="$(render tallyrow-company)"
commands="$("$prefix/bin/tallyrow-company" --help | sed -n 's/^  \([a-z][a-z]*\) .*/\1/p' | sort -u)"
[ -n "$commands" ] || fail "tallyrow-company --help lists no commands"
for option in $("$prefix/bin/tallyrow-company" --help | options_of); do
  grep -q -- "$option" <<<"$manual" || fail "tallyrow-company $option is in --help but not in the manual page"
done
# A command's section runs from its heading to the next heading.
section() { awk -v heading="   $1" '$0 == heading { on = 1; next } on && /^(   )?[A-Za-z]/ && !/^    / { exit } on' <<<"$manual"; }
for command in $commands; do
  text="$(section "$command")"
  [ -n "$text" ] || fail "the command $command has no section in the manual page"
  for option in $("$prefix/bin/tallyrow-company" "$command" --help 2>&1 | options_of); do
    [ "$option" = --help ] && continue
    grep -q -- "$option" <<<"$text" ||
      fail "tallyrow-company $command $option is in its --help but not in its section of the manual page"
  done
done
echo "Installed, moved and used: $(wc -l <<<"$installed") files, version $version," \
  "commands: $(echo $commands)"
