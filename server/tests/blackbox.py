#!/usr/bin/env python3
"""Black-box checks of the real pondle-server binary, on loopback only, each bounded in time.

  kill      kill -9 the server during a stream of writes; after a restart every acknowledged write is there
  two       two server processes on one PostgreSQL serve the same players, saves and boards
  workers   two API servers without workers of their own and `pondle-server verify` processes on one database:
            uploads queued on either are played by the workers and answered on both; a worker killed while
            it plays an upload leaves it to another once its lease runs out
  limits    two API servers on one database (with --ranks: counting in Redis) allow an address what one
            would: flooding both, about its burst between them, not a burst from each; reaching one, its
            whole burst there

Usage: blackbox.py SERVER_BINARY DB_URL kill|two|workers|limits [--replays DIR] [--ranks redis://HOST:PORT]
The database URL is sqlite:PATH or postgresql://...; `two` needs PostgreSQL (and both servers use the rank
index with --ranks).
"""
import base64
import glob
import hashlib
import http.client
import json
import os
import random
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


def key(label):
    """A device key as the game makes one (URL-safe base64, 256 bits), standing for a test's label."""
    return base64.urlsafe_b64encode(hashlib.sha256(label.encode()).digest()).decode().rstrip("=")


class Server:
    def __init__(self, binary, db, extra=()):
        # The log (a line per request) goes to a file: a pipe nobody reads would fill and stall the server.
        self.log = tempfile.TemporaryFile(mode="w+")
        self.proc = subprocess.Popen([binary, "--db", db, "--port", "0", *OPEN_LIMITS, *extra],
                                     stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if "listening on" not in line:
            self.proc.wait(10)
            self.log.seek(0)
            raise SystemExit("server did not start: " + line + self.log.read())
        self.base = line.split()[-1]

    def kill(self):
        self.proc.send_signal(signal.SIGKILL)
        self.proc.wait(10)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


def call(base, method, path, body=None, token=None, raw=None, timeout=10):
    data = raw if raw is not None else (json.dumps(body).encode() if body is not None else None)
    req = urllib.request.Request(base + path, data=data, method=method)
    req.add_header("Content-Type", "application/json")
    if token:
        req.add_header("Authorization", "Bearer " + token)
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, json.loads(r.read() or b"null")
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read() or b"null")


def upload_run(base, raw, token, timeout=60):
    """POST /v1/runs, then the run's answer once the server has played it (an upload is queued: 202)."""
    status, answer = call(base, "POST", "/v1/runs", raw=raw, token=token, timeout=timeout)
    deadline = time.time() + timeout
    while status == 202 and time.time() < deadline:
        time.sleep(0.05)
        status, answer = call(base, "GET", answer["result"], token=token, timeout=timeout)
    return status, answer


def check(condition, message):
    if not condition:
        raise SystemExit("FAILED: " + message)


