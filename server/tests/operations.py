#!/usr/bin/env python3
"""Checks of the real pondle-server binary as an operator runs it, on loopback only, each bounded in time.

  cli       --help, --version, errors, PONDLE_* environment variables and flags that win over them
  observe   health, metrics, one JSON log line per request with its X-Request-Id, --log-level
  freeze    (PostgreSQL) health answers 503 within its time-out while the database is frozen, 200 after

Usage: operations.py SERVER_BINARY DB_URL WHAT [WHAT...]
The database URL is sqlite:PATH or postgresql://...
"""
import json
import os
import signal
import subprocess
import sys
import time
import urllib.error
import urllib.request

OPEN_LIMITS = ["--set", "rate_per_address=1e9", "--set", "burst_per_address=1e9", "--set", "rate_per_token=1e9",
               "--set", "burst_per_token=1e9", "--set", "rate_signin_per_address=1e9",
               "--set", "burst_signin_per_address=1e9"]
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")


def check(condition, message):
    if not condition:
        raise SystemExit("FAILED: " + message)


class Server:
    def __init__(self, binary, args, env=None):
        self.proc = subprocess.Popen([binary, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     env=env, cwd=SOURCE)
        line = self.proc.stdout.readline()
        if "listening on" not in line:
            self.proc.kill()
            raise SystemExit("server did not start: " + line + self.proc.stderr.read())
        self.base = line.split()[-1]

    def stop(self):
        """Stops the server and returns what it logged."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        return self.proc.stderr.read()


def call(base, method, path, body=None, token=None, raw=None, headers=None, timeout=10):
    """(status, parsed JSON body or text, response headers)"""
    data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    req = urllib.request.Request(base + path, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    for name, value in (headers or {}).items():
        req.add_header(name, value)
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            status, text, got = r.status, r.read().decode(), r.headers
    except urllib.error.HTTPError as e:
        status, text, got = e.code, e.read().decode(), e.headers
    try:
        return status, json.loads(text or "null"), got
    except ValueError:
        return status, text, got


def run(binary, args, env=None):
    return subprocess.run([binary, *args], capture_output=True, text=True, timeout=30, env=env, cwd=SOURCE)


def cli_test(binary, db):
    shown = run(binary, ["--help"])
    check(shown.returncode == 0 and "--db" in shown.stdout and shown.stderr == "", "--help: %r" % (shown,))
    for name in ["PONDLE_DB", "PONDLE_PORT", "PONDLE_LOG_LEVEL", "PONDLE_POOL_SIZE", "pool_size", "--log-level"]:
        check(name in shown.stdout, "--help lists " + name)
    version = run(binary, ["--version"])
    wanted = open(os.path.join(SOURCE, "VERSION")).read().strip()
    check(version.returncode == 0 and version.stdout.strip() == "pondle-server " + wanted,
          "--version: %r" % (version,))
    for wrong in (["--db", db], ["--db", db, "--port", "70000"], ["--db", db, "--port=0", "--set", "no_such=1"],
                  ["--db", db, "--port=0", "--log-level=loud"], ["--db", db, "--port=0", "--frobnicate"]):
        refused = run(binary, wrong)
        check(refused.returncode != 0 and refused.stdout == "" and refused.stderr != "",
              "%s is refused on stderr: %r" % (wrong, refused))

    # Everything from the environment; a flag on the command line wins over its variable.
    env = dict(os.environ, PONDLE_DB=db, PONDLE_PORT="0", PONDLE_HOST="192.0.2.1", PONDLE_BODY_LIMIT="1024",
               PONDLE_RATE_PER_ADDRESS="1e9", PONDLE_BURST_PER_ADDRESS="1e9")
    bad = run(binary, [], dict(env, PONDLE_POOL_SIZE="many"))
    check(bad.returncode != 0 and "PONDLE_POOL_SIZE" in bad.stderr, "a bad variable is named: %r" % (bad,))
    big = {"device": "cli-device-0123456789", "name": "x" * 3000}
    server = Server(binary, ["--host=127.0.0.1"], env)
    try:
        status, body, _ = call(server.base, "POST", "/v1/players", big)
        check(status == 413, "PONDLE_BODY_LIMIT applies: %s %s" % (status, body))
    finally:
        server.stop()
    server = Server(binary, ["--host=127.0.0.1", "--set", "body_limit=8192"], env)
    try:
        status, body, _ = call(server.base, "POST", "/v1/players", big)
        check(status == 400, "--set wins over PONDLE_BODY_LIMIT: %s %s" % (status, body))
    finally:
        server.stop()
    print("cli: --help, --version, refusals, environment and flags checked")


def metric(page, series):
    for line in page.splitlines():
        if line.startswith(series + " "):
            return float(line.split()[-1])
    return None


def observe_test(binary, db):
    device = "observe-device-secret-0123456789"
    server = Server(binary, ["--db", db, "--port", "0", *OPEN_LIMITS])
    try:
        status, body, _ = call(server.base, "GET", "/v1/health")
        check(status == 200 and body == {"status": "ok"}, "health: %s %s" % (status, body))
        status, body, headers = call(server.base, "POST", "/v1/players", {"device": device, "name": "Obi"})
        check(status == 201, "sign-in: %s %s" % (status, body))
        token, player, signin_id = body["token"], body["player"], headers.get("X-Request-Id")
        status, _, headers = call(server.base, "GET", "/v1/saves/slot-1", token=token)
        check(status == 404 and headers.get("X-Request-Id") not in (None, "", signin_id), "save: request ids")
        status, _, _ = call(server.base, "GET", "/v1/no/such/thing/at/all")
        check(status == 404, "unknown path: %s" % status)
        status, page, headers = call(server.base, "GET", "/metrics")
        check(status == 200 and headers.get("Content-Type", "").startswith("text/plain"), "metrics: %s" % status)
        for series, least in [('pondle_http_requests_total{method="POST",route="/v1/players",status="201"}', 1),
                              ('pondle_http_requests_total{method="GET",route="/v1/saves/{name}",status="404"}', 1),
                              ('pondle_http_requests_total{method="GET",route="unmatched",status="404"}', 1),
                              ('pondle_http_request_duration_seconds_count{route="/v1/players"}', 1),
                              ("pondle_http_open_connections", 0), ("pondle_verify_queue_depth", 0),
                              ("pondle_storage_pool_timeouts_total", 0)]:
            value = metric(page, series)
            check(value is not None and value >= least, "metrics page has %s >= %s: %s" % (series, least, value))
    finally:
        logged = server.stop()
    lines = [json.loads(line) for line in logged.splitlines() if line.strip()]
    requests = [line for line in lines if line.get("event") == "request"]
    check(len(requests) >= 5, "a log line per request: %s" % logged)
    signin = [line for line in requests if line["id"] == signin_id]
    check(len(signin) == 1, "the sign-in's line carries its X-Request-Id")
    line = signin[0]
    for key, value in [("method", "POST"), ("route", "/v1/players"), ("status", 201), ("player", player),
                       ("address", "127.0.0.1"), ("level", "info")]:
        check(line.get(key) == value, "sign-in log line: %s is %r: %s" % (key, value, line))
    check(isinstance(line.get("ms"), (int, float)) and "time" in line, "the line has a time and a duration")
    check(token not in logged and device not in logged and "Obi" not in logged, "no token, key or body in the log")
    check(any(r["route"] == "unmatched" for r in requests), "unknown paths are logged as unmatched")

    quiet = Server(binary, ["--db", db, "--port", "0", "--log-level=warn", *OPEN_LIMITS])
    call(quiet.base, "GET", "/v1/health")
    logged = quiet.stop()
    check('"request"' not in logged, "--log-level=warn drops request lines: " + logged)
    print("observe: health, metrics, request log lines and ids checked")


def freeze_test(binary, db):
    """Freezes every process of the PostgreSQL cluster (SIGSTOP) under a running server."""
    probe = subprocess.run(["psql", db, "-Atc", "SHOW data_directory"], capture_output=True, text=True, timeout=30)
    check(probe.returncode == 0, "psql: " + probe.stderr)
    postmaster = int(open(os.path.join(probe.stdout.strip(), "postmaster.pid")).readline())
    server = Server(binary, ["--db", db, "--port", "0", "--set", "health_timeout_ms=500", *OPEN_LIMITS])
    try:
        check(call(server.base, "GET", "/v1/health")[0] == 200, "healthy before the freeze")
        # The backends serving the server's connections are among the postmaster's children by now.
        children = subprocess.run(["pgrep", "-P", str(postmaster)], capture_output=True, text=True).stdout.split()
        cluster = [postmaster] + [int(pid) for pid in children]
        for pid in cluster:
            os.kill(pid, signal.SIGSTOP)
        try:
            started = time.monotonic()
            status, body, _ = call(server.base, "GET", "/v1/health", timeout=10)
            took = time.monotonic() - started
            check(status == 503 and body.get("status") == "unavailable" and "reason" in body,
                  "frozen database: %s %s" % (status, body))
            check(took < 5, "the health check answered within its time-out: %.1f s" % took)
        finally:
            for pid in cluster:
                os.kill(pid, signal.SIGCONT)
        deadline = time.monotonic() + 30
        while call(server.base, "GET", "/v1/health")[0] != 200:
            check(time.monotonic() < deadline, "healthy again after the freeze")
            time.sleep(0.2)
    finally:
        server.stop()
    print("freeze: health 503 with a reason while PostgreSQL was frozen, 200 after")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary, db = os.path.abspath(sys.argv[1]), sys.argv[2]
    tests = {"cli": cli_test, "observe": observe_test, "freeze": freeze_test}
    for what in sys.argv[3:]:
        tests[what](binary, db)


if __name__ == "__main__":
    main()
