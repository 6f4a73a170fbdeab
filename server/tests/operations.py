#!/usr/bin/env python3
"""Checks of the real pondle-server binary as an operator runs it, on loopback only, each bounded in time.

  cli       --help, --version, errors, PONDLE_* environment variables and flags that win over them
  observe   health, metrics, one JSON log line per request with its X-Request-Id, --log-level
  freeze    (PostgreSQL) health answers 503 within its time-out while the database is frozen, 200 after
  admin     every `pondle-server admin` command against a running server's database (needs --replays DIR)
  backup    SQLite: `admin backup` while the server writes, and a server on the copy serves the same boards;
            PostgreSQL: a pg_dump restored with pg_restore into a new database serves the same boards

Usage: operations.py SERVER_BINARY DB_URL WHAT [WHAT...] [--replays DIR]

The database URL is sqlite:PATH or postgresql://...
"""
import glob
import json
import os
import signal
import subprocess
import sys
import tempfile
import threading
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
        # The log goes to a file: a pipe read only at the end would fill and stall the server.
        self.log = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen([binary, *args], stdout=subprocess.PIPE, stderr=self.log, text=True,
                                     env=env, cwd=SOURCE)
        line = self.proc.stdout.readline()
        if "listening on" not in line:
            self.proc.kill()
            raise SystemExit("server did not start: " + line + self.stop())
        self.base = line.split()[-1]

    def stop(self):
        """Stops the server and returns what it logged."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(10)
        self.log.seek(0)
        return self.log.read()


def upload_run(base, raw, token, timeout=60):
    """POST /v1/runs, then the run's answer once the server has played it (an upload is queued: 202)."""
    status, answer, _ = call(base, "POST", "/v1/runs", raw=raw, token=token, timeout=timeout)
    deadline = time.time() + timeout
    while status == 202 and time.time() < deadline:
        time.sleep(0.05)
        status, answer, _ = call(base, "GET", answer["result"], token=token, timeout=timeout)
    return status, answer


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
    db = fresh_database(db, "observe")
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
                              ("pondle_http_open_connections", 1), ("pondle_verify_queue_depth", 0),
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


def admin(binary, db, *args):
    """(exit status, JSON lines printed, stderr)"""
    done = run(binary, ["admin", "--db", db, *args])
    lines = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
    return done.returncode, lines, done.stderr


def sql(db, statement):
    """Runs one statement on the database behind the server's back (to fake a stored run gone wrong)."""
    if db.startswith("sqlite:"):
        import sqlite3
        with sqlite3.connect(db[len("sqlite:"):], timeout=10) as connection:
            connection.execute(statement)
        return
    done = subprocess.run(["psql", db, "-qAtc", statement], capture_output=True, text=True, timeout=30)
    check(done.returncode == 0, "psql: " + done.stderr)


def board(base, name="score", period="all"):
    status, body, _ = call(base, "GET", "/v1/leaderboards/%s?period=%s&limit=100" % (name, period))
    check(status == 200, "board %s: %s" % (name, status))
    return [(e["name"], e["score"], e["time"]) for e in body["entries"]]


def all_boards(base):
    return {(b, p): board(base, b, p) for b in ("score", "level") for p in ("all", "day")}


def upload_games(base, replays, players):
    """Signs the players in, and each uploads one recorded game; their tokens and ids."""
    signed = {}
    for i, name in enumerate(players):
        status, body, _ = call(base, "POST", "/v1/players", {"device": "admin-device-%s-Zk3q9TmxR2vLp8Wn4s" % name, "name": name})
        check(status == 201, "sign-in %s: %s %s" % (name, status, body))
        signed[name] = body
        with open(replays[i], "rb") as replay:
            status, body = upload_run(base, replay.read(), body["token"])
        check(status == 200, "run of %s: %s %s" % (name, status, body))
    return signed


def fresh_database(db, name):
    """A new, empty database next to `db`: a file beside it, or a database of its own on the same server."""
    if db.startswith("sqlite:"):
        path = "%s.%s.db" % (db[len("sqlite:"):], name)
        for suffix in ("", "-wal", "-shm"):
            if os.path.exists(path + suffix):
                os.remove(path + suffix)
        return "sqlite:" + path
    name = "%s_%d" % (name, os.getpid())
    sql(db, "DROP DATABASE IF EXISTS " + name)  # names of our own making, never outside input
    sql(db, "CREATE DATABASE " + name)
    return db.rsplit("/", 1)[0] + "/" + name