def kill_test(binary, db):
    server = Server(binary, db)
    stop = threading.Event()
    writers = []

    def writer(n):
        state = {"device": key("kill-device-%06d" % n), "acked": None, "inflight": None, "token": None, "player": None}
        writers.append(state)
        status, body = call(server.base, "POST", "/v1/players", {"device": state["device"], "name": "W%d" % n})
        check(status == 201, "sign-in %d: %s" % (status, body))
        state["token"], state["player"] = body["token"], body["player"]
        version, i = 0, 0
        while not stop.is_set():
            i += 1
            payload = base64.b64encode(("%d:%d" % (n, i)).encode()).decode()
            state["inflight"] = payload
            try:
                status, body = call(server.base, "PUT", "/v1/saves/game",
                                    {"baseVersion": version, "bytes": payload, "playedMinutes": i}, state["token"], timeout=5)
            except Exception:
                return  # the server died under this request: it was never acknowledged
            if status != 200:
                return
            version = body["version"]
            state["acked"] = (version, payload)

    threads = [threading.Thread(target=writer, args=(n,)) for n in range(8)]
    for t in threads:
        t.start()
    # The kill comes once every writer is writing (sign-ins take longer on a busy machine), mid-stream.
    deadline = time.time() + 20
    while time.time() < deadline and (len(writers) < 8 or not all(w["acked"] for w in writers)):
        time.sleep(0.05)
    time.sleep(1.0)
    # On SQLite, saves that queue for their turn share one commit: the kill comes amid such shared commits.
    with urllib.request.urlopen(server.base + "/metrics", timeout=10) as r:
        metrics = dict(line.split(" ", 1) for line in r.read().decode().splitlines() if line and line[0] != "#")
    server.kill()
    stop.set()
    for t in threads:
        t.join(15)
    acked = sum(1 for w in writers if w["acked"])
    check(acked == len(writers), "every writer had writes acknowledged before the kill")

    if db.startswith("sqlite:"):
        writes, commits = int(metrics["pondle_storage_writes_committed_total"]), int(metrics["pondle_storage_write_commits_total"])
        check(writes > commits, "SQLite writes shared commits before the kill (%d writes, %d commits)" % (writes, commits))
        print("kill: before the kill %d SQLite writes were committed in %d transactions" % (writes, commits))

    server = Server(binary, db)
    try:
        total = 0
        for w in writers:
            status, body = call(server.base, "GET", "/v1/saves/game", token=w["token"])
            check(status == 200, "token of %s still valid and its save there: %d" % (w["device"], status))
            version, payload = w["acked"]
            total += version
            # The write in flight at the kill may have landed too (never acknowledged, but not lost either).
            check(body["version"] == version and body["bytes"] == payload
                  or body["version"] == version + 1 and body["bytes"] == w["inflight"],
                  "%s: acknowledged v%d, found v%d" % (w["device"], version, body["version"]))
            status, again = call(server.base, "POST", "/v1/players", {"device": w["device"]})
            check(status == 200 and again["player"] == w["player"], "player of %s kept" % w["device"])
        print("kill: %d acknowledged saves by %d writers, all present after kill -9 and restart" % (total, len(writers)))
    finally:
        server.stop()


def two_test(binary, db, replays, extra=()):
    # The recorded replays carry no ticket from the server: these servers rank such runs.
    extra = ["--set", "untimed_runs_ranked=1", *extra]
    a, b = Server(binary, db, extra), Server(binary, db, extra)
    try:
        status, first = call(a.base, "POST", "/v1/players", {"device": key("two-servers-device-1"), "name": "Ann"})
        check(status == 201, "sign-in on A")
        status, again = call(b.base, "POST", "/v1/players", {"device": key("two-servers-device-1")})
        check(status == 200 and again["player"] == first["player"], "B knows A's player")
        check(call(b.base, "GET", "/v1/saves/game", token=first["token"])[0] == 404, "A's token valid on B")

        versions, lock = [], threading.Lock()

        def saver(server, n):
            for i in range(20):
                status, body = call(server.base, "PUT", "/v1/saves/game",
                                    {"baseVersion": 0, "bytes": "", "playedMinutes": i}, again["token"])
                check(status == 200, "save on %s: %d" % (server.base, status))
                with lock:
                    versions.append(body["version"])

        threads = [threading.Thread(target=saver, args=(a if n % 2 else b, n)) for n in range(6)]
        for t in threads:
            t.start()
        for t in threads:
            t.join(60)
        check(sorted(versions) == list(range(1, 121)), "concurrent saves on two servers: every version once")
        check(call(a.base, "GET", "/v1/saves/game", token=first["token"])[1]["version"] == 120, "A reads B's saves")

        if replays:
            players = []
            for n, path in enumerate(replays):
                status, p = call((a, b)[n % 2].base, "POST", "/v1/players", {"device": key("two-servers-runner-%04d" % n)})
                players.append(p)
                with open(path, "rb") as f:
                    status, run = upload_run((a, b)[n % 2].base, f.read(), p["token"])
                check(status == 200, "run %s on %s: %d %s" % (path, (a, b)[n % 2].base, status, run))
                with open(path, "rb") as f:
                    status, again = call((b, a)[n % 2].base, "POST", "/v1/runs", raw=f.read(), token=p["token"], timeout=60)
                check(status == 200 and again["run"] == run["run"],
                      "the same replay on the other server is the same run: %d %s" % (status, again))
            board_a = call(a.base, "GET", "/v1/leaderboards/score?limit=100")[1]["entries"]
            board_b = call(b.base, "GET", "/v1/leaderboards/score?limit=100")[1]["entries"]
            check(board_a == board_b and len(board_a) == len(replays), "both servers show one board")
            if extra:  # the first reads came from the database while the index was built; now from the index
                time.sleep(1)
                for server in (a, b):
                    check(call(server.base, "GET", "/v1/leaderboards/score?limit=100")[1]["entries"] == board_a,
                          "the index agrees with the database on %s" % server.base)
                    for n, p in enumerate(players):
                        me = call(server.base, "GET", "/v1/leaderboards/score", token=p["token"])[1]["me"]
                        check(board_a[me["rank"] - 1]["player"] == p["player"], "runner %d's rank" % n)
        print("two: one player, %d saves and %d runs across two servers%s, consistent"
              % (len(versions), len(replays), " with a rank index" if extra else ""))
    finally:
        a.stop()
        b.stop()


