#!/usr/bin/env bash
# Boots a QEMU guest on Debian's own kernel and runs the programs there
# against controllers made through /dev/uhid: the kernel's real HID core,
# hidraw and udev between the program and the controller, which this machine
# (no USB, no /dev/uhid, no KVM) cannot give otherwise.
#
#   run-guest.sh --work DIR --programs DIR --source DIR [--timeout SECONDS] [--only NAMES]
#                [--kernel DIR] [--soak window|flash --plugs N --seed N [--every N]]
#
# --work: where the kernel is kept (downloaded once with apt-get download and
# unpacked, then reused), the guest's initramfs is made and its results land.
# --programs: the build tree holding wzk6804-flash, window_probe and
# uhid_loader (a tree built with the stand-in for hardware: see
# tests/kernel/CMakeLists.txt). --only: a comma-separated list of the guest's
# test names, for working on one. --kernel: where the kernel is kept instead
# (DIR/kernel under --work by default), for runs that share one. The guest
# shares the host's root read-only and runs the host's own programs and
# libraries in a chroot; its results come back through a second, writable
# share. The exit status is the guest's.
# --soak: instead of the tests, the long run of soak.py with one program (the
# window or wzk6804-flash --repeat) through N plugs from the seed, an update
# every --every plugs (soak.py loads usbhid with the quirk that makes hid core
# send the controller's writes as SET_REPORT requests, so that one can fail).
set -euo pipefail

work="" programs="" source="" kernel_cache="" timeout=900 only="" soak="" plugs=50 seed=1 every=3
. "$(dirname "$0")/options.sh"
read_options run-guest.sh --work=work --programs=programs --source=source --timeout=timeout --only=only \
  --kernel=kernel_cache --soak=soak --plugs=plugs --seed=seed --every=every -- "$@"
[ -n "$work" ] && [ -n "$programs" ] && [ -n "$source" ] || { echo "run-guest.sh: --work, --programs and --source are needed" >&2; exit 2; }
case "$work$programs$source$kernel_cache" in
  *[!A-Za-z0-9_./+-]*) echo "run-guest.sh: the paths must be plain (letters, digits, _ . / + -): they are handed to the guest" >&2; exit 2 ;;
esac
case "$only" in
  *[!A-Za-z0-9_,-]*) echo "run-guest.sh: --only takes test names separated by commas" >&2; exit 2 ;;
esac
case "$soak" in
  ""|window|flash) ;;
  *) echo "run-guest.sh: --soak takes window or flash" >&2; exit 2 ;;
esac
for number in "$plugs" "$seed" "$every"; do
  case "$number" in
    ""|*[!0-9]*) echo "run-guest.sh: --plugs, --seed and --every take numbers" >&2; exit 2 ;;
  esac
