#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora and the protocol dictionary.

The adversary's seeds are the update tests' cases in the fuzzer's script form
(see adversary_fuzz.cpp): a clean update, and each fault at the transfer the
tests put it on. Run from anywhere; writes below fuzz/corpus/.
"""
import os
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CHECKSUMS = [int(line.split("#")[0], 16) for line in
             (HERE.parent / "resources/firmware/standin/checksums.txt").read_text().splitlines()
             if line.split("#")[0].strip()]
SOUND, FAIL, VANISH, LOST, LATE, ERROR, SHORT, CHANGED, FLIPPED, EXTRA = (
    0xFF, 0x00, 0x08, 0x10, 0x18, 0x20, 0x28, 0x30, 0x40, 0x50)


def checksum_reply(b):
    """Bytes 1-64 of the loader's answer to block b's checksum request."""
    reply = bytearray(64)
    reply[0:4] = b"\xA5\xE5\x5A\x1A"
    reply[4:8] = CHECKSUMS[b].to_bytes(4, "little")
    return bytes(reply)

# Bytes of the update's script: 0 says Shift (even: down), 1 the listing, 2 the
# opening, 3/4 the version request and its reply, then 22 per block.
def block(b):
    return 5 + 22 * b

ERASE, ERASE_REPLY, DATA, WRITE, WRITE_REPLY, CHECKSUM, CHECKSUM_REPLY = 0, 1, 2, 18, 19, 20, 21
FINAL_VERSION = block(56)


def update(faults, shift=False, monitor=b""):
    """A seed: the monitor's script, then the update's with `faults` ({byte: op bytes})."""
    script = bytearray([0 if shift else SOUND])
    for at in sorted(faults):
        script += bytes([SOUND]) * (at - len(script))
        script += bytes(faults[at])
    return bytes([len(monitor)]) + monitor + bytes(script)


ADVERSARY = {
    "clean": b"",
    "clean-shift": update({}, shift=True),
    "first-version-request-fails": update({3: [FAIL]}),
    "newer-refused": update({4: [FLIPPED, 6, 0]}),            # byte 7 (major) 0x02 -> 0x03
    "newer-with-shift": update({4: [FLIPPED, 6, 0]}, shift=True),
    "erase-0-fails": update({block(0) + ERASE: [FAIL]}),
    "first-data-fails": update({block(0) + DATA: [FAIL]}),
    "last-data-of-3-fails": update({block(3) + DATA + 15: [FAIL]}),
    "write-request-fails": update({block(0) + WRITE: [FAIL]}),
    "checksum-request-7-fails": update({block(7) + CHECKSUM: [FAIL]}),
    "checksum-reply-50-lost": update({block(50) + CHECKSUM_REPLY: [LOST]}),
    "checksum-10-differs": update({block(10) + CHECKSUM_REPLY: [FLIPPED, 4, 0]}),  # byte 5
    "checksum-20-short": update({block(20) + CHECKSUM_REPLY: [SHORT, 5]}),  # 4 bytes
    "checksum-30-error": update({block(30) + CHECKSUM_REPLY: [ERROR]}),
    "final-version-request-fails": update({FINAL_VERSION: [FAIL]}),
    "final-version-reply-late": update({FINAL_VERSION + 1: [LATE]}),
    "pulled-in-block-20": update({block(20) + DATA + 5: [VANISH]}),
    "first-version-reply-late": update({4: [LATE]}),
    "erase-reply-49-late": update({block(49) + ERASE_REPLY: [LATE]}),
    "write-reply-50-late": update({block(50) + WRITE_REPLY: [LATE]}),
    "checksum-reply-51-late": update({block(51) + CHECKSUM_REPLY: [LATE]}),
    # The write request answered with what the checksum request should get,
    # and then no checksum reply: what is in the buffer verifies nothing.
    "checksum-answer-early-then-silent-12": update({block(12) + WRITE_REPLY: [CHANGED, *checksum_reply(12)],
                                                    block(12) + CHECKSUM_REPLY + 64: [LOST]}),
    "extra-report-after-erase-5": update({block(5) + ERASE_REPLY: [EXTRA, 0xA5, 0xE5, 0x5A, 0x1A, 0, 0, 0, 0]}),
    # Identification: another marker, no reply, an unopenable interface, none at all.
    "other-firmware": update({}, monitor=bytes([SOUND, SOUND, SOUND, FLIPPED, 4, 0])),
    "silent-device": update({}, monitor=bytes([SOUND, SOUND, SOUND, LOST])),
    "unopenable": update({}, monitor=bytes([SOUND, 0x00])),
    "nothing-listed": update({}, monitor=bytes([0x00])),
    "two-listed-stranger-first": update({}, monitor=bytes([0x02, 0x18, SOUND])),
    "pulled-while-held": update({}, monitor=bytes([SOUND] * 10 + [VANISH])),
}

# Argument vectors, NUL between the arguments.
OPTIONS = {
    "none": b"",
    "force-wait": b"--force\0--wait=30",
    "short-together": b"-fq\0--log\0/tmp/x.log",
    "list-wait": b"--list\0--wait",
    "repeat-demo": b"--repeat\0--demo\0--quiet",
    "help": b"--help",
    "version": b"-V",
    "bad": b"--wait=soon",
    "list-force": b"--list\0--force",
    "double-dash": b"--\0--force",
    "all-json": b"--all\0--json\0--path\0/dev/hidraw3",
    "wait-then-seconds": b"--wait\0\x33\x30\0-fq",
}

# FuzzedDataProvider's inputs have no fixed form: a few of different shapes.
RUN_LOG = {
    "plain": bytes(range(48, 48 + 64)) * 2,
    "slashes": b"/home/owner\x01/state\x01" * 8,
    "quotes-and-breaks": b'a "quoted"\n outcome="x"\\ \r\t' * 6,
}

# The report ID, then the data: a reply as the controller sends it, a short
# one, a long one, a numbered one.
WEBHID_INPUT = {
    "checksum-reply": b"\x00\xA5\xE5\x5A\x1A\x46\xC4\x35\x00" + bytes(56),
    "short": b"\x00\xA5\xE1\x5A",
    "long": b"\x00" + bytes(range(100)),
    "numbered": b"\x03" + bytes(64),
}

DICTIONARY = [
    ("header_version", b"\xA5\xE1\x5A\x1E"),
    ("header_keep_alive", b"\xA5\xE2\x5A\x1D"),
    ("header_erase", b"\xA5\xE3\x5A\x1C"),
    ("header_write", b"\xA5\xE4\x5A\x1B"),
    ("header_checksum", b"\xA5\xE5\x5A\x1A"),
    ("reply_marker", b"\x00\x16"),
    ("version_2_23", b"\x02\x23"),
    ("block_0_address", b"\x00\x20\x00\x00"),
    ("block_55_address", b"\x00\xFC\x00\x00"),
    ("sound", b"\xFF\xFF\xFF\xFF"),
]


def write(folder, seeds):
    path = HERE / "corpus" / folder
    path.mkdir(parents=True, exist_ok=True)
    for name, data in seeds.items():
        (path / name).write_bytes(data)


def main():
    write("adversary_fuzz", ADVERSARY)
    write("options_fuzz", OPTIONS)
    write("run_log_fuzz", RUN_LOG)
    write("webhid_input_fuzz", WEBHID_INPUT)
    with open(HERE / "protocol.dict", "w") as f:
        f.write("# The controller's protocol: command headers, the loader's reply marker,\n")
        f.write("# the carried version and block addresses.\n")
        for name, value in DICTIONARY:
            f.write('%s="%s"\n' % (name, "".join("\\x%02X" % b for b in value)))


if __name__ == "__main__":
    main()