def admin_test(binary, db, replays):
    check(len(replays) >= 3, "admin needs three recorded games (--replays)")
    db = fresh_database(db, "admin")
    # The recorded games carry no ticket from the server: this server ranks such runs.
    # The recorded games carry no ticket from the server: this server ranks such runs.
    server = Server(binary, ["--db", db, "--port", "0", *OPEN_LIMITS, "--set", "untimed_runs_ranked=1"])
    try:
        signed = upload_games(server.base, replays, ["Ann", "Bo"])
        ann, bo = signed["Ann"]["player"], signed["Bo"]["player"]
        status, _, _ = call(server.base, "PUT", "/v1/saves/slot-1",
                            {"baseVersion": 0, "bytes": "aGVsbG8gd29ybGQh", "playedMinutes": 3},
                            token=signed["Ann"]["token"])
        check(status == 200, "save: %s" % status)

        rc, lines, _ = admin(binary, db, "players")
        check(rc == 0 and [l["name"] for l in lines] == ["Ann", "Bo"], "players: %s" % lines)
        rc, lines, _ = admin(binary, db, "players", "--name=ann", "--limit", "5")
        check(rc == 0 and [l["player"] for l in lines] == [ann], "players --name: %s" % lines)
        rc, lines, _ = admin(binary, db, "player", str(ann))
        check(rc == 0 and len(lines) == 1, "player: %s" % lines)
        detail = lines[0]
        check(len(detail["runs"]) == 1 and detail["runs"][0]["replayBytes"] > 0, "player's runs: %s" % detail)
        check(len(detail["bests"]) == 4 and detail["saves"][0]["bytes"] == 12, "bests and saves: %s" % detail)
        ann_run = detail["runs"][0]["run"]

        blocklist = os.path.join(SOURCE, "server", "names-blocklist.txt")
        rc, lines, _ = admin(binary, db, "rename", str(ann), "Annie", "--names-blocklist", blocklist)
        check(rc == 0 and "Annie" in [e[0] for e in board(server.base)], "rename: %s" % lines)
        # The rules a player's own choice meets: Bo's lookalike (a Cyrillic В), staff words in disguise, the
        # generated form, an invisible character.
        for refused in ("\u0412o", "\u0430dm\u0456n", "4dm1n", "Frog1234", "Frog \u0661\u0662\u0663\u0664",
                        "An\u200bnie", "bad\u202ename"):
            rc, _, err = admin(binary, db, "rename", str(ann), refused, "--names-blocklist", blocklist)
            check(rc == 1 and "error" in err, "rename to %r is refused: %s %s" % (refused, rc, err))
        rc, _, err = admin(binary, db, "rename", str(ann), "Annie")
        check(rc == 2 and "--force" in err, "rename without the blocklist says what it needs: %s" % err)
        rc, lines, _ = admin(binary, db, "rename", str(ann), "Pondle Team", "--force")
        check(rc == 0 and lines == [{"player": ann, "name": "Pondle Team", "forced": True}] and
              "Pondle Team" in [e[0] for e in board(server.base)], "rename --force skips the rules: %s" % lines)
        rc, lines, _ = admin(binary, db, "rename", str(ann), "Annie", "--names-blocklist", blocklist)
        check(rc == 0, "Annie again: %s" % lines)

        before = all_boards(server.base)
        rc, _, _ = admin(binary, db, "ban", str(bo))
        check(rc == 0, "ban")
        check(all("Bo" not in [e[0] for e in entries] for entries in all_boards(server.base).values()),
              "a banned player leaves every board")
        with open(replays[2], "rb") as replay:
            status = call(server.base, "POST", "/v1/runs", raw=replay.read(), token=signed["Bo"]["token"])[0]
        check(status == 403, "a banned player's upload is refused: %s" % status)
        status, _, _ = call(server.base, "POST", "/v1/players", {"device": "admin-device-Bo-Zk3q9TmxR2vLp8Wn4s"})
        check(status == 403, "a banned player's sign-in is refused: %s" % status)
        rc, lines, _ = admin(binary, db, "player", str(bo))
        check(lines[0]["banned"] is True, "player shows the ban")
        rc, _, _ = admin(binary, db, "unban", str(bo))
        check(rc == 0 and all_boards(server.base) == before, "unban brings the same bests back")

        rc, lines, _ = admin(binary, db, "reverify")
        check(rc == 0 and lines[-1] == {"checked": 2, "failed": 0}, "reverify: %s" % lines)
        rc, lines, _ = admin(binary, db, "reverify", "--since", "2999-01-01")
        check(rc == 0 and lines[-1] == {"checked": 0, "failed": 0}, "reverify --since: %s" % lines)
        sql(db, "UPDATE runs SET score = score + 1 WHERE player = %d" % bo)
        rc, lines, _ = admin(binary, db, "reverify")
        check(rc == 3 and lines[-1] == {"checked": 2, "failed": 1} and lines[0]["player"] == bo and
              lines[0]["verifies"] is False, "reverify finds the run that no longer verifies: %s" % lines)
        rc, lines, _ = admin(binary, db, "recompute-bests")
        check(rc == 0 and lines == [{"recomputed": 2}], "recompute-bests: %s" % lines)
        bo_score = [e for e in board(server.base) if e[0] == "Bo"][0][1]
        check(bo_score == [e for e in before[("score", "all")] if e[0] == "Bo"][0][1] + 1,
              "recompute-bests rebuilds the board from the runs")

        rc, lines, _ = admin(binary, db, "remove-run", ann_run)
        check(rc == 0 and lines == [{"removed": ann_run, "player": ann}], "remove-run: %s" % lines)
        check([e[0] for e in board(server.base)] == ["Bo"], "the removed run's best left the board")
        rc, _, err = admin(binary, db, "remove-run", ann_run)
        check(rc == 1 and "no run" in err, "removing it again: %s" % err)
        for wrong in (["player", "999999"], ["ban", "999999"], ["frobnicate"], ["player", "x"]):
            rc, _, err = admin(binary, db, *wrong)
            check(rc != 0 and err, "admin %s fails on stderr" % wrong)
    finally:
        server.stop()
    print("admin: players, player, rename, ban, unban, reverify, recompute-bests and remove-run checked")


