#!/usr/bin/env python3
"""The long run inside the QEMU guest: one program (the window, offscreen, or
wzk6804-flash --repeat) through many plugs and pulls of controllers made
through /dev/uhid, with systemd-udevd running, an update every few plugs and
faults among them, all drawn from one seed so that a failure can be replayed.

Writes go to the controllers as SET_REPORT requests (the usbhid quirk it
loads first), which uhid_loader answers: so a write can fail with EIO as the
kernel reports it, at any of an update's 1,066 writes.

Each plug is checked: the program identified it; an update ended verified, or
with its step's message and recovery line, as the fault it met calls for; a
verified one left every block written once and the carried version in the
controller (no false success); the controller saw nothing its loader's rules
refuse. The program's resident memory, open descriptors and threads are read
after every pull, once it is searching again, and at the end must be what
they were after the first plug.

Writes report.txt, figures.json, status and the logs into --results.
"""
import argparse
import os
import random
import re
import statistics
import subprocess
import sys
import time
import traceback

import guest_tests as g
from guest_tests import Failure, Loader, Program, Window, check

BLOCKS = 56
CHUNKS = 16
CLEAN_RECOVERY = ""
NOTHING_WRITTEN = "Nothing was written: the controller's firmware is as it was."
UNREPORTED = "The controller did not report its new version, but every block was written and verified."
UNASKED = ("Every block was written and verified, but the controller could not be asked for its new version: "
           "plug it in again to see it.")
REFUSED = "Device version is higher than File version\\nCan't be Updated!"
# The window's message, line breaks as \n; the release is the version the run last read.
SUCCESS = r"Update and Verify OK!\\nCheckSum:0x0035C446\\nRelease:0x0223"
SUCCESS_UNREPORTED = r"Update and Verify OK!\\nCheckSum:0x0035C446\\nRelease:0x0221"
STEP_MESSAGES = {
    "version": "Device version Read Error!",
    "erase": "Device Rom Erase error!",
    "data": "Device Rom Update error!",
    "write": "Device Rom Write error!",
    "checksum": "Device Checksum Read error!",
    "final": "Firmware version error!",
}

# Descriptors and threads at the end must be what they were after the first
# plug. Resident memory is allowed two things: the window's first runs of each
# kind fill Qt's caches (the first message box of each kind and its text's
# glyphs), which takes its memory up by about a MiB over the first plugs and
# then no further, so the end may exceed the first plug by RSS_WARMUP_KB; and
# over the run's second half, where a leak would grow with the plugs, it may
# exceed the first half's largest by no more than the allocator's noise.
RSS_WARMUP_KB = 2048
RSS_NOISE_KB = 256
# How long the program is given to be searching again after a pull before
# its figures are read.
QUIET = 0.15


def incomplete(blocks):
    return ("The controller's firmware is now incomplete: the update ended after %d of the 56 blocks. "
            "A complete update finishes it: keep the controller plugged in (or plug it in again) and "
            "update again." % blocks)


