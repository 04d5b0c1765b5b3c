#!/usr/bin/python3
"""The panel as a program beside two serial terminals a user would pick
instead, GTKTerm and CuteCom, each measured the same way on a socat pty pair
under the running X server: start-up to the window shown, resident memory
and CPU idle with the port open (beside a bare 1 ms kernel timer), and CPU
while a peer sends 960 bytes a second.

  peer_bench.py BUILD_DIR OUT.json

The terminals give up on a pty (it has no modem lines), so they run with
BUILD_DIR/bin/libmodem_line_shim.so preloaded. A copy of the pty's input is
held open here to tell whether each program really read what came.
"""
import fcntl
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import termios
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SENDER = os.path.join(HERE, "paced_sender.py")


def seconds(name, full, quick):
    given = os.environ.get("TAVRELL_BENCH_%s_S" % name)
    if given:
        return float(given)
    return quick if os.environ.get("TAVRELL_BENCH_QUICK") == "1" else full


def cpu_seconds(pid):
    # Time on a CPU of every thread, in nanoseconds (/proc/PID/stat counts 10 ms ticks).
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that ended meanwhile
    return total / 1e9


def median_cpu_percent(pid, seconds, windows=5):
    # As the window's rows: the median of equal windows, so that a window
    # from which the shared machine took time counts once.
    shares = []
    for _ in range(windows):
        cpu, clock = cpu_seconds(pid), time.monotonic()
        time.sleep(seconds / windows)
        shares.append(100 * (cpu_seconds(pid) - cpu) / (time.monotonic() - clock))
    return statistics.median(shares)


def resident_mb(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0


def has_open(pid, device):
    folder = "/proc/%d/fd" % pid
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == device:
                return True
        except OSError:
            pass
    return False


def visible_window(name):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", name],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


class PtyPair:
    def __init__(self, folder):
        self.near, self.far = os.path.join(folder, "near"), os.path.join(folder, "far")
        self.socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + self.near,
                                       "pty,raw,echo=0,link=" + self.far])
        while not (os.path.exists(self.near) and os.path.exists(self.far)):
            time.sleep(0.01)
        self.device = os.path.realpath(self.near)
        # Opened before the program, so its exclusive open does not keep us out.
        self.input = os.open(self.device, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)

    def unread(self):
        count = bytearray(4)
        fcntl.ioctl(self.input, termios.FIONREAD, count)
        return int.from_bytes(count, sys.byteorder)

    def close(self):
        os.close(self.input)
        self.socat.terminate()
        self.socat.wait()


def gtkterm_setup(home, device):
    # With no configuration file it opens a dialog saying it made one.
    os.makedirs(os.path.join(home, ".config"))
    with open(os.path.join(home, ".config", ".gtktermrc"), "w") as f:
        f.write("[default]\nport = %s\nspeed = 9600\nbits = 8\nstopbits = 1\nparity = none\n"
                "flow = none\nfont = \"Monospace 12\"\n" % device)
    return ["gtkterm", "--port", device, "--speed", "9600"]


def cutecom_setup(home, device):
    folder = os.path.join(home, ".config", "CuteCom")
    os.makedirs(folder)
    with open(os.path.join(folder, "CuteCom5.conf"), "w") as f:
        f.write("[sessions]\n1\\BaudRate=9600\n1\\DataBits=8\n1\\Device=%s\n1\\FlowControl=0\n"
                "1\\OpenMode=3\n1\\Parity=0\n1\\StopBits=1\n1\\name=Default\nsize=1\n" % device)
    return ["cutecom"]


def open_cutecom_port(window):
    # Its session names the device; "Open" (Alt+O) opens it.
    subprocess.run(["xdotool", "windowfocus", "--sync", window, "key", "alt+o"], check=True)


def measure(build, name, argv_for, title, env_extra, after_shown, idle_s, receive_s):
    folder = tempfile.mkdtemp(prefix="tavrell-peer-")
    home = os.path.join(folder, "home")
    os.makedirs(home)
    pair = PtyPair(folder)
    env = dict(os.environ, HOME=home, **env_extra(pair.device))
    figures = {"name": "Peer/" + name, "run_name": name, "run_type": "iteration"}
    start = time.monotonic()
    program = subprocess.Popen(argv_for(home, pair.device), env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        window = None
        while not window and time.monotonic() - start < 60:
            window = visible_window(title)
            if not window:
                time.sleep(0.01)
        figures["shown_ms"] = (time.monotonic() - start) * 1000
        if not window:
            raise RuntimeError(name + " showed no window")
        after_shown(window, "open")
        time.sleep(1)
        figures["port_open"] = 1 if has_open(program.pid, pair.device) else 0
        # A bare 1 ms kernel timer meanwhile: what a thousand wake-ups a
        # second cost the machine at that time, at least.
        bare = subprocess.Popen([os.path.join(build, "bin", "bare_tick"), str(idle_s)],
                                stdout=subprocess.PIPE, text=True)
        figures["idle_cpu_percent"] = median_cpu_percent(program.pid, idle_s)
        figures["bare_cpu_percent"] = float(bare.communicate()[0].split()[1])
        figures["resident_mb"] = resident_mb(program.pid)
        after_shown(window, "receive")
        time.sleep(0.5)
        sender = subprocess.Popen(["/usr/bin/python3", SENDER, pair.far, "960", str(receive_s),
                                   "lf", os.path.join(folder, "sent")],
                                  stdout=subprocess.PIPE, text=True)
        sender.stdout.readline()
        figures["receiving_cpu_percent"] = median_cpu_percent(program.pid, receive_s - 0.2)
        done = sender.stdout.readline().split()
        sender.wait()
        time.sleep(0.5)
        figures["sent"] = int(done[1]) if len(done) > 1 else 0
        figures["unread"] = pair.unread()
    finally:
        program.terminate()
        program.wait()
        pair.close()
        # A terminal that locks the port the UUCP way leaves its lock behind on SIGTERM.
        lock = "/run/lock/LCK.." + pair.device.replace("/dev/", "").replace("/", "_")
        if os.path.exists(lock):
            os.unlink(lock)
        shutil.rmtree(folder)
    print("%s: %s" % (name, figures), file=sys.stderr)
    return figures


def main():
    build, out = sys.argv[1], sys.argv[2]
    idle_s, receive_s = seconds("PEER_IDLE", 10, 3), seconds("PEER_RECEIVE", 20, 5)
    shim = os.path.join(build, "bin", "libmodem_line_shim.so")
    button = subprocess.run([os.path.join(build, "bin", "window_bench"), "--receive-button"],
                            capture_output=True, text=True, check=True).stdout.split()

    def click_receive(window, step):
        if step == "receive":
            subprocess.run(["xdotool", "mousemove", "--window", window, button[0], button[1],
                            "click", "1"], check=True)

    def nothing(window, step):
        pass

    def cutecom_step(window, step):
        if step == "open":
            open_cutecom_port(window)

    rows = [
        measure(build, "tavrell", lambda home, device: [os.path.join(build, "bin", "tavrell")],
                "^Korvel-I/O-Test$", lambda device: {"QUORLIN_COM2": device}, click_receive,
                idle_s, receive_s),
        measure(build, "gtkterm", gtkterm_setup, "^GTKTerm",
                lambda device: {"LD_PRELOAD": shim}, nothing, idle_s, receive_s),
        measure(build, "cutecom", cutecom_setup, "^CuteCom",
                lambda device: {"LD_PRELOAD": shim}, cutecom_step, idle_s, receive_s),
    ]
    with open(out, "w") as f:
        json.dump({"benchmarks": rows}, f)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    main()
