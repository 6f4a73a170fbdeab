#!/usr/bin/env python3
"""Checks of the real pondle-server binary as an operator runs it, on loopback only, each bounded in time.

  cli       --help, --version, errors, PONDLE_* environment variables and flags that win over them

Usage: operations.py SERVER_BINARY DB_URL WHAT [WHAT...]
The database URL is sqlite:PATH or postgresql://...
"""
import json
import os
import signal
import subprocess
import sys
import tempfile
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


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary, db = os.path.abspath(sys.argv[1]), sys.argv[2]
    tests = {"cli": cli_test}
    for what in sys.argv[3:]:
        tests[what](binary, db)


if __name__ == "__main__":
    main()
