#!/usr/bin/env python3
"""The tests that run inside the QEMU guest, in a chroot into the host's root.

Each test drives uhid_loader (controllers made through /dev/uhid, answering as
the loader) against the real wzk6804-flash or the real Qt window
(window_probe, offscreen) through hidapi, libudev and the kernel's hidraw.
Every program stamps its lines with CLOCK_MONOTONIC, the clock of
time.monotonic() here, so that times taken in different processes compare.

Writes report.txt (one line per test and the figures), figures.json and
status (0 when every test passed) into --results.
"""
import argparse
import errno
import json
import os
import re
import signal
import statistics
import subprocess
import threading
import time
import traceback

ARGS = None
FIGURES = {}
RUNNING = []  # the programs a test started, ended after it whatever its outcome
REPORT = []

# The controller's IDs, and another device's (a receiver of some mouse).
VID, PID = "0079", "1836"
FOREIGN = "1209 0001"  # a test ID of pid.codes: no kernel driver claims it, hid-generic serves it
FOREIGN_IDS = "1209:0001"
SUCCESS = "Update and Verify OK!\\nCheckSum:0x0035C446\\nRelease:0x0223"
# A pull as the erase of a block arrives: uhid has taken the erase request
# already (it queues writes), its reply is not examined, and the first write
# that fails is the block's first data report.
PULLED_AT_ERASE = "Device Rom Update error!"

# How long the tests give a step whose figure is not what they measure.
SETTLE = 10.0

# What taking events at once means here, measured from udev's broadcast of
# the node (under emulation udev itself takes 80-260 ms after the plug, far
# longer than on real hardware): identification included, the median and the
# slowest of 20 plugs; the median of 20 pulls to both fields empty.
PLUG_MEDIAN_LIMIT = 0.100
PLUG_MAX_LIMIT = 0.200
PULL_MEDIAN_LIMIT = 0.050


class Failure(Exception):
    pass


class CannotTell(Exception):
    """The guest could not show what the test measures (its udev was slower
    than the program's own clock): reported and skipped, not failed."""


def check(condition, what):
    if not condition:
        raise Failure(what)


class Program:
    """A program of the test, its output lines kept as (time, text)."""

    def __init__(self, name, args, stamped=True, env=None):
        self.name = name
        self.stamped = stamped
        self.lines = []
        self.cond = threading.Condition()
        self.log = open(os.path.join(ARGS.work, name + ".log"), "w")
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.proc = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, env=full_env, text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        RUNNING.append(self)

    def _read(self):
        for raw in self.proc.stdout:
            raw = raw.rstrip("\n")
            now = time.monotonic()
            stamp, text = now, raw
            if self.stamped:
                m = re.match(r"^(\d+) (.*)$", raw)
                if m:
                    stamp, text = int(m.group(1)) / 1e6, m.group(2)
            self.log.write("%.6f %s\n" % (stamp, text))
            self.log.flush()
            with self.cond:
                self.lines.append((stamp, text))
                self.cond.notify_all()
        with self.cond:
            self.cond.notify_all()

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def mark(self):
        with self.cond:
            return len(self.lines)

    def wait(self, pattern, timeout=SETTLE, since=0):
        """The first line from index `since` that matches: (time, match, index)."""
        regex = re.compile(pattern)
        limit = time.monotonic() + timeout
        with self.cond:
            i = since
            while True:
                while i < len(self.lines):
                    m = regex.search(self.lines[i][1])
                    if m:
                        return self.lines[i][0], m, i
                    i += 1
                left = limit - time.monotonic()
                if left <= 0 or (self.proc.poll() is not None and i >= len(self.lines)):
                    raise Failure("%s: no line matching /%s/ within %.1f s; last: %s" % (
                        self.name, pattern, timeout, self.lines[-3:]))
                self.cond.wait(left)

    def matching(self, pattern, since=0, until=None):
        regex = re.compile(pattern)
        with self.cond:
            return [(t, text) for t, text in self.lines[since:until] if regex.search(text)]

    def end(self, timeout=SETTLE):
        try:
            self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout)
        if not self.log.closed:
            self.log.close()
        if self in RUNNING:
            RUNNING.remove(self)
        return self.proc.returncode

    def text(self):
        with self.cond:
            return "\n".join(text for _, text in self.lines)


