"""What the host-side hands of the guest tests share: a log line, QEMU's
monitor, and the guest's requests read from its console file."""
import socket
import time


def log(*what):
    print("%.3f" % time.monotonic(), *what, flush=True)


class Monitor:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        for _ in range(100):
            try:
                self.sock.connect(path)
                break
            except OSError:
                time.sleep(0.1)
        self.sock.settimeout(10)
        self.read_to_prompt()

    def read_to_prompt(self):
        got = b""
        while b"(qemu)" not in got:
            chunk = self.sock.recv(4096)
            if not chunk:
                break
            got += chunk
        return got.decode(errors="replace")

    def command(self, line):
        self.sock.sendall(line.encode() + b"\n")
        # The monitor echoes the command, then answers before its next prompt.
        return self.read_to_prompt()


def requests(console):
    """Each whole line of the console file that holds a "@@" request, as it
    comes, until the guest's end ("@@DONE")."""
    done = 0
    while True:
        try:
            with open(console, "rb") as f:
                f.seek(done)
                text = f.read()
        except FileNotFoundError:
            text = b""
        end = text.rfind(b"\n") + 1
        for line in text[:end].decode(errors="replace").splitlines():
            if "@@DONE" in line:
                return
            if "@@" in line:
                yield line
        done += end
        time.sleep(0.02)
