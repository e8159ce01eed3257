#!/usr/bin/env bash
# Fixture USB sticks in the program's mount-table and sysfs seams (PYLONDEX_MOUNTINFO,
# PYLONDEX_SYSFS), each a folder under $FIXTURE_MEDIA. Stick N (0 to 3) is partition 1 of disk
# sda, sdb, ... below a USB controller. Source it for the functions, or run it as
#   fixture_stick.sh plug_stick|mount_stick|unmount_stick|unplug_stick|stick_folder N
# (the journeys do). A stick is plugged once; mounting it is its arrival, unmounting it its going.

stick_disks=(sda sdb sdc sdd)

stick_folder() { echo "$FIXTURE_MEDIA/STICK$1"; }

# The stick's folder and its device in sysfs: a removable disk below a USB controller.
plug_stick() {
  local n=$1
  local disk=${stick_disks[$n]}
  local bus="devices/pci0000:00/0000:00:14.0/usb1/1-$n/1-$n:1.0/host$n/target$n:0:0/$n:0:0:0/block/$disk"
  mkdir -p "$(stick_folder "$n")" "$PYLONDEX_SYSFS/$bus/${disk}1"
  echo 1 >"$PYLONDEX_SYSFS/$bus/removable"
  echo 1 >"$PYLONDEX_SYSFS/$bus/${disk}1/partition"
  ln -sfn "../../$bus/${disk}1" "$PYLONDEX_SYSFS/dev/block/8:$((16 * n + 1))"
}

# The stick's line in the mount table: the program sees it arrive.
mount_stick() {
  local n=$1
  echo "$((100 + n)) 27 8:$((16 * n + 1)) / $(stick_folder "$n") rw,relatime - vfat /dev/${stick_disks[$n]}1 rw" \
    >>"$PYLONDEX_MOUNTINFO"
}

# The stick's line out of the mount table (rewritten in place, as the kernel's table changes).
unmount_stick() {
  local rest
  rest=$(grep -v -F " $(stick_folder "$1") " "$PYLONDEX_MOUNTINFO" || true)
  if [ -n "$rest" ]; then printf '%s\n' "$rest" >"$PYLONDEX_MOUNTINFO"; else : >"$PYLONDEX_MOUNTINFO"; fi
}

# The stick's device out of sysfs: it is no longer attached, mounted or not.
unplug_stick() {
  rm -f "$PYLONDEX_SYSFS/dev/block/8:$((16 * $1 + 1))"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  case "${1:-}" in
    plug_stick | mount_stick | unmount_stick | unplug_stick | stick_folder) "$@" ;;
    *) echo "usage: $0 plug_stick|mount_stick|unmount_stick|unplug_stick|stick_folder N" >&2; exit 2 ;;
  esac
fi