class Plug:
    """One plug of the plan: what comes, what is done, what must follow."""

    def __init__(self, index, rng, every):
        self.index = index
        self.name = "p%d" % index
        self.update = index % every == 0
        self.hold = rng.uniform(0.05, 1.2)  # held before the click, and after the run or identification
        self.fault = None  # (kind, request, number, chunk): the request's number is a block, or "first"/"final"
        if self.update and index > 0:  # the first plug's update is clean: the figures' start
            # The step first, then the block and chunk: each step's message
            # comes up in a long run, not only the data reports' that are most
            # of the writes.
            kind = rng.choice(["none", "none", "eio", "pull", "mute"])
            block, chunk = rng.randrange(BLOCKS), rng.randrange(CHUNKS)
            if kind in ("eio", "pull"):
                step = rng.choice(["first", "erase", "data", "write", "checksum", "final"])
                self.fault = {"first": (kind, "version", "first", -1), "final": (kind, "version", "final", -1),
                              "data": (kind, "data", block, chunk)}.get(step, (kind, step, block, -1))
            elif kind == "mute":  # one of the requests the loader answers
                step = rng.choice(["first", "erase", "write", "checksum", "final"])
                self.fault = ("mute", "version", step, -1) if step in ("first", "final") else ("mute", step, block, -1)
        self.expect()

    def expect(self):
        """message (a pattern), recovery, erased and written blocks, allowed loader misuse, pulled."""
        self.misuse = None
        self.pulled = False
        if not self.update:
            return
        if self.fault is None:
            self.message, self.recovery, self.blocks = SUCCESS, CLEAN_RECOVERY, (BLOCKS, BLOCKS)
            return
        kind, request, number, chunk = self.fault
        if kind == "mute":
            if request == "checksum":  # an unread checksum verifies nothing
                self.message, self.recovery, self.blocks = "Checksum error!", incomplete(number), (number + 1, number + 1)
            else:  # an erase's, a write's or a version's reply is not examined
                self.message = SUCCESS_UNREPORTED if number == "final" else SUCCESS
                self.blocks = (BLOCKS, BLOCKS)
                self.recovery = UNREPORTED if number == "final" else CLEAN_RECOVERY
            return
        self.pulled = kind == "pull"
        step = "final" if number == "final" else request
        self.message = re.escape(STEP_MESSAGES[step])
        if request == "version":
            self.blocks = (0, 0) if number == "first" else (BLOCKS, BLOCKS)
            self.recovery = NOTHING_WRITTEN if number == "first" else UNASKED
        elif request == "erase":
            self.blocks = (number, number)
            self.recovery = NOTHING_WRITTEN if number == 0 else incomplete(number)
        else:
            erased = number + 1
            self.blocks = (erased, number + 1 if request == "checksum" else number)
            self.recovery = incomplete(number)
        if kind == "eio" and request == "data":
            # The controller stays plugged in with its block's data cut short:
            # the keep-alive that follows is taken where data was due.
            self.misuse = "a command arrived after %d of 16 data reports" % chunk

    def loader_fault(self, version_requests):
        """The uhid_loader command that arms the fault, given how many
        version requests the controller has had before the update."""
        kind, request, number, chunk = self.fault
        if number == "first":
            number = version_requests
        elif number == "final":
            number = version_requests + 1
        return "fault %s %s %s %s %d" % (self.name, kind, request, number, chunk)

    def describe(self):
        if not self.update:
            return "no update"
        if not self.fault:
            return "update"
        kind, request, number, chunk = self.fault
        return "update, %s at %s %s%s" % (kind, request, number, "" if chunk < 0 else " chunk %d" % chunk)


def usage(pid):
    """Resident memory (KiB), open descriptors, threads of a process."""
    with open("/proc/%d/status" % pid) as f:
        rss = int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1))
    return {"rss_kb": rss, "fds": len(os.listdir("/proc/%d/fd" % pid)),
            "threads": len(os.listdir("/proc/%d/task" % pid))}


def check_state(loader, plug, verified):
    state = loader.state(plug.name)
    fields = dict(re.findall(r"(\w+)=(\S+)", state))
    erased, written = int(fields["erased_once"]), int(fields["written_once"])
    misuse = re.findall(r"\[([^\]]*)\]", state)
    if verified:  # no false success: what the program verified is in the controller
        check(fields["version"] == "0x0223" and erased == BLOCKS and written == BLOCKS,
              "%s: verified, but the controller holds %s" % (plug.name, state))
    if plug.update:
        check((erased, written) == plug.blocks, "%s: %s expected %d erased, %d written: %s"
              % (plug.name, plug.describe(), plug.blocks[0], plug.blocks[1], state))
    else:
        check(erased == 0 and written == 0, "%s: written without an update: %s" % (plug.name, state))
    allowed = {plug.misuse} if plug.misuse else set()
    check(set(misuse) <= allowed,  # once for each keep-alive before the pull
          "%s: the loader refused %s (allowed: %s)" % (plug.name, misuse, allowed))
    return misuse


def check_outcome(plug, message, recovery, caption=None, one_line=False):
    """True when the program said the update was verified."""
    def form(pattern):  # the command line's summary has the message on one line
        return pattern.replace(r"\\n", " ") if one_line else pattern
    check(re.fullmatch(form(plug.message), message) is not None,
          "%s: %s ended with %r, not /%s/" % (plug.name, plug.describe(), message, form(plug.message)))
    success = any(re.fullmatch(form(p), message) for p in (SUCCESS, SUCCESS_UNREPORTED))
    if caption is not None:
        check(caption == ("OK" if success else "Error"), "%s: caption %r" % (plug.name, caption))
    check(recovery == plug.recovery, "%s: %s: recovery line %r, not %r"
          % (plug.name, plug.describe(), recovery, plug.recovery))
    return success


