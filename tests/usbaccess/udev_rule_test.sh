#!/usr/bin/env bash
# Runs the program's udev rules through udev itself (`udevadm test`) over a fake sysfs tree, in a
# private mount namespace: a folder of our own is mounted over /sys, /dev, /run, /etc/udev and udev's
# own rules folder there, so nothing of the machine's /dev, /run or /etc is touched or read. Beside our
# rules stand two rules in the places of libmtp's and libgphoto2's, which mark devices the way theirs
# do (libmtp's only where it would run mtp-probe: an add or bind event of a device of class 00, 02, 06,
# ef or ff without MTP_NO_PROBE). Checked, for the monitors and for another vendor's device:
#   - the probe is not reached for any supported monitor, on add and on bind, and is for the other;
#   - the four properties desktop MTP and camera services go by are gone from the monitors only;
#   - the monitors' USB and hidraw nodes are tagged uaccess, the other device's are not.
# Arguments: <folder of the built rules> <vendor id> <product id>...
# Exits 77 (skipped) where udevadm or a private mount namespace is not to be had.
set -euo pipefail

if [ "${1:-}" = "--inside" ]; then
  shift
  work=$1
  # Everything below happens in the private namespace only.
  mount --make-rprivate /
  mount --bind "$work/sys" /sys
  mount --bind "$work/dev" /dev
  mount --bind "$work/run" /run
  mount --bind "$work/etc-udev" /etc/udev
  mount --bind "$work/rules" /usr/lib/udev/rules.d
  [ -d /usr/local/lib/udev/rules.d ] && mount --bind "$work/empty" /usr/local/lib/udev/rules.d
  while read -r name action devpath; do
    # The fake tree is a plain folder, not sysfs: udev is told not to insist.
    SYSTEMD_DEVICE_VERIFY_SYSFS=0 SYSTEMD_LOG_LEVEL=info \
      udevadm test --action="$action" "/sys$devpath" >"$work/out/$name.$action" 2>"$work/out/$name.$action.log" ||
      { echo "udevadm test failed for $devpath ($action):"; cat "$work/out/$name.$action.log"; }
  done <"$work/events"
  exit 0
fi