def program(name):
    return os.path.join(ARGS.programs, name)


class Loader(Program):
    def __init__(self):
        super().__init__("uhid_loader-%d" % time.monotonic_ns(), [program("tests/kernel/uhid_loader")])
        self.wait(r"^ready")

    def create(self, name, kind="loader", ids="", since=None):
        mark = self.mark()
        self.send("create %s %s %s" % (name, kind, ids))
        return self.wait(r"^%s created" % name, since=mark)[0]

    def destroy(self, name):
        mark = self.mark()
        self.send("destroy " + name)
        return self.wait(r"^%s destroyed" % name, since=mark)[0]

    def udev(self, action, since, ids=VID + ":" + PID, timeout=SETTLE):
        """When udev broadcast the first hidraw `action` of a device with
        these IDs since line `since`."""
        return self.wait(r"^udev %s /dev/hidraw\S* \S*/0003:%s\." % (action, ids.upper()),
                         since=since, timeout=timeout)[0]

    def state(self, name):
        mark = self.mark()
        self.send("state " + name)
        return self.wait(r"^%s state (.*)" % name, since=mark)[1].group(1)

    def close(self):
        try:
            self.send("quit")
        except BrokenPipeError:
            pass
        return self.end()


class Window(Program):
    READY = r'^window device="wzk6804" version="V2\.21" update=1'
    CLEARED = r'^window device="" version="" update=0'

    def __init__(self):
        super().__init__("window_probe-%d" % time.monotonic_ns(), [program("tests/kernel/window_probe")])
        self.wait(r"^ready", timeout=60)

    def searches(self):
        found = self.matching(r"^searches \d+")
        return int(found[-1][1].split()[1]) if found else 0

    def close(self):
        try:
            self.send("quit")
        except BrokenPipeError:
            pass
        return self.end()


def flash(*options):
    return Program("wzk6804-flash-%d" % time.monotonic_ns(),
                   [program("app/wzk6804-flash"), "--log", os.path.join(ARGS.work, "update.log")] + list(options),
                   stamped=False)


def check_flashed(loader, name):
    state = loader.state(name)
    check("version=0x0223 erased_once=56 written_once=56" in state and "misuse=0" in state,
          "the controller holds: " + state)


def figure(name, seconds):
    FIGURES[name + " (ms)"] = round(seconds * 1000, 1)


