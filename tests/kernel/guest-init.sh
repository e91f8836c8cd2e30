#!/bin/sh
# The guest's first process (busybox): loads the modules, mounts the host's
# root read-only and the results share, runs the job in a chroot into the
# host's root, and powers off. Whatever happens, it ends in poweroff, so that
# QEMU exits and the host reads the outcome.
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev

finish() {
  sync
  poweroff -f
}
trap finish EXIT

while read -r module; do
  insmod "/modules/$module" || echo "guest: insmod $module failed"
done </modules/order

mount -t 9p -o trans=virtio,version=9p2000.L,ro,cache=loose hostroot /host || { echo "guest: no host root"; exit; }
h=/host
mount -t proc proc $h/proc
mount -t sysfs sys $h/sys
mount -t devtmpfs dev $h/dev
mkdir -p $h/dev/shm $h/dev/pts
mount -t tmpfs shm $h/dev/shm
mount -t tmpfs run $h/run
mount -t tmpfs tmp $h/tmp
mkdir -p $h/tmp/results $h/tmp/work $h/tmp/home $h/tmp/modules
cp /modules/later/* $h/tmp/modules/
mount -t 9p -o trans=virtio,version=9p2000.L results $h/tmp/results || { echo "guest: no results share"; exit; }

# The job: source=, programs=, only=, soak=, plugs=, seed=, every= (written by run-guest.sh).
. $h/tmp/results/job
if [ -n "$soak" ]; then
  set -- /usr/bin/python3 "$source/tests/kernel/soak.py" --program "$soak" --plugs "$plugs" --seed "$seed" --every "$every"
else
  set -- /usr/bin/python3 "$source/tests/kernel/guest_tests.py" --only "$only"
fi
echo "guest: up after $(cut -d' ' -f1 /proc/uptime) s"
chroot $h /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/tmp/home \
  XDG_RUNTIME_DIR=/tmp/home XDG_STATE_HOME=/tmp/home/state LANG=C.UTF-8 \
  SYSTEMD_IGNORE_CHROOT=1 PYTHONDONTWRITEBYTECODE=1 QT_QPA_PLATFORM=offscreen \
  "$@" --programs "$programs" --results /tmp/results --work /tmp/work
echo "guest: job ended with $? after $(cut -d' ' -f1 /proc/uptime) s"
