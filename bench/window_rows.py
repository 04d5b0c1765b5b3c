"""The rows of the window on a real X server: the receiver at a serial
line's pace, its CPU, the cost of an appended byte, the ticks, a megabyte
pasted into the sending area, a long send, and the program beside GTKTerm and
CuteCom."""

RECEIVE_GOAL, BACKLOG_LIMIT = 0.98, 100
CPU_OVER_IDLE_LIMIT, IDLE_OVER_BARE_LIMIT = 1.0, 2.0
APPEND_LIMIT_US, APPEND_GROWTH = 50.0, 1.2
TICKS_GOAL, BURST_LIMIT = 0.995, 2
PASTE_LIMIT_MS, KEY_LIMIT_MS = 100.0, 50.0
SEND_LIMIT_MS = 50.0
PEERS = (("gtkterm", "GTKTerm"), ("cutecom", "CuteCom"))


def add_window_rows(rows, add):
    idle = rows.get("Idle/iterations:1")
    receiving = [rows.get("Receiving/%d/iterations:1" % kind) for kind in range(3)]
    for r in filter(None, receiving):
        backlog, right = r["backlog"], r["text_is_received"] == 1
        add("Receiving 960 B/s for %.0f s, %s: shown / sent" % (r["seconds"], r["label"]),
            r["shown_at_stop"], r["sent"],
            "bytes; backlog %d B at stop; CPU %.1f %% (whole run %.1f)%s" % (
                backlog, r["cpu_percent"], r["whole_cpu_percent"],
                "" if right else "; TEXT NOT AS SENT"),
            "at least %g, backlog under %d B" % (RECEIVE_GOAL, BACKLOG_LIMIT),
            lambda ratio, b=backlog, ok=right: ratio >= RECEIVE_GOAL and b < BACKLOG_LIMIT and ok)
    for r in filter(None, receiving):
        add("CPU receiving over idle, %s" % r["label"], r["over_idle_cpu_percent"],
            CPU_OVER_IDLE_LIMIT, "%% of a core (%.1f receiving, %.1f idle between, medians of "
            "%d spells of 5 s and the quiets between)" % (
                r["cpu_percent"], r["idle_cpu_percent"], r["spells"]), "at most 1",
            lambda ratio: ratio <= 1)
    if idle:
        add("CPU idle, pty open, against a bare 1 ms kernel timer meanwhile",
            idle["whole_cpu_percent"], idle["bare_cpu_percent"],
            "%% of a core (median of 5 windows %.2f; the bare timer's wake-ups %.1f/s)" % (
                idle["cpu_percent"], idle["bare_ticks_per_s"]),
            "at most %g" % IDLE_OVER_BARE_LIMIT, lambda ratio: ratio <= IDLE_OVER_BARE_LIMIT)

    fast = rows.get("FastLine/iterations:1")
    if fast:
        add("Receiving 11520 B/s (115200 baud) for %.0f s: shown per second" % fast["seconds"],
            fast["shown_at_stop"] / fast["seconds"], 1000.0,
            "bytes/s against 1 a tick; backlog %d B at stop, growing" % fast["backlog"],
            "- (one byte a tick)", lambda ratio: True)
        add("Recevoir une chaine on that backlog: bytes fetched in one call", fast["fetched"],
            fast["inbuffer_before_fetch"],
            "bytes, against INBUFFER just before (the library's queue); of %d B sent and not "
            "shown, the rest was still in the pty pair; INBUFFER after: %d" % (
                fast["backlog_at_fetch"], fast["left_after_fetch"]),
            "at least 1, 0 after",
            lambda ratio, left=fast["left_after_fetch"]: ratio >= 1 and left == 0)

    for ends in range(3):
        r = rows.get("ReceiverAppend/%d/iterations:1" % ends)
        if not r:
            continue
        for size, name in ((1024, "1k"), (16 << 20, "16m")):
            add("Appended byte, paint included, %s, %s" % (
                "1 KB" if size == 1024 else "16 MB", r["label"]), r["us_per_byte_" + name],
                APPEND_LIMIT_US, "us, showing it (%d bytes appended in all)" % r["appended"],
                "at most 1", lambda ratio: ratio <= 1)
        add("Appended byte, 16 MB against 1 KB, %s" % r["label"], r["ratio_16m_1k"], 1.0,
            "median of the rounds' ratios (medians %.1f and %.1f us)" % (
                r["us_per_byte_16m"], r["us_per_byte_1k"]), "at most %g" % APPEND_GROWTH,
            lambda ratio: ratio <= APPEND_GROWTH)

    if receiving[0]:
        for timer, counter in (("Timer1", "timer1_per_s"), ("Timer2", "timer2_per_s")):
            add("%s ticks over %.0f s receiving" % (timer, receiving[0]["seconds"]),
                receiving[0][counter], 1000.0,
                "ticks/s (a bare 1 ms kernel timer meanwhile: %.1f/s)" % receiving[0].get(
                    "bare_ticks_per_s", float("nan")), "at least %g" % TICKS_GOAL,
                lambda ratio: ratio >= TICKS_GOAL)
    burst = rows.get("TickBurst/iterations:1")
    if burst:
        for timer, counter in (("Timer1", "timer1_burst"), ("Timer2", "timer2_burst")):
            add("%s ticks in the ms after a %d ms call" % (timer, burst["missed"]), burst[counter],
                burst["missed"], "ticks, against the ticks that fell due",
                "at most %d ticks" % BURST_LIMIT, lambda ratio, v=burst[counter]: v <= BURST_LIMIT)

    for line_length in (0, 80):
        r = rows.get("SendingAreaPaste/%d/iterations:1" % line_length)
        if not r:
            continue
        for figure, name, limit in (("a 1 MB paste", "paste", PASTE_LIMIT_MS),
                                    ("a key typed after it", "key", KEY_LIMIT_MS)):
            worst_cpu = r[name + "_worst_cpu_ms"]
            add("Window unanswered for %s into Emission d'une chaine, %s" % (figure, r["label"]),
                r[name + "_ms"], limit, "ms, median; worst %.1f ms, of which CPU %.1f ms" % (
                    r[name + "_worst_ms"], worst_cpu),
                "at most 1, worst CPU too",
                lambda ratio, cpu=worst_cpu, most=limit: ratio <= 1 and cpu <= most)

    r = rows.get("LongSendUnanswered/iterations:1")
    if r:
        add("Window unanswered while 10000 characters go out, 9600 baud, loopback plug",
            r["worst_ms"], SEND_LIMIT_MS, "ms, worst; of which CPU %.1f ms; %.1f s on the line" % (
                r["worst_cpu_ms"], r["send_s"]), "at most 1", lambda ratio: ratio <= 1)

    ours = rows.get("Peer/tavrell")
    if ours and "bare_cpu_percent" in ours:
        add("CPU idle, pty open, the program itself, against a bare 1 ms kernel timer meanwhile",
            ours["idle_cpu_percent"], ours["bare_cpu_percent"], "% of a core",
            "at most %g" % IDLE_OVER_BARE_LIMIT, lambda ratio: ratio <= IDLE_OVER_BARE_LIMIT)
    for name, shown in PEERS:
        peer = rows.get("Peer/" + name)
        if not (ours and peer):
            continue
        measured = all(p["port_open"] == 1 and p["unread"] < p["sent"] / 10 for p in (ours, peer))
        note = "" if measured else "; PORT NOT OPEN OR NOT READ"
        for figure, value, unit in (
                ("Start-up to window shown", lambda p: p["shown_ms"], "ms"),
                ("Resident memory, idle", lambda p: p["resident_mb"], "MB"),
                ("CPU idle, pty open", lambda p: p["idle_cpu_percent"], "% of a core"),
                ("CPU receiving 960 B/s", lambda p: p["receiving_cpu_percent"], "% of a core"),
                ("CPU receiving 960 B/s over idle",
                 lambda p: p["receiving_cpu_percent"] - p["idle_cpu_percent"], "% of a core")):
            add("%s, against %s" % (figure, shown), value(ours), value(peer), unit + note,
                "-", lambda ratio, ok=measured: ok)