done
# The guest mounts its own /tmp, /run, /dev, /proc and /sys over the host's.
for path in "$programs" "$source"; do
  case "$(cd "$path" && pwd)/" in
    /tmp/*|/run/*|/dev/*|/proc/*|/sys/*) echo "run-guest.sh: $path is hidden in the guest: put it elsewhere" >&2; exit 2 ;;
  esac
done
for tool in qemu-system-x86_64 apt-get dpkg-deb modinfo; do
  command -v "$tool" >/dev/null || { echo "run-guest.sh: $tool is missing (scripts/setup-debian.sh installs it)" >&2; exit 1; }
done
[ -x /bin/busybox ] && file -L /bin/busybox 2>/dev/null | grep -q 'statically linked' \
  || { echo "run-guest.sh: a static /bin/busybox is needed (busybox-static)" >&2; exit 1; }
mkdir -p "$work"
work="$(cd "$work" && pwd)"
programs="$(cd "$programs" && pwd)"
source="$(cd "$source" && pwd)"

# --- The kernel: the one linux-image-amd64 names, unpacked in the cache.
kernel_cache="${kernel_cache:-$work/kernel}"
mkdir -p "$kernel_cache"
kernel_cache="$(cd "$kernel_cache" && pwd)"
package="$(apt-cache depends linux-image-amd64 2>/dev/null | awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9]/ { print $2; exit }')"
[ -n "$package" ] || { echo "run-guest.sh: apt does not name the kernel of linux-image-amd64 (apt-get update?)" >&2; exit 1; }
release="${package#linux-image-}"
kernel_root="$kernel_cache/$release"
# done-2: the usb folders came later; an older cache is fetched again.
if [ ! -f "$kernel_root/done-2" ]; then
  echo "run-guest.sh: fetching $package (once; kept in $kernel_cache)"
  rm -rf "$kernel_cache"
  mkdir -p "$kernel_root"
  (cd "$kernel_cache" && apt-get download -q "$package" >/dev/null 2>&1) \
    || (cd "$kernel_cache" && apt-get download "$package")
  deb="$(ls "$kernel_cache"/"$package"_*.deb)"
  # Only the kernel and the module folders the guest loads from.
  dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$kernel_root" --wildcards \
    "./boot/vmlinuz-$release" "./lib/modules/$release/kernel/drivers/hid/*" \
    "./lib/modules/$release/kernel/drivers/virtio/*" "./lib/modules/$release/kernel/net/9p/*" \
    "./lib/modules/$release/kernel/fs/9p/*" "./lib/modules/$release/kernel/fs/netfs/*" \
    "./lib/modules/$release/kernel/fs/fscache/*" "./lib/modules/$release/kernel/drivers/usb/core/*" \
    "./lib/modules/$release/kernel/drivers/usb/common/*"
  rm -f "$deb"
  touch "$kernel_root/done-2"
fi
modules="$kernel_root/lib/modules/$release/kernel"

# --- The initramfs: busybox, the modules in the order their dependencies
# need (each module's own depends= field: the package ships no modules.dep),
# and the init.
initramfs="$work/initramfs"
rm -rf "$initramfs" "$work/initramfs.cpio"
mkdir -p "$initramfs"/{bin,dev,proc,sys,host,modules}
cp /bin/busybox "$initramfs/bin/busybox"
ln -s busybox "$initramfs/bin/sh"
cp "$source/tests/kernel/guest-init.sh" "$initramfs/init"
chmod 755 "$initramfs/init"
declare -A loaded=()
order=()
add_module() {
  local name="$1" file dep
  [ -n "${loaded[$name]:-}" ] && return
  file="$(find "$modules" -name "$name.ko" -o -name "${name//_/-}.ko" | head -n1)"
  [ -n "$file" ] || { echo "run-guest.sh: module $name is not in $package" >&2; exit 1; }
  loaded[$name]=1
  for dep in $(modinfo -F depends "$file" | tr ',' ' '); do add_module "$dep"; done
  cp "$file" "$initramfs/modules/"
  order+=("$(basename "$file")")
}
for m in virtio_pci 9pnet_virtio 9p uhid hid_generic usbcore; do add_module "$m"; done
printf '%s\n' "${order[@]}" >"$initramfs/modules/order"
# usbhid is loaded by the test that needs its quirks (a write that fails),
# from the guest's /tmp/modules, and removed after it.
mkdir -p "$initramfs/modules/later"
cp "$(find "$modules" -name usbhid.ko | head -n1)" "$initramfs/modules/later/"
(cd "$initramfs" && find . | /bin/busybox cpio -o -H newc --quiet >"$work/initramfs.cpio")

# --- The job the guest runs, and where it writes.
results="$work/results"
rm -rf "$results"
mkdir -p "$results"
cat >"$results/job" <<JOB
source=$source
programs=$programs
only=$only
soak=$soak
plugs=$plugs
seed=$seed
every=$every
JOB

# no_timer_check: under emulation on a busy host the kernel's check of the
# IO-APIC timer can miss its ticks and panic the boot.
echo "run-guest.sh: booting $release under QEMU (TCG)${soak:+, the soak of $soak: $plugs plugs, seed $seed, an update every $every}"
start=$(date +%s)
status=0
timeout --foreground "$timeout" qemu-system-x86_64 \
  -machine q35 -accel tcg -cpu max -m 1024 -smp 2 -nographic -no-reboot \
  -kernel "$kernel_root/boot/vmlinuz-$release" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 quiet loglevel=3 no_timer_check" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap" \
  -nic none </dev/null >"$work/console.log" 2>&1 || status=$?
echo "run-guest.sh: the guest ran $(( $(date +%s) - start )) s"
if [ -f "$results/report.txt" ]; then
  cat "$results/report.txt"
fi
if [ $status -ne 0 ]; then
  echo "run-guest.sh: QEMU ended with status $status (124: timed out); the console:" >&2
  tail -n 40 "$work/console.log" >&2
  exit 1
fi
if [ ! -f "$results/status" ]; then
  echo "run-guest.sh: the guest wrote no outcome; the console:" >&2
  tail -n 40 "$work/console.log" >&2
  exit 1
fi
exit "$(cat "$results/status")"
