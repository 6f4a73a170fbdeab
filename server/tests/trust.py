#!/usr/bin/env python3
"""Black-box checks of the real pondle-server binary that no crowd can take a player's account from them, on
loopback only (many 127.x source addresses), each bounded in time.

  claims    a guessing flood of transfer codes from many addresses; meanwhile a player claims their own
            code from a fresh address and is let in at once
  full      (SQLite) a database that can no longer grow: health says so while reads are still served

Usage: trust.py SERVER_BINARY DB_URL claims|full
"""
import base64
import http.client
import json
import os
import random
import resource
import signal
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


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary, db, what = sys.argv[1:4]
    if what == "claims":
        claims_test(binary, db)
    elif what == "full":
        full_test(binary, db)
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
