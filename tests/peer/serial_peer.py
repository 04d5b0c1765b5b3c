#!/usr/bin/python3
"""The far end of a serial line in tests, through python3-serial.

  serial_peer.py send DEVICE FILE           writes the file's bytes, prints "took SECONDS" for
                                            the writing and "started CLOCK", then waits until
                                            they left
  serial_peer.py receive DEVICE COUNT FILE  reads COUNT bytes into FILE, prints "last CLOCK"
                                            when the last came

DEVICE is a path or any URL of python3-serial (rfc2217://host:port?ign_set_control).
CLOCK is the monotonic clock in seconds (CLOCK_MONOTONIC, as C++'s steady_clock here).
  serial_peer.py echo DEVICE COUNT [SIZE...]
                                            sends back every byte it reads, COUNT in all; then,
                                            for each SIZE, waits for one byte (a request) and
                                            writes SIZE bytes of the numbered stream
  serial_peer.py answer DEVICE REQUESTS CHANGED [DELAY]
                                            a device: answers each request (bytes up to a newline)
                                            with "reponse N\n", REQUESTS times, DELAY seconds after
                                            it (default 0); the byte at offset CHANGED of all it
                                            answers is changed (-1: none)
  serial_peer.py hold DEVICE SECONDS        holds the port exclusively, prints "held"
  serial_peer.py flood DEVICE COUNT         writes COUNT bytes 0, 1, ..., 255, 0, 1, ... as fast as
                                            the line takes them
  serial_peer.py exchange DEVICE FILE COUNT OUT
                                            writes the file's bytes while it reads COUNT bytes

Reading gives up after 120 s without a first byte or 20 s with nothing new,
however long the whole takes: a slow machine must not cut a transfer short.
"""
import sys
import threading
import time

import serial


QUIET_LIMIT = 20
FIRST_LIMIT = 120  # the sender may start late: a virtual machine booting, a long line shown first


class QuietClock:
    """Reads through it; ends once nothing has arrived for QUIET_LIMIT seconds, or for
    FIRST_LIMIT seconds before the first byte."""

    def __init__(self):
        self.last = time.monotonic()
        self.limit = FIRST_LIMIT

    def read(self, port, count):
        data = port.read(count)
        if data:
            self.last = time.monotonic()
            self.limit = QUIET_LIMIT
        return data

    def running(self):
        return time.monotonic() - self.last < self.limit


def open_port(device, exclusive=False):
    return serial.serial_for_url(device, baudrate=115200, timeout=0.2, exclusive=exclusive)


def send(device, path):
    with open(path, "rb") as f:
        data = f.read()
    with open_port(device) as port:
        start = time.monotonic()
        port.write(data)
        port.flush()
        print("took %.6f" % (time.monotonic() - start), flush=True)
        print("started %.6f" % start, flush=True)
        time.sleep(0.2)


def receive(device, count, path):
    got = bytearray()
    clock = QuietClock()
    with open_port(device) as port:
        print("ready", flush=True)
        while len(got) < count and clock.running():
            got += clock.read(port, count - len(got))
    with open(path, "wb") as f:
        f.write(got)
    print("last %.6f" % clock.last, flush=True)


def exchange(device, path, count, out):
    with open(path, "rb") as f:
        data = f.read()
    got = bytearray()
    clock = QuietClock()
    with open_port(device) as port:
        writer = threading.Thread(target=lambda: port.write(data))
        print("ready", flush=True)
        writer.start()
        while len(got) < count and clock.running():
            got += clock.read(port, count - len(got))
        writer.join()
    with open(out, "wb") as f:
        f.write(got)


def numbered_stream(size):
    """The 4-byte big-endian words i * 2654435761 mod 2**32 for i = 0, 1, ...: any 16 bytes in a
    row show where in the stream they stand, so a reader finds the gaps of a lossy line."""
    words = (size + 3) // 4
    return b"".join(((i * 2654435761) & 0xFFFFFFFF).to_bytes(4, "big") for i in range(words))[:size]


def echo(device, count, sizes):
    echoed = 0
    clock = QuietClock()
    with open_port(device) as port:
        print("ready", flush=True)
        while echoed < count and clock.running():
            got = clock.read(port, count - echoed)
            port.write(got)
            echoed += len(got)
        port.flush()
        for size in sizes:
            request = QuietClock()
            while request.running() and not request.read(port, 1):
                pass
            if not request.running():
                break
            port.write(numbered_stream(size))
            port.flush()
        time.sleep(0.5)


def answer(device, requests, changed, delay):
    answered = 0
    with open_port(device) as port:
        print("ready", flush=True)
        for n in range(requests):
            clock = QuietClock()
            request = b""
            while not request.endswith(b"\n") and clock.running():
                request += clock.read(port, 1)
            if not clock.running():
                break
            time.sleep(delay)
            reply = bytearray(b"reponse %d\n" % n)
            if answered <= changed < answered + len(reply):
                reply[changed - answered] ^= 0x20
            port.write(reply)
            answered += len(reply)
        port.flush()
        time.sleep(0.5)


def flood(device, count):
    chunk = bytes(range(256)) * 256
    with open_port(device) as port:
        for start in range(0, count, len(chunk)):
            port.write(chunk[:count - start])
        port.flush()


def hold(device, seconds):
    with open_port(device, exclusive=True):
        print("held", flush=True)
        time.sleep(seconds)


def main():
    mode, device = sys.argv[1], sys.argv[2]
    if mode == "send":
        send(device, sys.argv[3])
    elif mode == "receive":
        receive(device, int(sys.argv[3]), sys.argv[4])
    elif mode == "exchange":
        exchange(device, sys.argv[3], int(sys.argv[4]), sys.argv[5])
    elif mode == "echo":
        echo(device, int(sys.argv[3]), [int(size) for size in sys.argv[4:]])
    elif mode == "flood":
        flood(device, int(sys.argv[3]))
    elif mode == "answer":
        answer(device, int(sys.argv[3]), int(sys.argv[4]),
               float(sys.argv[5]) if len(sys.argv) > 5 else 0.0)
    elif mode == "hold":
        hold(device, float(sys.argv[3]))
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
