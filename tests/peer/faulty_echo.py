#!/usr/bin/python3
"""Echoes what comes on a serial device back to it, with faults at given
offsets of the stream, as a poor line would:

  faulty_echo.py DEVICE [flip:OFFSET:BIT | drop:OFFSET:COUNT | add:OFFSET:COUNT]...

flip inverts one bit of the byte at OFFSET; drop leaves out COUNT bytes from
OFFSET; add puts COUNT bytes 0x55 before the byte at OFFSET. Prints "ready"
once the device is open; runs until killed.
"""
import sys

import serial


def main():
    port = serial.Serial(sys.argv[1], 115200, timeout=0.05)
    faults = {}
    for fault in sys.argv[2:]:
        kind, offset, value = fault.split(":")
        faults[int(offset)] = (kind, int(value))
    print("ready", flush=True)
    offset = 0
    dropping = 0
    while True:
        chunk = port.read(max(1, port.in_waiting))
        out = bytearray()
        for byte in chunk:
            kind, value = faults.get(offset, (None, 0))
            if kind == "drop":
                dropping = value
            elif kind == "add":
                out += bytes([0x55] * value)
            if dropping > 0:
                dropping -= 1
            elif kind == "flip":
                out.append(byte ^ (1 << value))
            else:
                out.append(byte)
            offset += 1
        if out:
            port.write(bytes(out))


main()
