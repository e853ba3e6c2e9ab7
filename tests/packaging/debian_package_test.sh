#!/usr/bin/env bash
# Makes the Debian package of the build tree in a temporary folder and checks its control fields and
# its contents: the package a person installs holds the same tree the install step lays out, runs no
# maintainer script but the postinst that gives the clock helper its capability, depends on the libraries the program links and on what it starts or draws
# with, and passes lintian without an error or a warning.
# Arguments: <cpack> <build tree> <version> <application id> <icon sizes>...
set -euo pipefail
cpack=$1 build=$2 version=$3 app_id=$4
shift 4
icons=()
for size in "$@"; do
  icons+=("./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

for tool in dpkg-deb dpkg-shlibdeps; do
  command -v "$tool" >/dev/null || { echo "note: $tool is not installed; no package made"; exit 0; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log" >&2; exit 1; }
shopt -s nullglob
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: expected one package, found ${#debs[@]}" >&2; exit 1; }
deb=${debs[0]}
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "vormatik_${version}_${arch}.deb" ] || fail "package file named $(basename "$deb")"

[ "$(dpkg-deb -f "$deb" Package)" = vormatik ] || fail "package name $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version $(dpkg-deb -f "$deb" Version)"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "architecture $(dpkg-deb -f "$deb" Architecture)"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no maintainer"

# Each dependency as a bare package name.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/ //g')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6dbus6 libsqlite3-0 \
              libusb-1.0-0 libudev1 libcurl4 fonts-liberation2 fonts-wqy-microhei xdg-utils libcap2-bin; do
  grep -qx -- "$needed" <<<"$depends" || fail "Depends lacks $needed: $(dpkg-deb -f "$deb" Depends)"
done

# The contents, files and links, without the folders.
contents=$(dpkg-deb -c "$deb" | grep -v '^d' | awk '{ print $6 $7 $8 }' | sort)
expected=$(printf '%s\n' \
  "./usr/bin/vormatik->../lib/vormatik/vormatik" \
  "./usr/lib/udev/rules.d/65-vormatik-monitor.rules" \
  "./usr/lib/udev/rules.d/70-vormatik-monitor.rules" \
  "./usr/lib/vormatik/libulvex.so" \
  "./usr/lib/vormatik/vormatik" \
  "./usr/lib/vormatik/vormatik-clock" \
  "./usr/share/applications/$app_id.desktop" \
  "${icons[@]}" \
  "./usr/share/metainfo/$app_id.metainfo.xml" \
  "./usr/share/man/man1/vormatik.1.gz" \
  "./usr/share/doc/vormatik/copyright" \
  "./usr/share/doc/vormatik/changelog.gz" | sort)
[ "$contents" = "$expected" ] || fail "package contents differ:
$(diff <(echo "$expected") <(echo "$contents") || true)"

# One script is run at installation, the postinst: the library lies where the linker cache never
# looks, and udev reads the rule by itself at the next plug-in, but dpkg does not carry file
# capabilities, so the clock helper gets its own there.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -v '/$' | sort | tr '\n' ' ')
[ "$control" = "./control ./md5sums ./postinst " ] || fail "the package's control part holds $control"
mkdir -p "$work/root" "$work/control"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
[ -x "$work/control/postinst" ] || fail "the postinst is not executable"
# Run as dpkg runs it for an installation below another root (DPKG_ROOT), it gives the helper
# cap_sys_rawio, and nothing else anything.
if [ "$(id -u)" -eq 0 ] && command -v setcap >/dev/null && command -v getcap >/dev/null; then
  before=$(cd "$work/root" && getcap -r . 2>/dev/null || true)
  [ -z "$before" ] || fail "the archive carries capabilities: $before"
  DPKG_ROOT="$work/root" sh "$work/control/postinst" configure >"$work/postinst.log" 2>&1 ||
    fail "the postinst failed: $(cat "$work/postinst.log")"
  [ ! -s "$work/postinst.log" ] || fail "the postinst wrote: $(cat "$work/postinst.log")"
  after=$(cd "$work/root" && getcap -r . 2>/dev/null | sed 's/ = / /')
  [ "$after" = "./usr/lib/vormatik/vormatik-clock cap_sys_rawio=ep" ] ||
    fail "after the postinst the capabilities are: $after"
  # An upgrade undone unpacks the helper again, without its capability: it gets it back.
  setcap -r "$work/root/usr/lib/vormatik/vormatik-clock"
  DPKG_ROOT="$work/root" sh "$work/control/postinst" abort-upgrade 1.1 >/dev/null 2>&1 ||
    fail "the postinst failed on abort-upgrade"
  after=$(cd "$work/root" && getcap -r . 2>/dev/null | sed 's/ = / /')
  [ "$after" = "./usr/lib/vormatik/vormatik-clock cap_sys_rawio=ep" ] ||
    fail "after the postinst's abort-upgrade the capabilities are: $after"
else
  echo "note: not root or no setcap/getcap; the postinst was not run"
fi

# Debian's limit on the lines of the long description.
long_lines=$(dpkg-deb -f "$deb" Description | awk 'NR > 1 && length($0) > 80')
[ -z "$long_lines" ] || fail "description lines longer than 80 characters: $long_lines"

# As a packager checks it: no error and no warning (informational tags are listed, not failed),
# whatever a local lintian configuration or an override would hide.
if command -v lintian >/dev/null; then
  status=0
  lintian --no-cfg --no-override --display-info --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 || status=$?
  cat "$work/lintian.log"
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings (status $status)"
  ! grep -qE '^[EW]: ' "$work/lintian.log" || fail "lintian reports errors or warnings"
else
  echo "note: lintian is not installed; the package was not checked by it"
fi

# Built with the hardening Debian builds its packages with, when the tree is built so (VX_HARDENED=1:
# the default preset; a sanitizer or Debug build is not, and says so). readelf (binutils, part of the
# toolchain) checks each property on every run; hardening-check (devscripts, not among the build's
# packages: it pulls in much of Perl and GnuPG) gives its own verdict on top when it is installed.
dpkg-deb -x "$deb" "$work/root"
elfs=("$work/root/usr/lib/vormatik/vormatik" "$work/root/usr/lib/vormatik/libulvex.so")
if [ "${VX_HARDENED:-1}" != 1 ]; then
  echo "note: this build tree is not hardened (sanitizers or Debug); the package's hardening is checked in the default preset's build"
elif command -v readelf >/dev/null && command -v objdump >/dev/null; then
  # Each tool's whole output is taken before it is searched: grep -q ending a pipe early would fail
  # the tool with SIGPIPE under pipefail.
  for elf in "${elfs[@]}"; do
    name=${elf#"$work/root"}
    segments=$(readelf -lW "$elf")
    dynamic=$(readelf -dW "$elf")
    symbols=$(readelf --dyn-syms -W "$elf")
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no RELRO segment"
    grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" || fail "$name is not bound at once (BIND_NOW)"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    grep -qE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" || fail "$name calls no fortified libc function (_FORTIFY_SOURCE)"
    # -fcf-protection opens every function with endbr64. The ELF note that would say so is dropped by
    # the linker on Debian 12, whose C start files (crt1.o, crti.o) carry none; Debian's own programs
    # lack it alike, so the first instruction of one of our functions is what is checked: the first
    # function each exports (the packaged files are stripped of other symbols).
    if [ "$(uname -m)" = x86_64 ]; then
      address= entry=
      read -r address entry < <(awk '$4 == "FUNC" && $7 != "UND" { print $2, $8; exit }' <<<"$symbols") || true
      first=
      if [[ ${address:-} =~ ^[0-9a-f]+$ ]]; then
        objdump -d --no-show-raw-insn --start-address="0x$address" --stop-address="$(printf '0x%x' $((0x$address + 8)))" \
          "$elf" >"$work/code.txt" 2>/dev/null || true
        first=$(awk '/^ *[0-9a-f]+:/ { print $2; exit }' "$work/code.txt")
      fi
      [ "$first" = endbr64 ] || fail "$name is not built with -fcf-protection ($entry begins with '$first')"
    fi
  done
  header=$(readelf -hW "${elfs[0]}")
  grep -qE 'Type:[[:space:]]+DYN' <<<"$header" || fail "the program is not position-independent"
else
  echo "note: readelf and objdump (binutils) are not installed; the hardening was not checked by them"
fi
if [ "${VX_HARDENED:-1}" = 1 ] && command -v hardening-check >/dev/null; then
  status=0
  # Control flow integrity is read from the ELF note, which no program linked on Debian 12 has (see
  # above): the instructions were checked instead.
  hardening-check --nocfprotection "${elfs[@]}" >"$work/hardening.log" 2>&1 || status=$?
  sed "s|$work/root||" "$work/hardening.log"
  [ "$status" -eq 0 ] || fail "hardening-check finds a protection missing (status $status)"
elif [ "${VX_HARDENED:-1}" = 1 ]; then
  echo "note: hardening-check (package devscripts) is not installed; the hardening was checked with readelf and objdump only"
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "package $(basename "$deb") is complete"
