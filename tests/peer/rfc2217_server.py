#!/usr/bin/python3
"""An RFC 2217 server of python3-serial (serial.rfc2217.PortManager) over its
loop:// port, where DTR comes back as DSR and RTS as CTS, for tests.

  rfc2217_server.py    prints "port N" once it listens on 127.0.0.1:N, then
                       serves one client after another; the lines are
                       polled every millisecond, as a server polls its UART
"""
import select
import socket

import serial
import serial.rfc2217

POLL_SECONDS = 0.001


class Connection:
    def __init__(self, sock):
        self.sock = sock

    def write(self, data):
        self.sock.sendall(data)


def serve(client, port):
    manager = serial.rfc2217.PortManager(port, Connection(client))
    while True:
        ready, _, _ = select.select([client], [], [], POLL_SECONDS)
        if ready:
            data = client.recv(65536)
            if not data:
                return
            port.write(b"".join(manager.filter(data)))
        waiting = port.in_waiting
        if waiting:
            client.sendall(b"".join(manager.escape(port.read(waiting))))
        manager.check_modem_lines()


def main():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    print("port %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        port = serial.serial_for_url("loop://", timeout=0)
        try:
            serve(client, port)
        except OSError:
            pass
        finally:
            client.close()
            port.close()


if __name__ == "__main__":
    main()
