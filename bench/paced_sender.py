#!/usr/bin/python3
"""A far end sending at a steady rate, as a UART does: RATE bytes a second
for SECONDS, a chunk every 1/120 s on a schedule fixed at the start.

  paced_sender.py DEVICE RATE SECONDS KIND COPY [SPELL]

KIND: lf (lines of 64 bytes ending in LF), cr (the same ending in CR), none
(every byte but LF and CR, over and over). Prints "start" as the first chunk
goes and "done BYTES SECONDS" once the last is written; COPY gets the bytes.

With SPELL, the SECONDS of sending come in spells of SPELL seconds, each
after a quiet as long, and a last quiet follows: "start" comes first, then
"quiet" and "sending" as each begins. The schedule stands still in a quiet;
SECONDS in "done" counts the sending only.
"""
import sys
import time

import serial

CHUNKS_PER_SECOND = 120


def stream(kind):
    if kind == "none":
        cycle = bytes(b for b in range(256) if b not in (10, 13))
        while True:
            yield from cycle
    end = {"lf": 10, "cr": 13}[kind]
    line = 0
    while True:
        text = b"line %06d " % line
        text += bytes(97 + i % 26 for i in range(63 - len(text)))
        yield from text + bytes([end])
        line += 1


def quiet(spell):
    print("quiet", flush=True)
    time.sleep(spell)


def main():
    device, rate, seconds, kind, copy = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), \
        sys.argv[4], sys.argv[5]
    spell = float(sys.argv[6]) if len(sys.argv) > 6 else None
    source = stream(kind)
    total = int(rate * seconds)
    sent = 0
    written = bytearray()
    with serial.Serial(device, baudrate=115200) as port:
        print("start", flush=True)
        start = time.monotonic()
        quieted = 0.0  # the time the schedule stood still
        chunk = 0
        while sent < total:
            # Chunk 0 is due at the start and holds nothing; a spell's first is 1 on.
            if spell and (chunk - 1) % round(spell * CHUNKS_PER_SECOND) == 0:
                quiet(spell)
                quieted = time.monotonic() - start - chunk / CHUNKS_PER_SECOND
                print("sending", flush=True)
            due = min(total, round(rate * chunk / CHUNKS_PER_SECOND))
            if due > sent:
                chunk_bytes = bytes(next(source) for _ in range(due - sent))
                port.write(chunk_bytes)
                written += chunk_bytes
                sent = due
            chunk += 1
            pause = start + quieted + chunk / CHUNKS_PER_SECOND - time.monotonic()
            if pause > 0:
                time.sleep(pause)
        sending = time.monotonic() - start - quieted
        if spell:
            quiet(spell)
        print("done %d %.6f" % (sent, sending), flush=True)
    with open(copy, "wb") as f:
        f.write(written)


if __name__ == "__main__":
    main()