def udevd(running):
    if running:
        subprocess.run(["/lib/systemd/systemd-udevd", "--daemon"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        limit = time.monotonic() + SETTLE
        while not os.path.exists("/run/udev/control"):
            check(time.monotonic() < limit, "systemd-udevd made no control socket")
            time.sleep(0.05)
    else:
        subprocess.run(["udevadm", "control", "--exit"], check=True)
        limit = time.monotonic() + SETTLE
        killed = False
        while subprocess.run(["pidof", "systemd-udevd"], stdout=subprocess.DEVNULL).returncode == 0:
            # A guest slowed by a busy host may not get round to it in time:
            # then it is ended as a service manager would end it.
            if time.monotonic() > limit and not killed:
                for pid in subprocess.run(["pidof", "systemd-udevd"], capture_output=True).stdout.split():
                    os.kill(int(pid), signal.SIGKILL)
                if os.path.exists("/run/udev/control"):
                    os.unlink("/run/udev/control")  # a killed daemon leaves it behind
                killed = True
                limit = time.monotonic() + SETTLE
            check(not killed or time.monotonic() < limit, "systemd-udevd did not exit")
            time.sleep(0.05)


# --- The command line -------------------------------------------------------

def test_flash_update():
    """A complete update of a controller that is plugged in, verified."""
    loader = Loader()
    loader.create("c")
    run = flash()
    code = run.end(60)
    out = run.text()
    check(code == 0, "exit %s: %s" % (code, out))
    check("V2.21 -> V2.23" in out and "Update and Verify OK!" in out and "0x0035C446" in out, out)
    check_flashed(loader, "c")
    check(not loader.matching(r"^error"), loader.text())
    loader.close()


def test_flash_pull_mid_update():
    """Pulled as the erase of block 30 arrives: the failing step's message, exit 1, the log's block."""
    loader = Loader()
    loader.create("c")
    loader.send("fail c 30")
    run = flash()
    code = run.end(60)
    out = run.text()
    check(code == 1, "exit %s: %s" % (code, out))
    check(PULLED_AT_ERASE in out, out)
    check("Update and Verify OK!" not in out, out)
    log = open(os.path.join(ARGS.work, "update.log")).read().splitlines()[-1]
    check('outcome="%s"' % PULLED_AT_ERASE in log and "block=30/56" in log, log)
    # The data report after the pull met a node whose device had gone (ENODEV).
    check(log.endswith(' cause="gone"'), log)
    loader.close()


def test_flash_write_eio():
    """The erase of block 30 fails with EIO on the device's side: the write
    fails with the system's code and text, in the JSON outcome and the log.
    usbhid's quirk makes hid core send output reports as SET_REPORT requests
    that the device answers (uhid otherwise takes a write before the device
    sees it); it is loaded for this test alone."""
    subprocess.run(["insmod", "/tmp/modules/usbhid.ko", "quirks=0x%s:0x%s:0x40000" % (VID, PID)], check=True)
    try:
        loader = Loader()
        loader.create("c")
        loader.send("eio c 30")
        run = flash("--json")
        code = run.end(60)
        out = run.text()
        check(code == 1, "exit %s: %s" % (code, out))
        loader.wait(r"^c failed with EIO")
        outcome = [json.loads(line) for line in out.splitlines() if line.startswith("{") and '"outcome"' in line]
        check(len(outcome) == 1, out)
        eio = "I/O error %d (%s)" % (errno.EIO, os.strerror(errno.EIO))
        check(outcome[0]["step"] == "erase" and outcome[0]["block"] == 30, out)
        check(outcome[0]["cause"] == eio, out)
        log = open(os.path.join(ARGS.work, "update.log")).read().splitlines()[-1]
        check(log.endswith(' cause="%s"' % eio), log)
        loader.close()
    finally:
        subprocess.run(["rmmod", "usbhid"], check=False)


def test_port_contract():
    """The contract every port keeps, on hidapi's port over a uhid device's hidraw node."""
    run = Program("uhid_port_contract", [program("tests/kernel/uhid_port_contract")], stamped=False)
    code = run.end(120)
    out = run.text()
    passed = re.search(r"\[  PASSED  \] (\d+) test", out)
    check(code == 0 and passed and int(passed.group(1)) > 0, out)


def test_flash_wait_plug():
    """--wait takes a controller plugged in while it searches, and updates it."""
    loader = Loader()
    run = flash("--wait=30")
    run.wait(r"waiting for a controller")
    time.sleep(0.7)
    mark = loader.mark()
    plugged = loader.create("c")
    asked, _, _ = loader.wait(r"^c request version", since=mark)
    seen = loader.udev("add", mark)
    code = run.end(60)
    check(code == 0, "exit %s: %s" % (code, run.text()))
    check_flashed(loader, "c")
    figure("flash --wait: plug -> first request", asked - plugged)
    figure("flash --wait: udev add -> first request", asked - seen)
    loader.close()


def test_flash_repeat_replug():
    """--repeat notices each removal and the next controller's arrival at once:
    four controllers, one after another."""
    loader = Loader()
    loader.create("a0")
    run = Program("wzk6804-flash-repeat", [program("app/wzk6804-flash"), "--repeat", "--log",
                                           os.path.join(ARGS.work, "update.log")], stamped=False)
    summary = r"^/dev/hidraw\S*\s+V2\.21 -> V2\.23\s+Update and Verify OK!"  # one line per controller
    run.wait(summary, timeout=60)
    samples = []
    for i in range(1, 4):
        time.sleep(0.3 + 0.23 * i)
        loader.destroy("a%d" % (i - 1))
        time.sleep(0.3)
        mark = loader.mark()
        plugged = loader.create("a%d" % i)
        asked, _, _ = loader.wait(r"^a%d request version" % i, since=mark)
        seen = loader.udev("add", mark)
        samples.append((asked - plugged, asked - seen))
        limit = time.monotonic() + 60
        while len(run.matching(summary)) < i + 1:
            check(time.monotonic() < limit, "controller %d was not updated: %s" % (i, run.text()))
            time.sleep(0.1)
    run.proc.send_signal(signal.SIGINT)
    code = run.end(30)
    check(code == 0 and "4 verified, 0 failed" in run.text(), "exit %s: %s" % (code, run.text()))
    check_flashed(loader, "a3")
    event_figures("flash --repeat, 3 replugs: plug -> first request", samples, PLUG_MEDIAN_LIMIT)
    loader.close()


# --- The window --------------------------------------------------------------

def test_window_update():
    """Found, identified, updated and verified by a click in the window."""
    loader = Loader()
    window = Window()
    loader.create("c")
    window.wait(Window.READY)
    mark = window.mark()
    window.send("click")
    _, m, _ = window.wait(r'^message "(.*)" "(.*)"', since=mark, timeout=60)
    check(m.group(1) == "OK" and m.group(2) == SUCCESS, m.group(0))
    window.wait(r'^window device="wzk6804" version="V2\.23" update=1', since=mark)
    check_flashed(loader, "c")
    window.close()
    loader.close()


def test_window_pull_mid_update():
    """Pulled as the erase of block 30 arrives: the failing step's message, then both fields empty."""
    loader = Loader()
    window = Window()
    loader.create("c")
    window.wait(Window.READY)
    loader.send("fail c 30")
    mark = window.mark()
    window.send("click")
    _, m, _ = window.wait(r'^message "(.*)" "(.*)"', since=mark, timeout=60)
    check(m.group(1) == "Error" and m.group(2) == PULLED_AT_ERASE, m.group(0))
    window.wait(Window.CLEARED, since=mark)
    check(loader.matching(r"^c request erase block=30") and not loader.matching(r"^c request erase block=31"),
          "the run did not end at block 30")
    window.close()
    loader.close()


def test_window_without_udevd():
    """With no udevd (no udev events at all) the once-a-second search finds
    the controller, in the window and with --wait."""
    udevd(False)
    try:
        loader = Loader()
        window = Window()
        time.sleep(0.5)
        plugged = loader.create("c")
        ready, _, _ = window.wait(Window.READY, timeout=SETTLE)
        check(not loader.matching(r"^udev "), "udev events with no udevd: " + loader.text())
        figure("window, no udevd: plug -> ready", ready - plugged)
        check(ready - plugged <= 2.5, "found %.0f ms after the plug" % ((ready - plugged) * 1000))
        window.close()
        loader.destroy("c")
        run = flash("--wait=30")
        run.wait(r"waiting for a controller")
        time.sleep(0.3)
        plugged = loader.create("d")
        asked, _, _ = loader.wait(r"^d request version")
        code = run.end(60)
        check(code == 0, "exit %s: %s" % (code, run.text()))
        check_flashed(loader, "d")
        figure("flash --wait, no udevd: plug -> first request", asked - plugged)
        check(asked - plugged <= 2.5, "asked %.0f ms after the plug" % ((asked - plugged) * 1000))
        loader.close()
    finally:
        udevd(True)


def event_figures(name, samples, median_limit, max_limit=None):
    """Figures of (from the plug or pull, from udev's event) pairs. Only a
    sample whose event came before the program acted says anything of the
    events: under emulation on a busy host udev can take longer than the
    once-a-second search, which then gets there first."""
    figure(name + ", from the plug or pull: median", statistics.median(s[0] for s in samples))
    figure(name + ", from the plug or pull: max", max(s[0] for s in samples))
    after_event = [s[1] for s in samples if s[1] >= 0]
    FIGURES[name + ": samples with udev's event first"] = len(after_event)
    if len(after_event) * 2 < len(samples):
        raise CannotTell("%s: udev's event came after the program had acted in %d of %d samples (udev too slow here to tell)"
                         % (name, len(samples) - len(after_event), len(samples)))
    median = statistics.median(after_event)
    figure(name + ", from udev's event: median", median)
    figure(name + ", from udev's event: max", max(after_event))
    check(median <= median_limit, "%s: median %.0f ms after udev's event" % (name, median * 1000))
    if max_limit is not None:
        check(max(after_event) <= max_limit, "%s: %.0f ms after udev's event" % (name, max(after_event) * 1000))


def test_window_plug_and_pull_latency():
    """20 plugs and pulls: each plug taken at once while searching, each pull
    cleared at once while holding; figures from the plug and from udev's event."""
    loader = Loader()
    window = Window()
    window.wait(Window.CLEARED)
    plugs, pulls = [], []
    for i in range(20):
        # Spread over the phases of the program's 1 s and 200 ms waits.
        time.sleep(0.3 + (i * 0.137) % 0.5)
        mark_l, mark_w = loader.mark(), window.mark()
        plugged = loader.create("c%d" % i)
        ready, _, _ = window.wait(Window.READY, since=mark_w)
        added = loader.udev("add", mark_l)
        plugs.append((ready - plugged, ready - added))
        time.sleep(0.3 + (i * 0.071) % 0.3)
        mark_l, mark_w = loader.mark(), window.mark()
        pulled = loader.destroy("c%d" % i)
        cleared, _, _ = window.wait(Window.CLEARED, since=mark_w)
        removed = loader.udev("remove", mark_l)
        pulls.append((cleared - pulled, cleared - removed))
    window.close()
    loader.close()
    try:
        event_figures("window, 20 plugs: plug -> ready", plugs, PLUG_MEDIAN_LIMIT, PLUG_MAX_LIMIT)
    finally:
        event_figures("window, 20 pulls: pull -> cleared", pulls, PULL_MEDIAN_LIMIT)


def wait_broadcasts(loader, action, ids, count, since, timeout=60):
    """Until udev has broadcast `count` hidraw `action`s of devices with these IDs."""
    pattern = r"^udev %s /dev/hidraw\S* \S*/0003:%s\." % (action, ids)
    limit = time.monotonic() + timeout
    while len(loader.matching(pattern, since=since)) < count:
        check(time.monotonic() < limit, "udev broadcast %d of %d %ss" % (
            len(loader.matching(pattern, since=since)), count, action))
        time.sleep(0.05)


def test_window_foreign_events():
    """Events of other devices start nothing costly: none of them is opened,
    and a controller held is not identified again."""
    loader = Loader()
    window = Window()
    window.wait(Window.CLEARED)
    mark = loader.mark()
    for i in range(3):  # while searching
        loader.create("f%d" % i, "foreign", FOREIGN)
        time.sleep(0.2)
        loader.destroy("f%d" % i)
        time.sleep(0.2)
    wait_broadcasts(loader, "add", FOREIGN_IDS, 3, mark)
    wait_broadcasts(loader, "remove", FOREIGN_IDS, 3, mark)
    loader.create("c")
    window.wait(Window.READY)
    # Identification ends with the whole-area checksum request; uhid takes a
    # write before the device side reads it, so on a busy host the window can
    # show the version before this log has the request.
    loader.wait(r"^c request checksum count=56")
    identified = len(loader.matching(r"^c request (version|checksum)"))
    mark = loader.mark()
    for i in range(3, 6):  # while holding
        loader.create("f%d" % i, "foreign", FOREIGN)
        time.sleep(0.2)
        loader.destroy("f%d" % i)
        time.sleep(0.2)
    wait_broadcasts(loader, "add", FOREIGN_IDS, 3, mark)
    wait_broadcasts(loader, "remove", FOREIGN_IDS, 3, mark)
    time.sleep(0.3)
    check(not loader.matching(r"^f\d+ open"), "a foreign device was opened: " + loader.text())
    check(len(loader.matching(r"^c request (version|checksum)")) == identified,
          "the controller was identified again: " + str(loader.matching(r"^c request", since=mark)))
    window.close()
    loader.close()


def test_window_burst():
    """Ten plugs in a burst while searching (nine other devices, then the
    controller) cost one pass, not one per event: the controller taken and
    identified once, no other device opened, and no more searches than the
    clock's own and one for the burst."""
    loader = Loader()
    window = Window()
    window.wait(Window.CLEARED)
    time.sleep(0.4)
    mark_l, mark_w = loader.mark(), window.mark()
    start = time.monotonic()
    before = window.searches()
    loader.send("burst 9 f foreign " + FOREIGN)
    plugged = loader.create("c")
    ready, _, _ = window.wait(Window.READY, since=mark_w)
    limit = time.monotonic() + 30
    while len(loader.matching(r"^udev add", since=mark_l)) < 10:
        check(time.monotonic() < limit, "udev broadcast %d of the 10 plugs"
              % len(loader.matching(r"^udev add", since=mark_l)))
        time.sleep(0.05)
    last = loader.matching(r"^udev add", since=mark_l)[-1][0]
    time.sleep(max(0.0, last + 0.3 - time.monotonic()))
    passes = window.searches() - before
    span = time.monotonic() - start
    clock_passes = int(span) + 1
    figure("window, burst of 10 plugs: plug of the last -> ready", ready - plugged)
    FIGURES["window, burst of 10 plugs: searches from the burst to 300 ms after its last event"] = passes
    FIGURES["window, burst of 10 plugs: that span (s)"] = round(span, 2)
    check(not loader.matching(r"^f\d+ open"), "a foreign device was opened")
    check(len(loader.matching(r"^c request version")) == 1, "identified more than once")
    check(passes <= clock_passes + 1, "%d searches in %.1f s for a burst of 10 events" % (passes, span))
    window.close()
    loader.close()


TESTS = [
    test_flash_update,
    test_flash_pull_mid_update,
    test_flash_write_eio,
    test_port_contract,
    test_window_update,
    test_window_pull_mid_update,
    test_window_without_udevd,
    test_flash_wait_plug,
    test_flash_repeat_replug,
    test_window_plug_and_pull_latency,
    test_window_foreign_events,
    test_window_burst,
]


def write_results(results, work, report, figures, failed):
    """What run-guest.sh reads back from the results share: the report it
    prints, the figures, the programs' logs kept in `work`, and last the
    outcome (its exit status; no status file means the guest never got here).
    Written once the run is over, so that no 9p traffic falls in a timed step."""
    with open(os.path.join(results, "report.txt"), "w") as f:
        f.write("\n".join(report) + "\n")
    with open(os.path.join(results, "figures.json"), "w") as f:
        json.dump(figures, f, indent=1)
    subprocess.run(["sh", "-c", "cp %s/*.log %s/ 2>/dev/null" % (work, results)])
    with open(os.path.join(results, "status"), "w") as f:
        f.write("%d\n" % (1 if failed else 0))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--programs", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--only", default="")
    ARGS = parser.parse_args()
    os.makedirs(ARGS.work, exist_ok=True)
    os.makedirs(os.environ.get("XDG_STATE_HOME", "/tmp"), exist_ok=True)
    only = [n for n in ARGS.only.split(",") if n]
    failed = 0
    start = time.monotonic()
    try:
        udevd(True)
    except Exception as e:  # the tests that need udev say so themselves
        REPORT.append("note: systemd-udevd did not start: %s" % e)
    for test in TESTS:
        name = test.__name__[len("test_"):]
        if only and name not in only:
            continue
        t0 = time.monotonic()
        try:
            test()
            REPORT.append("PASS %-32s %5.1f s" % (name, time.monotonic() - t0))
        except CannotTell as e:
            REPORT.append("SKIP %-32s %5.1f s  %s" % (name, time.monotonic() - t0, e))
        except Exception as e:
            failed += 1
            detail = str(e) if isinstance(e, Failure) else traceback.format_exc()
            REPORT.append("FAIL %-32s %5.1f s  %s" % (name, time.monotonic() - t0, detail))
        print(REPORT[-1], flush=True)
        for left in list(RUNNING):  # a failed test's devices must not meet the next test
            left.proc.kill()
            left.end()
    REPORT.append("guest tests: %d failed, %.1f s" % (failed, time.monotonic() - start))
    for name, value in FIGURES.items():
        REPORT.append("  %-62s %8.1f" % (name, value))
    write_results(ARGS.results, ARGS.work, REPORT, FIGURES, failed)


if __name__ == "__main__":
    main()
