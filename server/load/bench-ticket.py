#!/usr/bin/env python3
"""How long Play's ticket takes from a server on 127.0.0.1: POST /v1/games as the game sends it when Play is
pressed (a connection of its own, the player's token), wall milliseconds from the request to the whole answer,
median and 99th percentile of each round, the rounds' medians and the load average. The network a phone adds is
not in it; the game waits for the answer up to 2 s (MenuController::NewGameWaitSeconds).

Usage: bench-ticket.py SERVER_BINARY [--requests N] [--rounds R]
Not part of CI; the figures go into server/BENCHMARKS.md by hand.
"""
import argparse
import http.client
import json
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from blackbox import Server, check  # noqa: E402
from tickets import sign_in  # noqa: E402


def one_ticket(server, token):
    """Wall milliseconds of one POST /v1/games on a fresh connection."""
    host, port = server.base.split("//")[1].split(":")
    start = time.perf_counter()
    connection = http.client.HTTPConnection(host, int(port), timeout=30)
    connection.request("POST", "/v1/games", body=b"", headers={"Authorization": "Bearer " + token})
    answer = connection.getresponse()
    body = answer.read()
    spent = (time.perf_counter() - start) * 1000
    connection.close()
    check(answer.status == 201, "a ticket: %d %s" % (answer.status, body[:200]))
    json.loads(body)
    return spent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("server")
    parser.add_argument("--requests", type=int, default=300)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pondle-ticket-")
    # One player asks for every ticket: its token's rate is opened for the measure.
    server = Server(args.server, "sqlite:" + os.path.join(work, "ticket.db"),
                    ["--set", "rate_per_token=100000", "--set", "rate_per_address=100000", "--log-level", "error"])
    try:
        token = sign_in(server, "bench-ticket")
        load_before = os.getloadavg()
        medians, p99s = [], []
        for _ in range(args.rounds):
            times = sorted(one_ticket(server, token) for _ in range(args.requests))
            medians.append(statistics.median(times))
            p99s.append(times[min(len(times) - 1, int(len(times) * 0.99))])
        print(json.dumps({"requests": args.requests, "rounds": args.rounds,
                          "medianMs": [round(m, 3) for m in medians], "p99Ms": [round(p, 3) for p in p99s],
                          "medianOfMediansMs": round(statistics.median(medians), 3),
                          "medianOfP99Ms": round(statistics.median(p99s), 3),
                          "loadBefore": [round(x, 2) for x in load_before],
                          "loadAfter": [round(x, 2) for x in os.getloadavg()]}))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
