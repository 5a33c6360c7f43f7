"""Traffic probes, run inside a namespace. Each probe is bounded by its timeout.

  probe.py run '<json list of probes>'   prints one JSON list of results
  probe.py hold <address> <port> <timeout>
      opens a TCP connection and checks one echo ("open" or the error), then waits for a line on
      standard input and checks one more echo on the same connection ("passes" or the error)
  probe.py stream <port> <address>...
      sends one UDP datagram to each address about every millisecond, prints "sending" once the
      first round went out, and stops at the end of standard input; then prints one JSON object
      counting the rounds and the result of each send ("sent", or the errno name)

A probe is {"kind": "tcp"|"udp", "dst": address, "port": n, "src": address (optional)}. Results:
"ok" when the echo came back, else the errno name ("EPERM" for a packet the local firewall
dropped) or "timeout"."""

import errno
import json
import socket
import sys
import threading

TIMEOUT = 1.0


def family(address):
    return socket.AF_INET6 if ":" in address else socket.AF_INET


def error_name(error):
    if isinstance(error, socket.timeout):
        return "timeout"
    return errno.errorcode.get(error.errno, str(error.errno))


def probe(attempt):
    kind = socket.SOCK_STREAM if attempt["kind"] == "tcp" else socket.SOCK_DGRAM
    sock = socket.socket(family(attempt["dst"]), kind)
    sock.settimeout(attempt.get("timeout", TIMEOUT))
    try:
        if attempt.get("src"):
            sock.bind((attempt["src"], 0))
        payload = b"probe"
        if kind == socket.SOCK_STREAM:
            sock.connect((attempt["dst"], attempt["port"]))
            sock.sendall(payload)
        else:
            sock.sendto(payload, (attempt["dst"], attempt["port"]))
        data = sock.recv(64)
        return "ok" if data == payload else "bad-echo"
    except OSError as error:
        return error_name(error)
    finally:
        sock.close()


def run(attempts):
    results = [None] * len(attempts)

    def one(index):
        results[index] = probe(attempts[index])

    threads = [threading.Thread(target=one, args=(i,)) for i in range(len(attempts))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(json.dumps(results), flush=True)


def echo(sock):
    try:
        sock.sendall(b"again")
        return "passes" if sock.recv(64) == b"again" else "bad-echo"
    except OSError as error:
        return error_name(error)


def hold(address, port, timeout):
    sock = socket.socket(family(address), socket.SOCK_STREAM)
    sock.settimeout(timeout)
    try:
        sock.connect((address, port))
    except OSError as error:
        print(error_name(error), flush=True)
        return
    print("open" if echo(sock) == "passes" else "broken", flush=True)
    sys.stdin.readline()
    print(echo(sock), flush=True)


def stream(port, addresses):
    sockets = [(socket.socket(family(address), socket.SOCK_DGRAM), address) for address in addresses]
    stop = threading.Event()
    results = {}
    rounds = 0

    def wait_for_end():
        sys.stdin.read()
        stop.set()

    threading.Thread(target=wait_for_end, daemon=True).start()
    while not stop.is_set():
        for sock, address in sockets:
            try:
                sock.sendto(b"stream", (address, port))
                outcome = "sent"
            except OSError as error:
                outcome = error_name(error)
            results[outcome] = results.get(outcome, 0) + 1
        rounds += 1
        if rounds == 1:
            print("sending", flush=True)
        stop.wait(0.001)
    print(json.dumps({"rounds": rounds, **results}), flush=True)


if __name__ == "__main__":
    if sys.argv[1] == "run":
        run(json.loads(sys.argv[2]))
    elif sys.argv[1] == "hold":
        hold(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    elif sys.argv[1] == "stream":
        stream(int(sys.argv[2]), sys.argv[3:])
