#!/usr/bin/env python3
"""Black-box checks of the real pondle-server binary that no crowd can take a player's account from them, on
loopback only (many 127.x source addresses), each bounded in time.

  claims    a guessing flood of transfer codes from many addresses; meanwhile a player claims their own
            code from a fresh address and is let in at once
  full      (SQLite) a database that can no longer grow: health says so while reads are still served
  http      HEAD as GET without a body, Host required on HTTP/1.1, media types without case, a long method
            cut in the log
  pgrestart (PostgreSQL) the database restarts under a server whose pool holds open sessions: every request
            after it is served (needs PONDLE_TEST_POSTGRES_DATA)

Usage: trust.py SERVER_BINARY DB_URL claims|full|http|pgrestart
"""
import base64
import glob
import http.client
import json
import os
import random
import resource
import signal
import socket
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blackbox import OPEN_LIMITS, Server, call, check, key  # noqa: E402

CROCKFORD = "0123456789ABCDEFGHJKMNPQRSTVWXYZ"


def post_from(address, base, path, body, connection=None):
    """POSTs from a source address of our choosing; (status, parsed body, the connection to reuse)."""
    host, port = base.split("//")[1].split(":")
    if connection is None:
        connection = http.client.HTTPConnection(host, int(port), timeout=10, source_address=(address, 0))
    try:
        connection.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})
        answer = connection.getresponse()
        text = answer.read()
        if answer.getheader("Connection", "").lower() == "close":
            connection.close()
            connection = None
        return answer.status, json.loads(text or b"null"), connection
    except (OSError, http.client.HTTPException):
        connection.close()
        return None, None, None