class WindowRun:
    """The window, offscreen, as an owner's bench: each plug waits for the
    Device fields, an update plug clicks Update."""

    name = "window"
    NO_UPDATE = "identified, no update"

    def __init__(self, loader):
        self.loader = loader
        self.window = Window()
        self.window.wait(Window.CLEARED)
        self.pid = self.window.proc.pid
        self.base_notice = None

    def plug(self, plug):
        w, loader = self.window, self.loader
        mark, mark_l = w.mark(), loader.mark()
        loader.create(plug.name)
        w.wait(Window.READY, since=mark)  # identified
        time.sleep(plug.hold)
        verified = False
        at = mark
        if plug.update:
            if plug.fault:
                loader.send(plug.loader_fault(len(loader.matching(r"^%s request version" % plug.name, since=mark_l))))
            mark = w.mark()
            w.send("click")
            _, m, at = w.wait(r'^message "(.*)" "(.*)"', since=mark, timeout=90)
            _, n, _ = w.wait(r'^notice "(.*)"', since=at)
            notice = n.group(1)
            if self.base_notice is None:
                check(plug.fault is None, "the first update must be clean")
                self.base_notice = notice
            recovery = notice[len(self.base_notice):]
            check(notice.startswith(self.base_notice), "%s: the notice lost its first line: %r" % (plug.name, notice))
            recovery = recovery[len("\\n"):] if recovery.startswith("\\n") else recovery
            verified = check_outcome(plug, m.group(2), recovery, m.group(1))
            time.sleep(plug.hold)
        mark = w.mark()
        if not plug.pulled:
            loader.destroy(plug.name)
        w.wait(Window.CLEARED, since=at if plug.pulled else mark)
        return verified


