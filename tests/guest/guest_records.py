#!/usr/bin/python3
"""The records the guest tests made, checked on the host with tshark.

  guest_records.py CONSOLE DIR

Takes every file the guest printed to its console as "@@FILE NAME BASE64"
lines (tests/guest/guest_console.h) into DIR, and the moments it printed as
"@@AT RECORD WHAT SECONDS" (the guest's real-time clock, the record's); reads
each known record with tshark and prints one line per check, "ok: ..." or
"FAILED: ...". Exits with 1 when a check failed.
"""
import base64
import os
import subprocess
import sys

BREAK, STATUS, TX, RX = 0x09, 0x00, 0x01, 0x02
failures = 0


def check(ok, what):
    global failures
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    if not ok:
        failures += 1


def packets(path):
    """(seconds, event type, dsr, dcd, bytes, comment) of each packet."""
    out = subprocess.run(
        ["tshark", "-r", path, "-T", "fields", "-E", "occurrence=f",
         "-e", "frame.time_epoch", "-e", "rtacser.eventtype", "-e", "rtacser.dsr",
         "-e", "rtacser.dcd", "-e", "data.data", "-e", "frame.comment"],
        capture_output=True, text=True)
    check(out.returncode == 0, "tshark reads %s whole" % os.path.basename(path))
    found = []
    for line in out.stdout.splitlines():
        time, event, dsr, dcd, data, comment = (line.split("\t") + [""] * 6)[:6]
        found.append((float(time), int(event, 0), int(dsr or 0), int(dcd or 0),
                      bytes.fromhex(data.replace(":", "")), comment))
    return found


def received(found):
    return b"".join(p[4] for p in found if p[1] == RX)


def break_between(path, name, moments):
    found = packets(path)
    breaks = [i for i, p in enumerate(found) if p[1] == BREAK]
    check(len(breaks) == 1, "%s: the record holds one break (%d)" % (name, len(breaks)))
    if len(breaks) == 1:
        before, after = received(found[:breaks[0]]), received(found[breaks[0]:])
        check(before == b"before" and after == b"after",
              "%s: received %r before the break and %r after" % (name, before, after))


def edges(path, name, moments):
    found = packets(path)
    up = next((i for i, p in enumerate(found) if p[2] and p[3]), None)
    down = next((i for i, p in enumerate(found) if up is not None and i > up and not p[2]
                 and not p[3]), None)
    check(up is not None and down is not None and
          received(found[up:down]) == b"hello" and received(found) == b"hello",
          "%s: DSR and DCD rise, \"hello\" comes, they drop, in that order" % name)
    if up is None or down is None:
        return
    # The board's side is opened or closed on one processor while the record
    # stamps the edge from another's watcher: the delay is what a program sees.
    for what, index in (("up", up), ("down", down)):
        if what in moments:
            late = (found[index][0] - moments[what]) * 1000
            check(-1 <= late < 500, "%s: the %s edge stamped %.1f ms after the board acted"
                  " (bound 500 ms)" % (name, what, late))


def device_lost(path, name, moments):
    found = packets(path)
    lost = next((p for p in found if "perdu" in p[5]), None)
    check(lost is not None, "%s: the record says the device went" % name)
    if lost is not None and "gone" in moments:
        late = (lost[0] - moments["gone"]) * 1000
        check(abs(late) < 2000, "%s: the loss stamped %.1f ms from when the device went"
              " (bound 2000 ms)" % (name, late))


def tapped_in_turn(path, name, moments):
    """The tap's record of ttyS1 (sent: device A's wire) and ttyS2 (received)
    fed in turn by tests/tap/tap_host.py: every byte on its side and in order,
    then the break on ttyS2's side (COM3), then the last byte. Two bytes that
    reached the guest in one go (an emulated machine held up for longer than
    their spacing; stamped within 2 ms) have no order the guest could see."""
    seen = []
    for time, event, _, _, data, comment in packets(path):
        if event in (TX, RX):
            seen += [(time, event, bytes([b])) for b in data]
        elif event == BREAK:
            seen.append((time, BREAK, comment))
    fed = [(TX if i % 2 == 0 else RX, bytes([0x40 + i])) for i in range(20)]
    fed += [(BREAK, "COM3"), (TX, b"Z")]
    got = [s[1:] for s in seen]
    together = 0
    for i in range(len(got) - 1):
        if (got[i] != fed[i] and got[i:i + 2] == fed[i:i + 2][::-1]
                and abs(seen[i][0] - seen[i + 1][0]) < 0.002):
            got[i], got[i + 1] = got[i + 1], got[i]
            together += 1
    check(got == fed,
          "%s: 20 bytes in turn on their sides and in order (%d pairs came in one go), the"
          " break on COM3's, then the last byte (%r)" % (name, together, [s[1:] for s in seen]))


def main():
    console, folder = sys.argv[1:3]
    files, moments = {}, {}
    with open(console, "rb") as f:
        for raw in f.read().decode(errors="replace").splitlines():
            words = raw.strip().split()
            if len(words) == 3 and words[0] == "@@FILE":
                files.setdefault(words[1], [])
                if words[2] != "end":
                    files[words[1]].append(words[2])
            elif len(words) == 4 and words[0] == "@@AT":
                moments.setdefault(words[1], {})[words[2]] = float(words[3])
    for name, lines in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(base64.b64decode("".join(lines)))
    checks = {
        "uart-break": break_between,
        "gadget-break": break_between,
        "gadget-lines": edges,
        "gadget-reset": device_lost,
        "gadget-reset-calls": device_lost,
        "adapter-reset": device_lost,
        "tap-uarts": tapped_in_turn,
    }
    for name in files:
        record = name.removesuffix(".pcapng")
        if record in checks:
            checks[record](os.path.join(folder, name), name, moments.get(record, {}))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