def backup_test(binary, db, replays):
    check(len(replays) >= 4, "backup needs four recorded games (--replays)")
    db = fresh_database(db, "backup")
    work = tempfile.mkdtemp(prefix="pondle-backup.")
    # The recorded games carry no ticket from the server: this server ranks such runs.
    # The recorded games carry no ticket from the server: this server ranks such runs.
    server = Server(binary, ["--db", db, "--port", "0", *OPEN_LIMITS, "--set", "untimed_runs_ranked=1"])
    restored = None
    try:
        signed = upload_games(server.base, replays[2:], ["Cy", "Di"])
        boards = all_boards(server.base)
        # Saves go on while the copy is taken.
        stop = threading.Event()
        writes = []

        def writer():
            version = 0
            while not stop.is_set():
                status, body, _ = call(server.base, "PUT", "/v1/saves/slot", token=signed["Cy"]["token"],
                                       body={"baseVersion": version, "bytes": "c2F2ZWQ=", "playedMinutes": 1})
                if status == 200:
                    version = body["version"]
                    writes.append(version)

        thread = threading.Thread(target=writer)
        thread.start()
        try:
            time.sleep(0.3)
            if db.startswith("sqlite:"):
                copy = os.path.join(work, "copy.db")
                rc, lines, err = admin(binary, db, "backup", copy)
                check(rc == 0 and lines == [{"backup": copy}], "backup: %s %s" % (lines, err))
                rc, _, err = admin(binary, db, "backup", copy)
                check(rc == 1 and "exists" in err, "a backup never overwrites a file")
                restored_db = "sqlite:" + copy
            else:
                dump = os.path.join(work, "pondle.dump")
                done = subprocess.run(["pg_dump", "--format=custom", "--file", dump, db], capture_output=True,
                                      text=True, timeout=60)
                check(done.returncode == 0, "pg_dump: " + done.stderr)
                restored_db = fresh_database(db, "restored")
                done = subprocess.run(["pg_restore", "--no-owner", "--dbname", restored_db, dump],
                                      capture_output=True, text=True, timeout=60)
                check(done.returncode == 0, "pg_restore: " + done.stderr)
        finally:
            stop.set()
            thread.join(30)
        check(len(writes) > 0, "saves were written during the backup")
        restored = Server(binary, ["--db", restored_db, "--port", "0", *OPEN_LIMITS,
                                   "--set", "untimed_runs_ranked=1"])
        check(all_boards(restored.base) == boards, "the restored copy serves the same boards")
        status, body, _ = call(restored.base, "POST", "/v1/players", {"device": "admin-device-Cy-Zk3q9TmxR2vLp8Wn4s"})
        check(status == 200 and body["player"] == signed["Cy"]["player"], "the copy knows the players")
        status, body, _ = call(restored.base, "GET", "/v1/saves/slot", token=body["token"])
        check(status == 200 and 1 <= body["version"] <= max(writes) + 1, "the copy has the save: %s" % body)
    finally:
        server.stop()
        if restored:
            restored.stop()
        subprocess.run(["rm", "-rf", work])
    print("backup: a copy taken while the server wrote serves the same boards (%s)" % db.split(":")[0])


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary, db = os.path.abspath(sys.argv[1]), sys.argv[2]
    args, replays = sys.argv[3:], []
    if "--replays" in args:
        at = args.index("--replays")
        replays = sorted(glob.glob(os.path.join(args[at + 1], "*.json")))
        del args[at:at + 2]
    tests = {"cli": cli_test, "observe": observe_test, "freeze": freeze_test,
             "admin": lambda b, d: admin_test(b, d, replays), "backup": lambda b, d: backup_test(b, d, replays)}
    for what in args:
        tests[what](binary, db)


if __name__ == "__main__":
    main()