def claims_test(binary, db):
    server = Server(binary, db)
    try:
        status, ann = call(server.base, "POST", "/v1/players", {"device": key("claims-ann"), "name": "Ann Claims"})
        check(status in (200, 201), "Ann signs in: %s %s" % (status, ann))
        status, issued = call(server.base, "POST", "/v1/players/me/transfer", None, ann["token"])
        check(status == 201 and len(issued["code"]) == 19, "a code of 16 characters: %s %s" % (status, issued))

        stop = threading.Event()
        statuses = {}
        lock = threading.Lock()

        def guesser(address):
            connection, rng = None, random.Random(address)
            while not stop.is_set():
                guess = "-".join("".join(rng.choice(CROCKFORD) for _ in range(4)) for _ in range(4))
                status, _, connection = post_from(address, server.base, "/v1/players/claim",
                                                  {"code": guess, "device": key("guesser-" + address)}, connection)
                with lock:
                    statuses[status] = statuses.get(status, 0) + 1

        addresses = ["127.0.%d.%d" % (1 + n // 200, 1 + n % 200) for n in range(60)]
        threads = [threading.Thread(target=guesser, args=(a,)) for a in addresses]
        for t in threads:
            t.start()
        time.sleep(1.5)  # every flooding address has spent its tries by now
        start = time.time()
        status, moved, _ = post_from("127.0.250.7", server.base, "/v1/players/claim",
                                     {"code": issued["code"], "device": key("claims-ann-new-phone")})
        took = time.time() - start
        time.sleep(0.5)
        stop.set()
        for t in threads:
            t.join(20)
        check(status == 200 and moved["player"] == ann["player"],
              "Ann's own code from a fresh address during the flood: %s %s" % (status, moved))
        check(statuses.get(429, 0) > statuses.get(404, 0) and statuses.get(200, 0) == 0,
              "the flood was held per address and guessed nothing: %s" % statuses)
        check(took < 5, "the claim was answered at once: %.2f s" % took)
        print("claims: %d guesses from %d addresses (%s); Ann's own code from a fresh address in %.0f ms" %
              (sum(statuses.values()), len(addresses), statuses, 1000 * took))
    finally:
        server.stop()


def full_test(binary, db):
    check(db.startswith("sqlite:"), "full needs a SQLite database")
    limit = 3 << 20

    def small_disk():
        # Files of the server may not grow past `limit`: a write past it fails (EFBIG) as on a full disk.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

    proc = subprocess.Popen([binary, "--db", db, "--port", "0", *OPEN_LIMITS, "--set", "health_timeout_ms=5000"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, preexec_fn=small_disk)
    try:
        line = proc.stdout.readline()
        check("listening on" in line, "the server starts: " + line)
        base = line.split()[-1]
        check(call(base, "GET", "/v1/health")[0] == 200, "healthy at first")
        save = {"baseVersion": 0, "bytes": base64.b64encode(os.urandom(60000)).decode(), "playedMinutes": 1}
        refused = None
        for n in range(200):
            status, answer = call(base, "POST", "/v1/players", {"device": key("full-%d" % n)})
            if status != 201:
                refused = status
                break
            for slot in range(8):
                status, _ = call(base, "PUT", "/v1/saves/slot-%d" % slot, save, answer["token"])
                if status != 200:
                    refused = status
                    break
            if refused:
                break
        check(refused == 503, "writes fail once the file cannot grow: %s" % refused)
        status, health = call(base, "GET", "/v1/health")
        check(status == 503 and health["status"] == "unavailable", "health reports it: %s %s" % (status, health))
        status, board = call(base, "GET", "/v1/leaderboards/score")
        check(status == 200, "reads are still served: %s %s" % (status, board))
        size = sum(os.path.getsize(db[len("sqlite:"):] + end) for end in ("", "-wal")
                   if os.path.exists(db[len("sqlite:"):] + end))
        print("full: writes refused (503) once the database and its log reached %d bytes; health 503, reads 200" %
              size)
    finally:
        proc.terminate()
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            proc.kill()


def exchange(port, raw):
    """Sends raw bytes on a new connection; (status, headers, body) of the one answer, read to its length."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall(raw)
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        headers = {k.lower(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:])}
        return int(lines[0].split()[1]), headers, body


def http_test(binary, db):
    server = Server(binary, db)
    port = int(server.base.rsplit(":", 1)[1])
    try:
        get = exchange(port, b"GET /v1/config/level.json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
        # HEAD: GET's status and length, no body; the connection goes on to the next request.
        with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
            s.sendall(b"HEAD /v1/config/level.json HTTP/1.1\r\nHost: x\r\n\r\n"
                      b"GET /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
        head, _, rest = data.partition(b"\r\n\r\n")
        check(head.startswith(b"HTTP/1.1 200") and b"content-length: %d" % int(get[1]["content-length"]) in head.lower()
              and rest.startswith(b"HTTP/1.1 200"), "HEAD as GET without its body: %r" % data[:400])
        cases = [
            ("no Host on HTTP/1.1", b"GET /v1/health HTTP/1.1\r\nConnection: close\r\n\r\n", 400, b"Host"),
            ("two Hosts", b"GET /v1/health HTTP/1.1\r\nHost: a\r\nHost: b\r\nConnection: close\r\n\r\n", 400,
             b"Host"),
            ("no Host on HTTP/1.0", b"GET /v1/health HTTP/1.0\r\n\r\n", 200, b"ok"),
            ("a form in other case", b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: Application/X-WWW-Form-"
             b"Urlencoded\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}", 400, b"Content-Type"),
            ("JSON in other case", b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: Application/JSON\r\n"
             b"Content-Length: 2\r\nConnection: close\r\n\r\n{}", 400, b"device"),  # read: no device in it
        ]
        for name, raw, want, said in cases:
            status, _, body = exchange(port, raw)
            check(status == want and said in body, "%s: %s %r" % (name, status, body))
        exchange(port, b"X" * 4000 + b" /v1/health HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    finally:
        server.stop()
    server.log.seek(0)
    methods = [json.loads(l).get("method") for l in server.log if '"event":"request"' in l.replace(" ", "")]
    check(methods and max(len(m) for m in methods if m) <= 16 and "X" * 16 in methods,
          "a long method is cut in the log: %s" % [m[:40] for m in methods if m])
    print("http: HEAD, Host, media types and the logged method checked")


def pgrestart_test(binary, db):
    data = os.environ["PONDLE_TEST_POSTGRES_DATA"]
    # No verification workers: their polling would meet the closed sessions first.
    server = Server(binary, db, ["--set", "pool_size=8", "--set", "verify_workers=0"])
    try:
        token = call(server.base, "POST", "/v1/players", {"device": key("pgrestart")})[1]["token"]

        def reads(count, threads=8):
            statuses = {}
            lock = threading.Lock()

            def reader():
                for _ in range(count // threads):
                    status = call(server.base, "GET", "/v1/saves/game", token=token)[0]
                    with lock:
                        statuses[status] = statuses.get(status, 0) + 1

            workers = [threading.Thread(target=reader) for _ in range(threads)]
            for w in workers:
                w.start()
            for w in workers:
                w.join(60)
            return statuses

        before = reads(80)  # every pooled session opened
        check(before == {404: 80}, "reads before the restart: %s" % before)
        owner = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []
        bin_dir = sorted(glob.glob("/usr/lib/postgresql/*/bin"))[-1]
        subprocess.run(owner + [bin_dir + "/pg_ctl", "-D", data, "-m", "fast", "-w", "-t", "30", "restart"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        after = reads(80)
        check(after == {404: 80}, "reads after the restart, on sessions the restart closed: %s" % after)
        print("pgrestart: 80 reads after PostgreSQL restarted under 8 pooled sessions: %s" % after)
    finally:
        server.stop()


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary, db, what = sys.argv[1:4]
    if what == "claims":
        claims_test(binary, db)
    elif what == "full":
        full_test(binary, db)
    elif what == "http":
        http_test(binary, db)
    elif what == "pgrestart":
        pgrestart_test(binary, db)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