def limits_test(binary, db, extra=()):
    burst = 20
    extra = ["--set", "rate_per_address=0.01", "--set", "burst_per_address=%d" % burst,
             "--trusted-proxy", "127.0.0.1/32", *extra]
    a, b = Server(binary, db, extra), Server(binary, db, extra)
    try:
        # Each server notes itself in the database every 5 seconds: by then the first has seen the second.
        time.sleep(5.5)
        prefix = "10.%d.%d." % (random.randrange(256), random.randrange(256))  # new to a Redis kept between runs

        def flood(servers, address, seconds=1.5):
            allowed, sent, deadline = 0, 0, time.time() + seconds
            while time.time() < deadline:
                req = urllib.request.Request(servers[sent % len(servers)].base + "/v1/config/level.json")
                req.add_header("X-Forwarded-For", address)
                try:
                    with urllib.request.urlopen(req, timeout=10) as r:
                        allowed += r.status == 200
                except urllib.error.HTTPError as e:
                    check(e.code == 429, "a flooded address answered %d" % e.code)
                sent += 1
            return allowed, sent

        both, sent = flood((a, b), prefix + "1")
        # A burst from each server would be twice the burst; the servers' margin is at most one burst, spent
        # while each still sees the level the other had not yet told.
        check(burst - 1 <= both < 2 * burst,
              "an address flooding two servers: %d of %d allowed, burst %d" % (both, sent, burst))
        one, sent_one = flood((a,), prefix + "2")
        check(one == burst, "an address reaching one of two servers: %d of %d allowed, burst %d" % (one, sent_one, burst))
        print("limits: an address flooding two servers had %d of %d allowed, one reaching one server %d of %d "
              "(burst %d)%s" % (both, sent, one, sent_one, burst, ", counted in Redis" if "--ranks" in extra else ""))
    finally:
        a.stop()
        b.stop()


def start_workers(binary, db, extra=()):
    """A `pondle-server verify` process; it prints a line once its workers are running."""
    log = tempfile.TemporaryFile(mode="w+")
    proc = subprocess.Popen([binary, "verify", "--db", db, *extra], stdout=subprocess.PIPE, stderr=log, text=True)
    line = proc.stdout.readline()
    if "workers" not in line:
        proc.wait(10)
        log.seek(0)
        raise SystemExit("verification workers did not start: " + line + log.read())
    return proc


