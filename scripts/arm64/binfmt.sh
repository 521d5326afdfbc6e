#!/usr/bin/env bash
# Lets the kernel run aarch64 programs through qemu-user (the binfmt entry that Debian's
# qemu-user-static ships), so that a program an arm64 test starts runs as the test does. Only when
# the entry is missing; registering it needs root. Ends with status 1 and the reason when it
# cannot be done.
set -euo pipefail
dir=/proc/sys/fs/binfmt_misc
entry=/usr/lib/binfmt.d/qemu-aarch64.conf
[ -e "$dir/qemu-aarch64" ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "the kernel has no binfmt entry for aarch64 programs; run as root: $0" >&2
  exit 1
fi
[ -f "$entry" ] || { echo "$entry is missing: install qemu-user-static" >&2; exit 1; }
mountpoint -q "$dir" || mount -t binfmt_misc binfmt_misc "$dir"
# A fresh mount (a chroot, a container) can show an entry the kernel already has.
[ -e "$dir/qemu-aarch64" ] && exit 0
# systemd-binfmt's format: the registration line itself.
grep -v '^#' "$entry" | head -1 >"$dir/register"
echo "registered $(cat "$dir/qemu-aarch64" | head -1) binfmt entry for aarch64 programs"
