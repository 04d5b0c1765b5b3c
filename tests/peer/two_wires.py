#!/usr/bin/python3
"""Plays the two devices of a tapped link on the far ends of two pseudo-terminal
pairs, one wire each.

  two_wires.py modbus WIRE_A WIRE_B COUNT [ANSWER_MS]
      device A sends COUNT Modbus RTU requests, device B answers each
      ANSWER_MS (5) later
  two_wires.py alternate WIRE_A WIRE_B COUNT SPACING_MS
      COUNT bytes, numbered, alternately on A and B, SPACING_MS apart

Prints "ready" once both are open, "done" at the end.
"""
import sys
import time

import serial


def crc16(frame):
    crc = 0xFFFF
    for byte in frame:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return frame + bytes([crc & 0xFF, crc >> 8])


def modbus(a, b, count, answer):
    for i in range(count):
        a.write(crc16(bytes([1, 3, 0, i & 0xFF, 0, 2])))
        a.flush()
        time.sleep(answer)
        b.write(crc16(bytes([1, 3, 4, 0, i & 0xFF, 0, 7])))
        b.flush()
        time.sleep(0.03)


def alternate(a, b, count, spacing):
    start = time.monotonic()
    for i in range(count):
        wire = a if i % 2 == 0 else b
        while time.monotonic() < start + i * spacing:
            pass
        wire.write(bytes([i & 0xFF]))
        wire.flush()


def main():
    mode, wire_a, wire_b, count = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    a = serial.Serial(wire_a, 115200)
    b = serial.Serial(wire_b, 115200)
    print("ready", flush=True)
    if mode == "modbus":
        modbus(a, b, count, float(sys.argv[5]) / 1000 if len(sys.argv) > 5 else 0.005)
    else:
        alternate(a, b, count, float(sys.argv[5]) / 1000)
    time.sleep(0.2)
    print("done", flush=True)


main()