rules_dir=$1 vendor=$2
shift 2
products=("$@")
skip() { echo "SKIP: $*"; exit 77; }
command -v udevadm >/dev/null || skip "udevadm is not installed (package udev)"
command -v unshare >/dev/null || skip "unshare is not installed (package util-linux)"
unshare --mount true 2>/dev/null || skip "a private mount namespace is not permitted here (unshare --mount)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
mkdir -p "$work"/{sys,dev,run,etc-udev/rules.d,rules,empty,out}
: >"$work/etc-udev/udev.conf"
: >"$work/events"
for f in "$rules_dir"/*-vormatik-*.rules; do cp "$f" "$work/rules/"; done
cat >"$work/rules/60-standin-libgphoto2.rules" <<'RULES'
SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ENV{ID_GPHOTO2}="1", ENV{GPHOTO2_DRIVER}="proprietary"
RULES
cat >"$work/rules/69-standin-libmtp.rules" <<'RULES'
ACTION!="add", ACTION!="bind", GOTO="standin_libmtp_end"
ENV{MAJOR}!="?*", GOTO="standin_libmtp_end"
SUBSYSTEM!="usb", GOTO="standin_libmtp_end"
ENV{MTP_NO_PROBE}!="1", ATTR{bDeviceClass}=="00|02|06|ef|ff", ENV{STANDIN_MTP_PROBE_RAN}="1", ENV{ID_MTP_DEVICE}="1", ENV{ID_MEDIA_PLAYER}="1"
LABEL="standin_libmtp_end"
RULES

sys=$work/sys
mkdir -p "$sys/bus/usb" "$sys/class/hidraw" "$sys/bus/hid"
hub=/devices/pci0000:00/0000:00:14.0/usb1
# A USB device at port n with these IDs, its interface, and a hidraw node below it.
add_device() {
  local name=$1 port=$2 vid=$3 pid=$4
  local dev=$hub/1-$port
  mkdir -p "$sys$dev"
  printf 'MAJOR=189\nMINOR=%d\nDEVNAME=bus/usb/001/%03d\nDEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=%x/%x/100\nTYPE=0/0/0\nBUSNUM=001\nDEVNUM=%03d\n' \
    "$port" "$port" "0x$vid" "0x$pid" "$port" >"$sys$dev/uevent"
  printf '%s\n' "$vid" >"$sys$dev/idVendor"
  printf '%s\n' "$pid" >"$sys$dev/idProduct"
  printf '00\n' >"$sys$dev/bDeviceClass"
  printf '001\n' >"$sys$dev/busnum"
  printf '%03d\n' "$port" >"$sys$dev/devnum"
  ln -s ../../../../bus/usb "$sys$dev/subsystem"
  local hid=$dev/1-$port:1.0/0003:${vid^^}:${pid^^}.000$port
  local raw=$hid/hidraw/hidraw$port
  mkdir -p "$sys$raw"
  printf 'MAJOR=240\nMINOR=%d\nDEVNAME=hidraw%d\n' "$port" "$port" >"$sys$raw/uevent"
  ln -s ../../../../../../../../../class/hidraw "$sys$raw/subsystem"
  ln -s ../../../../../../../bus/hid "$sys$hid/subsystem"
  printf 'HID_ID=0003:0000%s:0000%s\n' "${vid^^}" "${pid^^}" >"$sys$hid/uevent"
  printf '%s add %s\n%s bind %s\n%s-hidraw add %s\n' "$name" "$dev" "$name" "$dev" "$name" "$raw" >>"$work/events"
}
port=1
for product in "${products[@]}"; do
  add_device "monitor-$product" "$port" "$vendor" "$product"
  port=$((port + 1))
done
add_device other "$port" 18d1 4ee1

unshare --mount bash "$0" --inside "$work" >"$work/inside.log" 2>&1 || { cat "$work/inside.log"; fail "the namespace run failed"; }
grep -q . "$work/inside.log" && cat "$work/inside.log" && fail "udevadm reported a failure"

# The value of a property in one run's result; empty when it is not set.
prop() { sed -n "s/^$2=//p" "$work/out/$1" | tail -n 1; }
for product in "${products[@]}" other; do
  name=monitor-$product
  [ "$product" = other ] && name=other
  for action in add bind; do
    out=$name.$action
    [ -s "$work/out/$out" ] || { fail "no result for $out"; continue; }
    grep -q "^DEVPATH=" "$work/out/$out" || { fail "$out: udev did not process the device: $(cat "$work/out/$out.log")"; continue; }
    if [ "$name" = other ]; then
      [ "$(prop "$out" STANDIN_MTP_PROBE_RAN)" = 1 ] || fail "$out: the stand-in probe did not run for another vendor's device"
      [ "$(prop "$out" ID_GPHOTO2)" = 1 ] || fail "$out: ID_GPHOTO2 was cleared on another vendor's device"
      [ -z "$(prop "$out" MTP_NO_PROBE)" ] || fail "$out: MTP_NO_PROBE set on another vendor's device"
    else
      [ "$(prop "$out" MTP_NO_PROBE)" = 1 ] || fail "$out: MTP_NO_PROBE is not set"
      [ -z "$(prop "$out" STANDIN_MTP_PROBE_RAN)" ] || fail "$out: mtp-probe would run for the monitor"
      for p in ID_MTP_DEVICE ID_MEDIA_PLAYER ID_GPHOTO2 GPHOTO2_DRIVER; do
        [ -z "$(prop "$out" "$p")" ] || fail "$out: $p is still set ($(prop "$out" "$p"))"
      done
    fi
  done
  for out in "$name.add" "$name-hidraw.add"; do
    [ -s "$work/out/$out" ] || { fail "no result for $out"; continue; }
    tags=$(prop "$out" TAGS)
    if [ "$name" = other ]; then
      case "$tags" in *:uaccess:*) fail "$out: another vendor's node is tagged uaccess" ;; esac
    else
      case "$tags" in *:uaccess:*) ;; *) fail "$out: not tagged uaccess (TAGS=$tags)" ;; esac
    fi
  done
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
echo "the udev rules keep mtp-probe and desktop MTP services off the monitors and open their nodes to the seat"
