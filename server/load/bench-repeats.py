#!/usr/bin/env python3
"""What a repeated run upload costs the server, next to a board read: the server's CPU time (user + system,
from /proc) per request over one kept-alive connection on 127.0.0.1, median of the rounds.

  board read        GET /v1/leaderboards/score with a token
  repeat (200)      the accepted replay sent again by its player (a client that lost the answer): its answer again
  copy (403)        the same text sent by another player
  relabelled (403)  the same game under another player's ticket: a new text, read before it is refused
  body floor (401)  the same text with an unknown token: what carrying the body costs, with two lookups

Usage: bench-repeats.py SERVER_BINARY SIM_BINARY [--requests N] [--rounds R] [--frames F]
Not part of CI; the figures go into server/BENCHMARKS.md by hand.
"""
import argparse
import http.client
import json
import os
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from blackbox import Server, check, upload_run  # noqa: E402
from tickets import play, sign_in, ticket  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cost(server, method, path, body, token, expected, requests):
    """Server CPU microseconds a request."""
    host, port = server.base.split("//")[1].split(":")
    connection = http.client.HTTPConnection(host, int(port), timeout=30)
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json"}
    before = cpu_seconds(server.proc.pid)
    for _ in range(requests):
        connection.request(method, path, body=body, headers=headers)
        answer = connection.getresponse()
        answer.read()
        check(answer.status == expected, "%s %s: %d, expected %d" % (method, path, answer.status, expected))
    spent = cpu_seconds(server.proc.pid) - before
    connection.close()
    return spent / requests * 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("server")
    parser.add_argument("sim")
    parser.add_argument("--requests", type=int, default=2000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--frames", type=int, default=3600, help="ticks of the game the bot plays")
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="pondle-repeats-")
    # The bot plays faster than the clock: the ticket's wall-time bound is opened for this measure.
    server = Server(args.server, "sqlite:" + os.path.join(work, "repeats.db"),
                    ["--set", "ticket_slack_seconds=100000", "--set", "refusals_stopped=1000000",
                     "--set", "refusals_slowed=1000000", "--log-level", "error"])
    try:
        ann, bo, cy = (sign_in(server, who) for who in ("bench-ann", "bench-bo", "bench-cy"))
        issued = ticket(server, ann)
        replay = play(args.sim, work, issued["seed"], issued["ticket"], frames=args.frames)
        text = json.dumps(replay).encode()
        status, answer = upload_run(server.base, text, ann)
        check(status == 200, "the genuine game: %s %s" % (status, answer))
        relabelled = json.dumps(dict(replay, ticket=ticket(server, cy)["ticket"])).encode()
        kinds = [("board read", "GET", "/v1/leaderboards/score", None, ann, 200),
                 ("repeat (200)", "POST", "/v1/runs", text, ann, 200),
                 ("copy (403)", "POST", "/v1/runs", text, bo, 403),
                 ("relabelled (403)", "POST", "/v1/runs", relabelled, cy, 403),
                 ("body floor (401)", "POST", "/v1/runs", text, "unknown-token", 401)]
        rounds = {kind[0]: [] for kind in kinds}
        for _ in range(args.rounds):
            for name, *request in kinds:
                rounds[name].append(cost(server, *request, args.requests))
        board = statistics.median(rounds["board read"])
        print("replay: %d bytes, %d ticks; %d requests x %d rounds; load average %s" %
              (len(text), replay["result"]["ticks"], args.requests, args.rounds,
               " ".join(open("/proc/loadavg").read().split()[:3])))
        print("| request | server CPU a request (median) | x board read |")
        print("|---|---|---|")
        for name, *_ in kinds:
            median = statistics.median(rounds[name])
            print("| %s | %.0f us | %.2f |" % (name, median, median / board))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
