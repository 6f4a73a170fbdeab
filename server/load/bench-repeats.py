#!/usr/bin/env python3
"""What a repeated run upload costs the server, next to a board read: the server's CPU time (user + system,
from /proc) per request over one kept-alive connection on 127.0.0.1, median of the rounds.

  board read        GET /v1/leaderboards/score with a token
  repeat (200)      the accepted replay sent again by its player (a client that lost the answer): its answer again
  copy (403)        the same text sent by another player
  relabelled (403)  the same game under another player's ticket: a new text, read before it is refused
  body floor (401)  the same text with an unknown token: what carrying the body costs, with two lookups
  ... by its head   repeat, copy and relabelled again, naming the text (Pondle-Replay-Digest) and the game
                    (Pondle-Game-Key) in headers as a client may: answered before the body is read, the
                    body read past and the connection kept; "body unsent": sent with Expect: 100-continue, so
                    the body is never asked for, each on a new connection (its opening counted in the cost)

Usage: bench-repeats.py SERVER_BINARY SIM_BINARY [--requests N] [--rounds R] [--frames F]
Not part of CI; the figures go into server/BENCHMARKS.md by hand.
"""
import argparse
import hashlib
import http.client
import json
import os
import socket
import sqlite3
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


def cost_unsent(server, path, body, token, expected, named, requests):
    """Server CPU microseconds a request sent with Expect: 100-continue, its body never asked for: each on a
    connection of its own, which the server closes after its answer."""
    host, port = server.base.split("//")[1].split(":")
    head = ("POST %s HTTP/1.1\r\nHost: %s\r\nAuthorization: Bearer %s\r\nContent-Type: application/json\r\n"
            "Content-Length: %d\r\nExpect: 100-continue\r\n%s\r\n" %
            (path, host, token, len(body), "".join("%s: %s\r\n" % kv for kv in named.items()))).encode()
    before = cpu_seconds(server.proc.pid)
    for _ in range(requests):
        with socket.create_connection((host, int(port)), timeout=30) as s:
            s.sendall(head)
            answer = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
        status = int(answer.split(b" ", 2)[1])
        check(status == expected, "%s: %d, expected %d" % (path, status, expected))
    return (cpu_seconds(server.proc.pid) - before) / requests * 1e6


def cost(server, method, path, body, token, expected, named=None, requests=2000, unsent=False):
    """Server CPU microseconds a request; `named`: the headers that name the upload's text and game."""
    if unsent:
        return cost_unsent(server, path, body, token, expected, named, requests)
    host, port = server.base.split("//")[1].split(":")
    connection = http.client.HTTPConnection(host, int(port), timeout=30)
    headers = {"Authorization": "Bearer " + token, "Content-Type": "application/json", **(named or {})}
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
        # The game's key as the server computed it (a client computes it from its replay the same way).
        with sqlite3.connect(os.path.join(work, "repeats.db")) as db:
            game_key = db.execute("SELECT replay_key FROM runs").fetchone()[0]

        def named(body, game=""):
            headers = {"Pondle-Replay-Digest": hashlib.sha256(body).hexdigest()}
            if game:
                headers["Pondle-Game-Key"] = game
            return headers
        kinds = [("board read", "GET", "/v1/leaderboards/score", None, ann, 200),
                 ("repeat (200)", "POST", "/v1/runs", text, ann, 200),
                 ("copy (403)", "POST", "/v1/runs", text, bo, 403),
                 ("relabelled (403)", "POST", "/v1/runs", relabelled, cy, 403),
                 ("body floor (401)", "POST", "/v1/runs", text, "unknown-token", 401),
                 ("repeat by its head (200)", "POST", "/v1/runs", text, ann, 200, named(text)),
                 ("copy by its head (403)", "POST", "/v1/runs", text, bo, 403, named(text)),
                 ("relabelled by its head (403)", "POST", "/v1/runs", relabelled, cy, 403,
                  named(relabelled, game_key)),
                 ("repeat by its head, body unsent (200)", "POST", "/v1/runs", text, ann, 200, named(text), True),
                 ("copy by its head, body unsent (403)", "POST", "/v1/runs", text, bo, 403, named(text), True),
                 ("relabelled by its head, body unsent (403)", "POST", "/v1/runs", relabelled, cy, 403,
                  named(relabelled, game_key), True)]
        rounds = {kind[0]: [] for kind in kinds}
        for _ in range(args.rounds):
            for name, *request in kinds:
                unsent = len(request) == 7 and request.pop()
                rounds[name].append(cost(server, *request, requests=args.requests, unsent=unsent))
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
