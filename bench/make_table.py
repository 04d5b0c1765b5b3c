#!/usr/bin/python3
"""Prints one table from the JSON of both benchmark programs: each figure, its
reference measured in the same run, and their ratio."""
import json
import sys

from window_rows import add_window_rows


def load(paths):
    rows = {}
    for path in paths:
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                rows[b["name"]] = b
    return rows


def fmt(v):
    return "%.4g" % v if isinstance(v, float) else str(v)


def main():
    rows = load(sys.argv[1:])
    table = []

    def add(figure, value, reference, unit, goal, met):
        ratio = value / reference if reference else float("nan")
        table.append((figure, fmt(value), fmt(reference), "%.3f" % ratio, unit, goal,
                      "yes" if met(ratio) else "NO"))

    ioctl = rows["BareIoctl"]["real_time"]
    for name, b in rows.items():
        c = b
        if "value" in c and "reference" in c:
            higher = c.get("higher_is_better", 1) == 1
            goal = c["goal"]
            add(" ".join(p for p in name.split("/") if ":" not in p), c["value"], c["reference"],
                b.get("label", ""),
                ("at least %g" if higher else "under %g") % goal,
                (lambda r, g=goal: r >= g and (name != "LoopbackLineRate/iterations:1" or r <= 1.0))
                if higher else (lambda r, g=goal: r < g))
        if name.startswith("ReceiveFloodMemory"):
            add("Non-waiting call during a receive flood, 99.9th percentile", c["call_p999_us"],
                1000.0, "us of CPU (against 1 ms)", "under 0.1", lambda r: r < 0.1)
            add("Non-waiting call during a receive flood, longest", c["call_longest_us"], 1000.0,
                "us of CPU (against 1 ms)", "-", lambda r: True)
        if name.startswith(("TimereadCall", "TimereadusCall")):
            add(name.split("/")[0] + " (" + b["label"] + ")", b["real_time"], 100.0, "ns",
                "under 1", lambda r: r < 1)
        if name.startswith(("CtsCall", "ReadbyteCall", "InbufferCall")):
            add(name.split("/")[0] + " (" + b["label"] + ")", b["real_time"], ioctl,
                "ns, against one bare ioctl", "under 2", lambda r: r < 2)
        if name.startswith("Timer1Tick"):
            add("Timer1 tick (" + b["label"] + ")", b["real_time"], ioctl,
                "ns, against one bare ioctl", "-", lambda r: True)
        if name.startswith(("DelayMs", "DelayUs")):
            parts = name.split("/")
            unit = "ms" if parts[0] == "DelayMs" else "us"
            limit = 50.0 if unit == "ms" else 5.0
            label = "%s %s%s %s" % ("DELAY" if unit == "ms" else "DELAYUS", parts[1], unit, b["label"])
            add(label + " median late", c["median_us"], limit, "us", "under 1", lambda r: r < 1)
            add(label + " p99 late", c["p99_us"], limit, "us", "-", lambda r: True)
            add(label + " earliest", c["earliest_us"], limit, "us", "not early",
                lambda r, e=c["earliest_us"]: e >= 0)
        if name.startswith("ReplayLateness"):
            parts = name.split("/")
            label = "quorlin-replay event late, %s %s baud" % (b["label"], parts[2])
            add(label + ", median", c["median_us"], 10.0, "us", "under 1", lambda r: r < 1)
            add(label + ", p99", c["p99_us"], 86.8, "us (one byte at 115200)", "under 1",
                lambda r: r < 1)
            add(label + ", p99.9", c["p999_us"], 86.8, "us (one byte at 115200)", "-",
                lambda r: True)
            add(label + ", earliest", c["earliest_us"], 1.0, "us", "not early",
                lambda r, e=c["earliest_us"]: e >= 0)
        if name.startswith("RecordReadingPace"):
            # A 9600-baud session on the loopback plug records about 96 KB/s,
            # a one-byte packet each way every millisecond.
            add("Record read and planned before a replay (%d MB of one-byte packets)"
                % c["record_MB"], c["bytes_per_second"] / 1e6, 0.096,
                "MB/s (against a 9600-baud loopback session's recording)", "at least 100",
                lambda r: r >= 100)
    if "RemoteDtrToDsr/iterations:1" in rows:
        c = rows["RemoteDtrToDsr/iterations:1"]
        add("DTR 1 to DSR 1 over RFC 2217, median", c["median_us"], 1000.0,
            "us (against one Timer1 tick)", "-", lambda r: True)
        add("DTR 1 to DSR 1 over RFC 2217, slowest", c["max_us"], 1000.0,
            "us (against one Timer1 tick)", "-", lambda r: True)
    if "FileSending/iterations:1" in rows:
        c = rows["FileSending/iterations:1"]
        add("File of 10,000 lines to a peer", c["lines_per_s"], 1000.0, "lines/s (against 1 kHz)",
            "-", lambda r: True)
    small, big = rows.get("LongLineSending/1048576"), rows.get("LongLineSending/52428800")
    if small and big:
        add("File of one line, 50 MB against 1 MB (no port)", big["real_time"] / 50,
            small["real_time"], "ms per MB", "under 5", lambda r: r < 5)
    add_window_rows(rows, add)

    head = ("Figure", "Value", "Reference", "Ratio", "Unit", "Goal (ratio)", "Met")
    print("| " + " | ".join(head) + " |")
    print("|" + "---|" * len(head))
    for row in table:
        print("| " + " | ".join(row) + " |")


if __name__ == "__main__":
    main()
