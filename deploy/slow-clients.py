#!/usr/bin/env python3
"""The proxy holds the line (deploy/check.sh --live runs it against nginx on loopback): one address holds
COUNT sockets to the HTTPS port and trickles a TLS record's first bytes into them, a byte a second, opening
again each second those nginx closed, as a slow-header attack does; meanwhile another address's requests
through nginx must be answered, each within a few seconds, and nginx must cut every slow socket off after
its header time-out. Then the same first address holds 40 requests open and floods /v1/, and gets nginx's
own 429 past its limits while the other address is still served. Bounded: about 25 s.

Usage: slow-clients.py PORT [--count N] [--slow ADDRESS] [--other ADDRESS]"""
import argparse
import errno
import http.client
import json
import resource
import select
import socket
import ssl
import sys
import time

# nginx's client_header_timeout in the site, and the slack allowed on top of it
HEADER_TIMEOUT = 10
SLACK = 4


def https(port, source, path, timeout=5):
    """(status, content type, seconds) of one GET from `source`; status 0 when it failed."""
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    started = time.monotonic()
    connection = http.client.HTTPSConnection("127.0.0.1", port, timeout=timeout, context=context,
                                             source_address=(source, 0))
    try:
        connection.request("GET", path)
        reply = connection.getresponse()
        reply.read()
        return reply.status, reply.getheader("Content-Type", ""), time.monotonic() - started
    except OSError:
        return 0, "", time.monotonic() - started
    finally:
        connection.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("port", type=int)
    parser.add_argument("--count", type=int, default=800)
    parser.add_argument("--slow", default="127.0.0.2")
    parser.add_argument("--other", default="127.0.0.1")
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, args.count + 256)), hard))

    failures = []

    def open_slow():
        s = socket.socket()
        s.setblocking(False)
        s.bind((args.slow, 0))
        try:
            s.connect(("127.0.0.1", args.port))
        except BlockingIOError:
            pass
        return s

    # socket -> [opened at, bytes sent]; each second the sockets nginx closed are opened again, as an attacker
    # keeps its count
    slow = {open_slow(): [time.monotonic(), 0] for _ in range(args.count)}
    started = time.monotonic()
    # a TLS handshake record's header, then its body a byte at a time
    record = b"\x16\x03\x01\x02\x00" + b"\x01" * 64
    lifetimes = []  # of the sockets nginx closed
    answers = []
    next_trickle = started
    next_request = started + 1

    def cut(s):
        lifetimes.append(time.monotonic() - slow.pop(s)[0])
        s.close()

    while time.monotonic() - started < HEADER_TIMEOUT + SLACK:
        now = time.monotonic()
        if now >= next_trickle:
            while len(slow) < args.count:
                slow[open_slow()] = [time.monotonic(), 0]
            for s, held in list(slow.items()):
                size = 5 if held[1] == 0 else 1
                try:
                    s.send(record[held[1]:held[1] + size])
                    held[1] += size
                except OSError as e:
                    if e.errno in (errno.EPIPE, errno.ECONNRESET):
                        cut(s)
            next_trickle = now + 1
        if now >= next_request:
            # while the slow sockets are held: the other address's page and API calls
            for path in ("/", "/v1/health"):
                status, _, seconds = https(args.port, args.other, path)
                answers.append(seconds)
                if status != 200:
                    failures.append(f"{args.other} got {status or 'no answer'} for {path} "
                                    f"{now - started:.1f} s into the slow sockets")
            next_request = time.monotonic() + 1
        readable, _, _ = select.select(list(slow), [], [], 0.2)
        for s in readable:
            try:
                data = s.recv(4096)
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                data = b""
            if not data:
                cut(s)
    held_longest = max(time.monotonic() - opened for opened, _ in slow.values())
    for s in slow:
        s.close()
    if not answers:
        failures.append("no request of the other address was made")
    if held_longest > HEADER_TIMEOUT + SLACK - 1 or not lifetimes:
        failures.append(f"nginx held a slow socket for {held_longest:.1f} s")

    # requests held open: 40 uploads from the first address whose bodies never come. nginx counts a request
    # once its headers are in, so past its 32 under way it answers 429 at once
    # (before the flood below, which empties the address's bucket of requests a second)
    context = ssl.create_default_context()
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    held = []
    for _ in range(40):
        raw = socket.create_connection(("127.0.0.1", args.port), timeout=5, source_address=(args.slow, 0))
        s = context.wrap_socket(raw)
        s.sendall(b"POST /v1/players HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  b"Content-Length: 100\r\n\r\n")
        held.append(s)
    refused_at_once = 0
    for s in held:
        s.settimeout(0.5 if refused_at_once else 3)
        try:
            if s.recv(64).startswith(b"HTTP/1.1 429"):
                refused_at_once += 1
        except OSError:
            pass
    status, _, _ = https(args.port, args.other, "/v1/health")
    for s in held:
        s.close()
    if refused_at_once != 40 - 32:
        failures.append(f"of 40 requests held open by one address, nginx refused {refused_at_once}, not 8")
    if status != 200:
        failures.append(f"{args.other} got {status} for /v1/health while the other address held 32 requests")


    # a flood of complete requests from the first address: nginx answers its own 429 past the burst
    limited = 0
    for _ in range(4):
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        connection = http.client.HTTPSConnection("127.0.0.1", args.port, timeout=5, context=context,
                                                 source_address=(args.slow, 0))
        try:
            for _ in range(100):
                connection.request("GET", "/v1/health")
                reply = connection.getresponse()
                reply.read()
                # the server's own 429 is JSON; nginx's is its HTML page
                if reply.status == 429 and "text/html" in reply.getheader("Content-Type", ""):
                    limited += 1
        except OSError as e:
            failures.append(f"the flood's connection failed: {e}")
        finally:
            connection.close()
    if limited == 0:
        failures.append("400 quick requests from one address were never limited by nginx")
    status, _, _ = https(args.port, args.other, "/v1/health")
    if status != 200:
        failures.append(f"{args.other} got {status} for /v1/health after the other address's flood")

    print(json.dumps({
        "slow_sockets": args.count,
        "cut": len(lifetimes),
        "cut_after_seconds": [round(min(lifetimes), 1), round(max(lifetimes), 1)] if lifetimes else None,
        "other_requests": len(answers),
        "other_slowest_seconds": round(max(answers), 2) if answers else None,
        "flood_limited_by_nginx": limited,
        "held_requests_refused": refused_at_once,
        "failures": failures,
    }))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
