#!/usr/bin/env bash
# Builds the Debian package from the build tree, as scripts/package does, and
# looks inside: its files, its dependencies (found by dpkg-shlibdeps) and the
# programs unpacked from it.
#
#   package_test.sh CPACK BUILD_DIR VERSION
# Exits 77 (skipped) where the package tools are missing.
set -euo pipefail
cpack="$1" build="$2" version="$3"
for tool in dpkg-deb dpkg-shlibdeps file; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "Skipped: $tool is missing (scripts/install-deps installs it)"
    exit 77
  fi
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

"$cpack" --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$work/cpack.log")"
architecture="$(dpkg --print-architecture)"
deb="$work/tallyrow_${version}_${architecture}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb"): $(ls "$work")"

echo "Files of $(basename "$deb"):"
listing="$(dpkg-deb --contents "$deb")"
echo "$listing"
id=org.tallyrow.Tallyrow
for file in usr/bin/tallyrow usr/bin/tallyrow-company \
  usr/share/tallyrow/Help.rtf usr/share/tallyrow/Eula.rtf usr/share/tallyrow/News.xml \
  usr/share/doc/tallyrow/copyright \
  usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
  usr/share/icons/hicolor/scalable/apps/$id.svg usr/share/icons/hicolor/48x48/apps/$id.png \
  usr/share/man/man1/tallyrow.1.gz usr/share/man/man1/tallyrow-company.1.gz; do
  grep -q " \./$file\$" <<<"$listing" || fail "the package lacks /$file"
done
# Installed by root for root, as apt expects; nothing outside /usr.
if grep -v ' root/root ' <<<"$listing" | grep -q .; then fail "files not owned by root/root"; fi
if grep -v ' \./usr/\?' <<<"$listing" | grep -vq ' \./$'; then fail "files outside /usr"; fi

echo "Control fields:"
dpkg-deb --field "$deb" Package Version Architecture Depends
[ "$(dpkg-deb --field "$deb" Package)" = tallyrow ] || fail "the package is not named tallyrow"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
depends="$(dpkg-deb --field "$deb" Depends)"
packages="$(sed 's/ ([^)]*)//g; s/, */\n/g' <<<"$depends")"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6printsupport6 \
  libqt6network6 libsqlite3-0 libsodium23; do
  grep -qxF "$library" <<<"$packages" || fail "Depends lacks $library: $depends"
done

# The programs unpacked from the package (stripped, under usr/) still run.
dpkg-deb --extract "$deb" "$work/root"
for program in tallyrow tallyrow-company; do
  shown="$(QT_QPA_PLATFORM=offscreen "$work/root/usr/bin/$program" --version)"
  [ "${shown##* }" = "$version" ] || fail "$program from the package says '$shown'"
done
# dpkg installs it and removes it again without leaving a file behind, here
# into a throw-away root with a database of its own (the libraries it depends
# on are not there, hence --force-depends).
system="$work/system"
mkdir -p "$system/var/lib/dpkg/info" "$system/var/lib/dpkg/updates"
touch "$system/var/lib/dpkg/status"
dpkg_root() {
  PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$system" --log="$work/dpkg.log" \
    --force-depends --force-not-root "$@" >>"$work/dpkg.out" 2>&1 || fail "dpkg $*: $(cat "$work/dpkg.out")"
}
dpkg_root --install "$deb"
[ -x "$system/usr/bin/tallyrow" ] || fail "dpkg did not install /usr/bin/tallyrow"
dpkg_root --purge tallyrow
left="$(cd "$system" && find . -mindepth 1 -path ./var -prune -o -print)"
[ -z "$left" ] || fail "left after removing the package: $left"
echo "Built and checked $(basename "$deb"): $(stat -c %s "$deb") bytes, installed and removed cleanly"