class FlashRun:
    """wzk6804-flash --repeat, as a bench: every controller plugged in is
    updated; the plugs between updates bring controllers with newer firmware,
    which it refuses and leaves as they were."""

    name = "flash"
    NO_UPDATE = "newer firmware, refused"
    # A note in brackets follows where the new version went unreported.
    SUMMARY = r"^(/dev/hidraw\d+)  (V2\.2[14]) -> V2\.23  (.*?)  \d+\.\d s(  \(.*\))?$"

    def __init__(self, loader):
        self.loader = loader
        self.run = Program("wzk6804-flash-soak", [g.program("app/wzk6804-flash"), "--repeat", "--log",
                                                  os.path.join(g.ARGS.work, "update.log")], stamped=False)
        self.run.wait(r"^waiting for a controller")
        self.pid = self.run.proc.pid

    def plug(self, plug):
        r, loader = self.run, self.loader
        mark, mark_l = r.mark(), loader.mark()
        # The fault is armed in the same write as the plug: the loader takes
        # both lines before the kernel has made the node the program opens.
        create = "create %s loader %s" % (plug.name, "" if plug.update else "0079 1836 0224")
        loader.send(create + ("\n" + plug.loader_fault(1) if plug.fault else ""))  # identification asks once
        loader.wait(r"^%s created" % plug.name, since=mark_l)
        _, found, at = r.wait(r"^(/dev/hidraw\d+): (V2\.2[14]) -> V2\.23$", since=mark)  # identified
        check(found.group(2) == ("V2.21" if plug.update else "V2.24"), "%s: found %s" % (plug.name, found.group(0)))
        _, summary, end = r.wait(self.SUMMARY, since=at, timeout=90)
        check(summary.group(1) == found.group(1), "%s: summary of another path: %s" % (plug.name, summary.group(0)))
        between = [text for _, text in r.lines[at + 1:end]]
        prefix = "wzk6804-flash: "
        recovery_lines = [t[len(prefix):] for t in between if t.startswith(prefix) and t[len(prefix):].startswith(
            ("The controller", "Nothing was written", "Every block"))]
        recovery = recovery_lines[-1] if recovery_lines else ""
        message = summary.group(3)
        verified = False
        if plug.update:
            verified = check_outcome(plug, message, recovery, one_line=True)
        else:
            check(message == REFUSED.replace("\\n", " ") and recovery == NOTHING_WRITTEN,
                  "%s: newer firmware: %r, %r" % (plug.name, message, recovery))
        time.sleep(plug.hold)
        mark = r.mark()
        if not plug.pulled:
            loader.destroy(plug.name)
        r.wait(r"^waiting for a controller", since=mark if not plug.pulled else end)
        return verified

    def close(self):
        self.run.proc.send_signal(2)
        return self.run.end(30), self.run.text().splitlines()[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", choices=["window", "flash"], required=True)
    parser.add_argument("--plugs", type=int, required=True)
    parser.add_argument("--seed", type=int, required=True)
    parser.add_argument("--every", type=int, default=3)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--results", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    g.ARGS = args
    os.makedirs(args.work, exist_ok=True)
    os.makedirs(os.environ.get("XDG_STATE_HOME", "/tmp"), exist_ok=True)
    rng = random.Random(args.seed)
    plan = [Plug(i, rng, args.every) for i in range(args.plugs)]
    replay = "--soak %s --plugs %d --seed %d --every %d" % (args.program, args.plugs, args.seed, args.every)
    report = ["soak of %s: %d plugs, seed %d, an update every %d plugs (replay: run-guest.sh ... %s)"
              % (args.program, args.plugs, args.seed, args.every, replay)]
    print(report[0], flush=True)
    figures = {"program": args.program, "plugs planned": args.plugs, "seed": args.seed, "every": args.every}
    outcomes = {}
    samples = []
    done = 0
    failed = None
    start = time.monotonic()
    try:
        # hid core then sends the controller's writes (bus USB, which uhid's
        # devices say they are on) as SET_REPORT requests the device answers.
        subprocess.run(["insmod", "/tmp/modules/usbhid.ko", "quirks=0x%s:0x%s:0x40000" % (g.VID, g.PID)], check=True)
        g.udevd(True)
        loader = Loader()
        check("udev=yes" in loader.text(), "uhid_loader hears no udev events")
        runner = WindowRun(loader) if args.program == "window" else FlashRun(loader)
        for plug in plan:
            verified = runner.plug(plug)
            check_state(loader, plug, verified)
            key = plug.describe().split(" at ")[0] if plug.update else runner.NO_UPDATE
            if plug.update:
                key += ": verified" if verified else ": failed as it must"
            outcomes[key] = outcomes.get(key, 0) + 1
            time.sleep(QUIET)
            samples.append(usage(runner.pid))
            done += 1
            if done % 50 == 0:
                print("soak: %d plugs, %.0f s, %s" % (done, time.monotonic() - start, samples[-1]), flush=True)
        check(loader.matching(r"writes by set-report"), "the writes did not come as SET_REPORT requests")
        check(not loader.matching(r"^error"), "uhid_loader: %s" % loader.matching(r"^error"))
        first, last = samples[0], samples[-1]
        figures["after the first plug"] = first
        figures["at the end"] = last
        figures["largest"] = {k: max(s[k] for s in samples) for k in first}
        check(last["fds"] == first["fds"], "open descriptors: %d after the first plug, %d at the end" % (first["fds"], last["fds"]))
        check(last["threads"] == first["threads"], "threads: %d after the first plug, %d at the end" % (first["threads"], last["threads"]))
        check(last["rss_kb"] - first["rss_kb"] <= RSS_WARMUP_KB,
              "resident memory: %d KiB after the first plug, %d KiB at the end" % (first["rss_kb"], last["rss_kb"]))
        first_half = max(s["rss_kb"] for s in samples[:max(1, len(samples) // 2)])
        figures["largest in the first half"] = first_half
        check(last["rss_kb"] - first_half <= RSS_NOISE_KB,
              "resident memory grows with the plugs: %d KiB at most in the first half, %d KiB at the end"
              % (first_half, last["rss_kb"]))
        if args.program == "flash":
            code, line = runner.close()
            figures["flash's count"] = line
            updates = sum(1 for p in plan if p.update)
            verified_count = sum(v for k, v in outcomes.items() if k.endswith(": verified"))
            expected = "%d verified, %d failed, %d refused, 0 not the loader, 0 current" % (
                verified_count, updates - verified_count, args.plugs - updates)
            check(line == expected, "flash's count %r, not %r" % (line, expected))
            check(code == 1, "flash exit %s" % code)
            figures["updates"] = updates
        else:
            check(runner.window.close() == 0, "the window did not end cleanly")
        loader.close()
    except Exception as e:
        failed = "plug %d (%s): %s" % (done, plan[done].describe() if done < len(plan) else "-",
                                       str(e) if isinstance(e, Failure) else traceback.format_exc())
        for left in list(g.RUNNING):
            left.proc.kill()
            left.end()
    duration = time.monotonic() - start
    figures["plugs done"] = done
    figures["updates done"] = sum(v for k, v in outcomes.items() if k.startswith("update"))
    figures["faults done"] = sum(v for k, v in outcomes.items() if k.startswith("update, "))
    figures["outcomes"] = outcomes
    figures["duration (s)"] = round(duration, 1)
    figures["samples"] = samples
    report.append("%s soak of %s: %d of %d plugs, %.0f s%s" % ("FAIL" if failed else "PASS", args.program, done,
                                                               args.plugs, duration, "\n  " + failed if failed else ""))
    for name, value in figures.items():
        if name != "samples":
            report.append("  %-22s %s" % (name, value))
    if failed:
        report.append("replay: tests/kernel/run-guest.sh ... " + replay)
    print("\n".join(report[1:]), flush=True)
    g.write_results(args.results, args.work, report, figures, failed)


if __name__ == "__main__":
    main()
