#!/usr/bin/python3
"""The host side of the virtual machine's USB adapter test, and the hand on
QEMU's monitor for every guest test.

  usb_host.py PTY CONSOLE MONITOR DEVICE

PTY is the far end of QEMU's emulated USB serial adapter: what comes from the
guest is echoed back, or dropped while echo is off. CONSOLE is the guest's
console file, followed for the guest test's requests, one a line:

  @@ECHO ON, @@ECHO OFF   echo or drop what comes
  @@UNPLUG MS             device_del of the adapter through the monitor socket MONITOR,
                          MS milliseconds later
  @@REPLUG                device_add DEVICE ("usb-serial,chardev=...,id=...") again
  @@BREAK ID              chardev-send-break ID: a break on the guest's line behind chardev ID

Ends when the console shows the guest's end ("@@DONE").
"""
import os
import queue
import re
import sys
import threading
import time

import serial

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "guest"))
from guest_host import Monitor, log, requests  # noqa: E402


class Echo:
    """Reads all the time, so that QEMU, which writes to the pty with the whole
    machine waiting, is never held; writes back from a thread of its own."""

    def __init__(self, device):
        self.port = serial.Serial(device, baudrate=115200, timeout=0.1)
        self.on = False
        self.pending = queue.Queue()
        self.count = 0
        threading.Thread(target=self.read, daemon=True).start()
        threading.Thread(target=self.write, daemon=True).start()

    def read(self):
        while True:
            data = self.port.read(65536)
            if data:
                self.count += len(data)
                if self.on:
                    self.pending.put(data)

    def write(self):
        while True:
            data = self.pending.get()
            if self.on:
                self.port.write(data)

    def set(self, on):
        self.on = on
        if not on:
            while not self.pending.empty():
                self.pending.get_nowait()


def main():
    pty, console, monitor_path, device = sys.argv[1:5]
    device_id = re.search(r"id=([^,]+)", device).group(1)
    echo = Echo(pty)
    monitor = Monitor(monitor_path)
    log("ready")
    for line in requests(console):
        if "@@ECHO ON" in line:
            echo.set(True)
            log("echo on")
        elif "@@ECHO OFF" in line:
            echo.set(False)
            log("echo off, %d bytes so far" % echo.count)
        elif "@@UNPLUG" in line:
            time.sleep(int(line.split("@@UNPLUG")[1]) / 1000)
            log("device_del:", monitor.command("device_del " + device_id).strip()[-80:])
        elif "@@REPLUG" in line:
            # The adapter's id is free again only once QEMU has let it go.
            for _ in range(100):
                answer = monitor.command("device_add " + device)
                if "duplicate" not in answer.lower() and "error" not in answer.lower():
                    break
                time.sleep(0.1)
            log("device_add:", answer.strip()[-80:])
        elif "@@BREAK" in line:
            chardev = line.split("@@BREAK")[1].strip()
            log("break:", monitor.command("chardev-send-break " + chardev).strip()[-80:])
    log("end")


if __name__ == "__main__":
    main()