def workers_test(binary, db, replays):
    check(len(replays) >= 3, "the workers test needs three replays or more")
    extra = ["--set", "untimed_runs_ranked=1", "--set", "verify_lease_seconds=2", "--set", "verify_poll_ms=20"]
    a, b = (Server(binary, db, [*extra, "--set", "verify_workers=0"]) for _ in range(2))
    first = start_workers(binary, db, [*extra, "--set", "verify_workers=1"])
    second = None
    try:
        players = []
        for n, path in enumerate(replays):
            status, p = call((a, b)[n % 2].base, "POST", "/v1/players", {"device": key("workers-runner-%04d" % n)})
            check(status == 201, "sign-in %d: %s" % (n, status))
            players.append(p)
        # The first worker process is killed as it plays an upload: one it holds reads "verifying".
        killed_on = None
        for n, path in enumerate(replays):
            with open(path, "rb") as f:
                status, queued = call((a, b)[n % 2].base, "POST", "/v1/runs", raw=f.read(), token=players[n]["token"])
            check(status == 202, "upload %d answered at once: %s %s" % (n, status, queued))
            players[n]["run"] = queued["result"]
            # Asked for over one kept-open connection, a few times a millisecond: a play takes tens of them.
            host, port = (b, a)[n % 2].base.split("//")[1].split(":")
            asking = http.client.HTTPConnection(host, int(port), timeout=10)
            deadline = time.time() + 30
            while killed_on is None and time.time() < deadline:
                asking.request("GET", queued["result"], headers={"Authorization": "Bearer " + players[n]["token"]})
                answer = asking.getresponse()
                status, state = answer.status, json.loads(answer.read() or b"null")
                if status == 202 and state["state"] == "verifying":
                    first.send_signal(signal.SIGKILL)
                    first.wait(10)
                    killed_on = n
                if status != 202:
                    break
            asking.close()
            if killed_on is not None:
                break
        check(killed_on is not None, "the worker was never caught playing an upload")
        # A second worker process takes what the first held once its lease has run out, and the rest.
        second = start_workers(binary, db, [*extra, "--set", "verify_workers=2"])
        for n, path in enumerate(replays):
            if "run" not in players[n]:
                with open(path, "rb") as f:
                    status, queued = call((a, b)[n % 2].base, "POST", "/v1/runs", raw=f.read(),
                                          token=players[n]["token"])
                check(status == 202, "upload %d answered at once: %s %s" % (n, status, queued))
                players[n]["run"] = queued["result"]
        for n, p in enumerate(players):
            deadline, status = time.time() + 60, 202
            while status == 202 and time.time() < deadline:
                time.sleep(0.05)
                status, answer = call((b, a)[n % 2].base, "GET", p["run"], token=p["token"])
            check(status == 200 and answer["ranked"], "upload %d played by the workers: %s %s" % (n, status, answer))
        board_a = call(a.base, "GET", "/v1/leaderboards/score?limit=100")[1]["entries"]
        check(len(board_a) == len(replays) and board_a == call(b.base, "GET", "/v1/leaderboards/score?limit=100")[1][
            "entries"], "every run on the one board")
        print("workers: %d uploads queued on two API servers, played by verify processes; the one held by the "
              "worker killed at upload %d was played by another after its lease" % (len(replays), killed_on))
    finally:
        for proc in (first, second):
            if proc and proc.poll() is None:
                proc.terminate()
                proc.wait(10)
        a.stop()
        b.stop()


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary, db, what = sys.argv[1:4]
    replays = []
    if "--replays" in sys.argv:
        replays = sorted(glob.glob(os.path.join(sys.argv[sys.argv.index("--replays") + 1], "*.json")))
    if what == "kill":
        kill_test(binary, db)
    elif what == "two":
        ranks = ["--ranks", sys.argv[sys.argv.index("--ranks") + 1]] if "--ranks" in sys.argv else []
        two_test(binary, db, replays, ranks)
    elif what == "workers":
        workers_test(binary, db, replays)
    elif what == "limits":
        limits_test(binary, db, ["--ranks", sys.argv[sys.argv.index("--ranks") + 1]] if "--ranks" in sys.argv else [])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
