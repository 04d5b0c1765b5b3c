#!/usr/bin/python3
"""The host side of the virtual machine's tap test.

  tap_host.py PTY1 PTY2 CONSOLE MONITOR

PTY1 and PTY2 are the far ends of the guest's ttyS1 and ttyS2 (QEMU's
chardevs serial1 and serial2). On the guest's "@@FEED COUNT MS" it puts COUNT
bytes on the two in turn, MS milliseconds apart ("@" + i: the first on ttyS1),
then a break on ttyS2 through the monitor socket MONITOR, then "Z" on ttyS1,
each MS apart. Ends when the console shows the guest's end ("@@DONE").
"""
import os
import sys
import time

import serial

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "guest"))
from guest_host import Monitor, log, requests  # noqa: E402


def main():
    pty1, pty2, console, monitor_path = sys.argv[1:5]
    # Reading all the time, so that QEMU, which writes to the pty with the
    # whole machine waiting, is never held (the tap sends nothing anyway).
    wires = [serial.Serial(p, baudrate=115200, timeout=0) for p in (pty1, pty2)]
    monitor = Monitor(monitor_path)
    log("ready")
    for line in requests(console):
        if "@@FEED" not in line:
            continue
        count, spacing_ms = (int(w) for w in line.split("@@FEED")[1].split())
        pause = spacing_ms / 1000
        for i in range(count):
            wires[i % 2].write(bytes([0x40 + i]))
            time.sleep(pause)
        log("fed", count, "bytes; break:",
            monitor.command("chardev-send-break serial2").strip()[-80:])
        time.sleep(pause)
        wires[0].write(b"Z")
    log("end")


if __name__ == "__main__":
    main()
