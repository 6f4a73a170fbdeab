#!/usr/bin/env python3
"""Transport faults against the real pondle-server binary, from raw sockets on 127.0.0.x, each bounded in time.

  sockets    TCP_NODELAY on the server's connections and a listen backlog that fits a crowd
  framing    bodies framed two ways, compressed or form-encoded, or too large: refused and the connection closed;
             an upload settled by its headers answered before its body is sent
  slow       1,000 connections trickling a byte a second from 250 addresses: other clients are still answered,
             the trickling ones are cut at the request deadline; more connections from one address than allowed
             are closed at once
  drain      SIGTERM: idle connections close, a request under way is answered, what is left is cut at the limit
  proxy      --trusted-proxy: X-Forwarded-For names the client only from a trusted peer, IPv6 by its /64
  loadtool   pondle-server-load counts the players whose sign-in failed
  startup    several servers started at once on a new SQLite file all start
  pgfreeze   a frozen PostgreSQL (SIGSTOP): requests fail with 503 within the storage time-outs, and the
             server recovers when it wakes (needs PONDLE_TEST_POSTGRES and PONDLE_TEST_POSTGRES_DATA)

Usage: transport.py SERVER_BINARY WORK_DIR CHECK... [--load BINARY]
"""
import ctypes
import http.client
import json
import os
import resource
import selectors
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

OPEN_LIMITS = ["--set", "rate_per_address=1e9", "--set", "burst_per_address=1e9", "--set", "rate_per_token=1e9",
               "--set", "burst_per_token=1e9", "--set", "rate_signin_per_address=1e9",
               "--set", "burst_signin_per_address=1e9"]


def check(condition, message):
    if not condition:
        raise SystemExit("FAILED: " + message)


class Server:
    def __init__(self, binary, db, extra=()):
        self.proc = subprocess.Popen([binary, "--db", db, "--port", "0", *extra], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if "listening on" not in line:
            self.proc.kill()
            raise SystemExit("server did not start: " + line + self.proc.stderr.read())
        self.port = int(line.strip().rsplit(":", 1)[1])
        # the log is read as it comes, so a chatty server never blocks on a full pipe
        self.log = []
        threading.Thread(target=lambda: self.log.extend(self.proc.stderr), daemon=True).start()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def connect(port, source="127.0.0.1", timeout=5):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(timeout)
    s.bind((source, 0))
    s.connect(("127.0.0.1", port))
    return s


def read_response(s, timeout=5):
    """One response from the socket: (status, headers dict with lower-case names, body, closed after it)."""
    s.settimeout(timeout)
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            raise ConnectionError("closed before an answer: %r" % data)
        data += chunk
    head, rest = data.split(b"\r\n\r\n", 1)
    lines = head.decode("latin-1").split("\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, value = line.split(":", 1)
        headers[name.strip().lower()] = value.strip()
    length = int(headers.get("content-length", "0"))
    while len(rest) < length:
        chunk = s.recv(65536)
        if not chunk:
            break
        rest += chunk
    return status, headers, rest[:length]


def closed_soon(s, within):
    """True when the peer closes the connection (EOF or reset) within `within` seconds, reading past any data."""
    deadline = time.monotonic() + within
    while time.monotonic() < deadline:
        s.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            if not s.recv(65536):
                return True
        except (ConnectionResetError, BrokenPipeError):
            return True
        except socket.timeout:
            return False
    return False


def exchange(port, raw, source="127.0.0.1"):
    s = connect(port, source)
    try:
        s.sendall(raw)
        status, headers, body = read_response(s)
        return status, headers, body, closed_soon(s, 2)
    finally:
        s.close()


def get(port, path, headers=None, timeout=5):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("GET", path, headers=headers or {})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def post(port, path, body, headers=None, timeout=5):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        c.request("POST", path, body=json.dumps(body), headers={"Content-Type": "application/json", **(headers or {})})
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


# --- sockets ---------------------------------------------------------------------------------------------

def socket_inode(pid, local_port, remote_port):
    """The inode of the server's TCP socket for the connection 127.0.0.1:local_port <- :remote_port."""
    with open("/proc/%d/net/tcp" % pid) as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote, inode = fields[1], fields[2], fields[9]
            if int(local.split(":")[1], 16) == local_port and int(remote.split(":")[1], 16) == remote_port:
                return inode
    return None


def server_socket_option(pid, inode, level, option):
    """getsockopt on the server's own socket: the fd is duplicated into this process with pidfd_getfd."""
    for fd in os.listdir("/proc/%d/fd" % pid):
        try:
            if os.readlink("/proc/%d/fd/%s" % (pid, fd)) != "socket:[%s]" % inode:
                continue
        except OSError:
            continue
        libc = ctypes.CDLL(None, use_errno=True)
        pidfd = os.pidfd_open(pid)
        try:
            copy = libc.syscall(438, pidfd, int(fd), 0)  # pidfd_getfd
            if copy < 0:
                raise OSError(ctypes.get_errno(), "pidfd_getfd")
            s = socket.socket(fileno=copy)
            try:
                return s.getsockopt(level, option)
            finally:
                s.close()
        finally:
            os.close(pidfd)
    raise SystemExit("server socket %s not found" % inode)


def sockets_test(binary, work):
    with Server(binary, "sqlite:%s/sockets.db" % work) as server:
        s = connect(server.port)
        s.sendall(b"GET /v1/config/level.json HTTP/1.1\r\nHost: x\r\n\r\n")
        check(read_response(s)[0] == 200, "a document over a kept-open connection")
        inode = socket_inode(server.proc.pid, server.port, s.getsockname()[1])
        check(inode is not None, "the server's side of the connection is found")
        nodelay = server_socket_option(server.proc.pid, inode, socket.IPPROTO_TCP, socket.TCP_NODELAY)
        check(nodelay != 0, "TCP_NODELAY on the server's connection (else every kept-open request waits ~40 ms)")
        s.close()
        out = subprocess.run(["ss", "-ltnH", "sport = :%d" % server.port], capture_output=True, text=True,
                             timeout=10).stdout.split()
        backlog = int(out[2])  # State Recv-Q Send-Q: Send-Q of a listening socket is its backlog
        with open("/proc/sys/net/core/somaxconn") as f:
            somaxconn = int(f.read())
        check(backlog >= min(1024, somaxconn), "listen backlog %d fits a crowd" % backlog)
    print("sockets: TCP_NODELAY set, listen backlog %d" % backlog)


# --- framing ---------------------------------------------------------------------------------------------

def framing_test(binary, work):
    json_head = "Host: x\r\nContent-Type: application/json\r\n"
    cases = [
        ("two lengths", "POST /v1/players HTTP/1.1\r\n%sContent-Length: 5\r\nContent-Length: 7\r\n\r\n{}" % json_head,
         400),
        ("length and chunks", "POST /v1/players HTTP/1.1\r\n%sContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
         "2\r\n{}\r\n0\r\n\r\n" % json_head, 400),
        ("chunks and length", "POST /v1/players HTTP/1.1\r\n%sTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"
         "2\r\n{}\r\n0\r\n\r\n" % json_head, 400),
        ("chunks not last", "POST /v1/players HTTP/1.1\r\n%sTransfer-Encoding: chunked, gzip\r\n\r\n" % json_head, 400),
        # a coding before the chunks would be ignored (the body read as if plain) or unpack past the limit
        ("a coding before the chunks", "POST /v1/players HTTP/1.1\r\n%sTransfer-Encoding: gzip, chunked\r\n\r\n"
         "2\r\n{}\r\n0\r\n\r\n" % json_head, 400),
        ("chunks twice", "POST /v1/players HTTP/1.1\r\n%sTransfer-Encoding: chunked, chunked\r\n\r\n"
         "2\r\n{}\r\n0\r\n\r\n" % json_head, 400),
        ("compressed", "POST /v1/players HTTP/1.1\r\n%sContent-Encoding: gzip\r\nContent-Length: 2\r\n\r\n{}" % json_head,
         400),
        ("form-encoded", "POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 3\r\n\r\na=b", 400),
        ("save above the body limit", "PUT /v1/saves/game HTTP/1.1\r\n%sContent-Length: 131073\r\n\r\n" % json_head, 413),
        ("run above its limit", "POST /v1/runs HTTP/1.1\r\n%sContent-Length: 2097153\r\n\r\n" % json_head, 413),
        ("chunks above the limit", "PUT /v1/saves/game HTTP/1.1\r\n%sTransfer-Encoding: chunked\r\n\r\n" % json_head
         + ("10000\r\n" + "a" * 0x10000 + "\r\n") * 3 + "0\r\n\r\n", 413),
    ]
    with Server(binary, "sqlite:%s/framing.db" % work) as server:
        for name, raw, want in cases:
            status, headers, body, closed = exchange(server.port, raw.encode())
            check(status == want, "%s: %d, wanted %d (%r)" % (name, status, want, body))
            check("error" in json.loads(body), "%s: a JSON error" % name)
            check(closed, "%s: the connection is closed after the refusal" % name)
        # The same rules let a good request through, whole or in chunks, and with Expect: 100-continue.
        body = b'{"device":"framing-device-0001-Zk3q9TmxR2vLp8Wn4s"}'
        status, _, _, _ = exchange(server.port, b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                   b"application/json\r\nTransfer-Encoding: chunked\r\n\r\n%x\r\n%s\r\n0\r\n\r\n"
                                   % (len(body), body))
        check(status == 201, "a chunked sign-in: %d" % status)
        s = connect(server.port)
        s.sendall(b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nExpect: 100-continue\r\n"
                  b"Content-Length: %d\r\n\r\n" % len(body))
        check(read_response(s)[0] == 100, "100 Continue before the body")
        s.sendall(body)
        check(read_response(s)[0] == 200, "then the answer")
        s.close()
        # An upload naming its text in a header is answered from its head when that settles it (here, a token
        # nobody holds), before its body is sent. Asked to wait for a 100 Continue, the client is never asked
        # for the body and the connection closes; otherwise the body is read past and the connection kept.
        upload = ("POST /v1/runs HTTP/1.1\r\n%sAuthorization: Bearer nobody\r\nPondle-Replay-Digest: %s\r\n%s"
                  "Content-Length: 500000\r\n\r\n")
        status, _, body, closed = exchange(server.port, (upload % (json_head, "ab" * 32, "Expect: 100-continue\r\n"))
                                           .encode())
        check(status == 401 and closed, "an upload settled by its head, 100-continue: %d %r, closed %s" %
              (status, body, closed))
        s = connect(server.port)
        s.sendall((upload % (json_head, "ab" * 32, "")).encode())
        status = read_response(s)[0]
        check(status == 401, "an upload settled by its head, its body not sent yet: %d" % status)
        s.sendall(b"x" * 500000 + b"GET /v1/leaderboards/score HTTP/1.1\r\nHost: x\r\n\r\n")
        status = read_response(s)[0]
        check(status == 200, "the next request on that connection, after the body: %d" % status)
        s.close()
    print("framing: %d refusals, each answered and closed; chunked and 100-continue bodies read; "
          "uploads settled by their heads answered before their bodies" % len(cases))


# --- slow clients ----------------------------------------------------------------------------------------

def slow_test(binary, work):
    resource.setrlimit(resource.RLIMIT_NOFILE, (resource.getrlimit(resource.RLIMIT_NOFILE)[1],) * 2)
    deadline = 4
    extra = OPEN_LIMITS + ["--set", "request_seconds=%d" % deadline, "--set", "connections_per_address=8"]
    with Server(binary, "sqlite:%s/slow.db" % work, extra) as server:
        # More connections from one address than allowed: the extra ones are closed at once.
        crowd = [connect(server.port, "127.0.0.9") for _ in range(12)]
        time.sleep(0.5)
        cut = sum(1 for s in crowd if closed_soon(s, 0.05))
        check(cut == 4, "12 connections from one address with 8 allowed: %d closed at once" % cut)
        for s in crowd:
            s.close()

        tricklers, started = [], time.monotonic()
        for n in range(1000):
            s = connect(server.port, "127.0.1.%d" % (n % 250 + 1))
            s.setblocking(False)
            tricklers.append(s)
        request = b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 40\r\n\r\n"
        selector = selectors.DefaultSelector()
        for s in tricklers:
            selector.register(s, selectors.EVENT_READ)
        closed_at = {}
        answered, failures, sent = 0, [], 0

        def legitimate():
            nonlocal answered
            while time.monotonic() - started < deadline + 2:
                try:
                    status, _ = get(server.port, "/v1/config/level.json", timeout=2)
                    if status == 200:
                        answered += 1
                    else:
                        failures.append(status)
                except OSError as e:
                    failures.append(repr(e))
                time.sleep(0.1)

        client = threading.Thread(target=legitimate)
        client.start()
        while time.monotonic() - started < deadline + 3 and len(closed_at) < len(tricklers):
            if time.monotonic() - started >= sent:  # one more byte from each, every second
                for s in tricklers:
                    if s not in closed_at and sent < len(request):
                        try:
                            s.send(request[sent:sent + 1])
                        except OSError:
                            pass
                sent += 1
            for key, _ in selector.select(timeout=0.1):
                s = key.fileobj
                try:
                    gone = not s.recv(4096)
                except BlockingIOError:
                    continue
                except OSError:
                    gone = True
                if gone:
                    closed_at[s] = time.monotonic() - started
                    selector.unregister(s)
        client.join(30)
        for s in tricklers:
            s.close()
        check(not failures, "other clients answered while 1,000 connections trickled: %s" % failures[:5])
        check(answered >= 10, "other clients answered: %d" % answered)
        late = [t for t in closed_at.values() if t > deadline + 3]
        check(len(closed_at) == len(tricklers) and not late,
              "every trickling connection cut at the %d s request deadline: %d of %d" %
              (deadline, len(closed_at), len(tricklers)))
        check(min(closed_at.values()) >= deadline - 1, "none cut before the deadline")
    print("slow: %d requests answered while 1,000 connections trickled; all cut %.1f-%.1f s after they began" %
          (answered, min(closed_at.values()), max(closed_at.values())))


# --- drain -----------------------------------------------------------------------------------------------

def drain_test(binary, work):
    drain = 3
    with Server(binary, "sqlite:%s/drain.db" % work, ["--set", "drain_seconds=%d" % drain]) as server:
        idle = connect(server.port)
        idle.sendall(b"GET /v1/config/level.json HTTP/1.1\r\nHost: x\r\n\r\n")
        check(read_response(idle)[0] == 200, "a kept-open connection")
        body = b'{"device":"drain-device-000001-Zk3q9TmxR2vLp8Wn4s"}'
        busy = connect(server.port)
        busy.sendall(b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: %d"
                     b"\r\n\r\n%s" % (len(body), body[:10]))
        stuck = connect(server.port)
        stuck.sendall(b"POST /v1/players HTTP/1.1\r\nHost: x\r\n")  # never finishes
        time.sleep(0.3)
        stopped = time.monotonic()
        server.proc.send_signal(signal.SIGTERM)
        check(closed_soon(idle, 1.5), "an idle connection is closed at once")
        busy.sendall(body[10:])
        status, headers, _ = read_response(busy)
        check(status == 201 and headers.get("connection") == "close",
              "the request under way is answered, and the connection closed after it: %d %s" % (status, headers))
        try:
            connect(server.port, timeout=1).close()
            refused = False
        except OSError:
            refused = True
        check(refused, "no new connection is taken while draining")
        try:
            server.proc.wait(drain + 3)
        except subprocess.TimeoutExpired:
            raise SystemExit("FAILED: the server still runs %d s after SIGTERM" % (drain + 3))
        took = time.monotonic() - stopped
        check(took >= drain - 0.5, "the unfinished request had its %d s: the server stopped after %.1f s" % (drain, took))
        check(closed_soon(stuck, 1), "what was left is closed")
        check(server.proc.returncode == 0, "a drained server exits 0: %d" % server.proc.returncode)
    print("drain: idle closed, the request under way answered, the rest cut after %.1f s" % took)


# --- trusted proxies -------------------------------------------------------------------------------------

def proxy_test(binary, work):
    extra = ["--trusted-proxy", "127.0.0.1/32", "--set", "rate_signin_per_address=0.001",
             "--set", "burst_signin_per_address=2"]
    n = [0]

    def sign_in(forwarded=None, source="127.0.0.1"):
        n[0] += 1
        body = json.dumps({"device": "proxy-device-%06d-Zk3q9TmxR2vLp8Wn4s" % n[0]}).encode()
        raw = b"POST /v1/players HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: %d\r\n" % len(body)
        if forwarded:
            raw += b"X-Forwarded-For: %s\r\n" % forwarded.encode()
        return exchange(port, raw + b"\r\n" + body, source)[0]

    with Server(binary, "sqlite:%s/proxy.db" % work, extra) as server:
        port = server.port
        steps = [
            # (X-Forwarded-For, connecting address, expected status)
            ("203.0.113.1", "127.0.0.1", 201), ("203.0.113.1", "127.0.0.1", 201), ("203.0.113.1", "127.0.0.1", 429),
            ("203.0.113.2", "127.0.0.1", 201),  # another player behind the same proxy
            ("198.51.100.9, 203.0.113.1", "127.0.0.1", 429),  # a forged first entry changes nothing
            ("203.0.113.3", "127.0.0.2", 201), ("203.0.113.4", "127.0.0.2", 201),  # an untrusted peer is itself
            ("203.0.113.5", "127.0.0.2", 429),
            ("2001:db8::1", "127.0.0.1", 201), ("2001:db8::2", "127.0.0.1", 201),
            ("2001:db8::3:4", "127.0.0.1", 429),  # the same /64
            ("2001:db8:0:1::1", "127.0.0.1", 201),
        ]
        for forwarded, source, want in steps:
            got = sign_in(forwarded, source)
            check(got == want, "sign-in forwarded for %s from %s: %d, wanted %d" % (forwarded, source, got, want))
        check(sign_in(None, "127.0.0.1") == 201, "the proxy's own requests count as its own address")
    print("proxy: %d sign-ins counted by the forwarded client" % len(steps))


# --- the load tool ---------------------------------------------------------------------------------------

def loadtool_test(binary, work, load):
    extra = ["--set", "rate_signin_per_address=0.001", "--set", "burst_signin_per_address=5"]
    with Server(binary, "sqlite:%s/loadtool.db" % work, extra) as server:
        out = subprocess.run([load, "--url", "http://127.0.0.1:%d" % server.port, "--players", "12", "--seconds", "1",
                              "--think-ms", "50"], capture_output=True, text=True, timeout=60)
    check(out.returncode != 0, "a run whose players could not all sign in is no clean run")
    check("signed in 5 of 12 players (7 failed)" in out.stdout, "the failed sign-ins are counted:\n" + out.stdout)
    print("loadtool: failed sign-ins counted")


# --- startup ---------------------------------------------------------------------------------------------

def startup_test(binary, work):
    rounds, together = 12, 3
    for r in range(rounds):
        db = "sqlite:%s/startup-%d.db" % (work, r)
        procs = [subprocess.Popen([binary, "--db", db, "--port", "0"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  text=True) for _ in range(together)]
        try:
            for p in procs:
                line = p.stdout.readline()
                check("listening on" in line, "round %d: a server did not start: %s%s" % (r, line, p.stderr.read()
                                                                                            if p.poll() is not None else ""))
        finally:
            for p in procs:
                p.kill()
                p.wait(10)
    print("startup: %d rounds of %d servers started at once on a new SQLite file, all started" % (rounds, together))


# --- a frozen PostgreSQL ---------------------------------------------------------------------------------

def postgres_processes(data):
    with open(os.path.join(data, "postmaster.pid")) as f:
        postmaster = int(f.readline())
    pids = [postmaster]
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    if int(f.read().rsplit(")", 1)[1].split()[1]) == postmaster:
                        pids.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    return pids


def pgfreeze_test(binary, work):
    url, data = os.environ["PONDLE_TEST_POSTGRES"], os.environ["PONDLE_TEST_POSTGRES_DATA"]
    wait_ms, timeout_ms = 500, 1000
    extra = OPEN_LIMITS + ["--set", "pool_size=4", "--set", "pool_wait_ms=%d" % wait_ms,
                           "--set", "pg_connect_timeout_ms=%d" % timeout_ms, "--set", "pg_statement_timeout_ms=%d" % timeout_ms]
    with Server(binary, url, extra) as server:
        status, body = post(server.port, "/v1/players", {"device": "pgfreeze-device-0001-Zk3q9TmxR2vLp8Wn4s"})
        check(status in (200, 201), "sign-in before the freeze: %d" % status)  # 200: a database run on before
        token = json.loads(body)["token"]
        auth = {"Authorization": "Bearer " + token}
        frozen = postgres_processes(data)
        results = []
        lock = threading.Lock()

        def request(n):
            started = time.monotonic()
            try:
                status, _ = get(server.port, "/v1/saves/game", auth, timeout=30)
            except OSError as e:
                status = repr(e)
            with lock:
                results.append((status, time.monotonic() - started))

        try:
            for pid in frozen:
                os.kill(pid, signal.SIGSTOP)
            threads = [threading.Thread(target=request, args=(n,)) for n in range(12)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
            # a new connection's wait is bounded too: the four broken ones are replaced while still frozen
            threads = [threading.Thread(target=request, args=(n,)) for n in range(4)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(60)
        finally:
            for pid in frozen:
                os.kill(pid, signal.SIGCONT)
        bound = (wait_ms + 2 * timeout_ms) / 1000 + 1.5
        slow = [r for r in results if r[0] != 503 or r[1] > bound]
        check(len(results) == 16 and not slow, "every request during the freeze a 503 within %.1f s: %s" % (bound, slow))
        woke = None
        for _ in range(50):
            status, _ = get(server.port, "/v1/saves/game", auth, timeout=10)
            if status == 404:
                woke = True
                break
            time.sleep(0.2)
        check(woke, "the server serves again once PostgreSQL wakes")
    print("pgfreeze: %d requests during the freeze, all 503 within %.2f s (bound %.1f s); served again after" %
          (len(results), max(r[1] for r in results), bound))

    # Requests answered on the I/O threads wait there for the storage: while more hang than there are I/O
    # threads, a request that needs no storage is still read and answered long before any of them ends.
    hang_ms = 3000
    extra = OPEN_LIMITS + ["--set", "io_threads=4", "--set", "pool_size=4", "--set", "pool_wait_ms=%d" % hang_ms,
                           "--set", "pg_connect_timeout_ms=%d" % hang_ms,
                           "--set", "pg_statement_timeout_ms=%d" % hang_ms]
    with Server(binary, url, extra) as server:
        status, body = post(server.port, "/v1/players", {"device": "pgfreeze-device-0002-Zk3q9TmxR2vLp8Wn4s"})
        check(status in (200, 201), "sign-in before the freeze: %d" % status)  # 200: a database run on before
        auth = {"Authorization": "Bearer " + json.loads(body)["token"]}
        hung = []
        frozen = postgres_processes(data)
        try:
            for pid in frozen:
                os.kill(pid, signal.SIGSTOP)
            threads = [threading.Thread(target=lambda: hung.append(get(server.port, "/v1/saves/game", auth, 30)[0]))
                       for _ in range(12)]
            for t in threads:
                t.start()
            time.sleep(0.3)
            c = http.client.HTTPConnection("127.0.0.1", server.port, timeout=30)
            c.request("OPTIONS", "/v1/saves/game", headers={"Origin": "https://example.org"})
            answered = c.getresponse().status
            c.close()
            ended_before = len(hung)
            for t in threads:
                t.join(60)
        finally:
            for pid in frozen:
                os.kill(pid, signal.SIGCONT)
        check(answered == 204 and ended_before == 0,
              "OPTIONS while 12 requests hang on the storage: %d, after %d of them ended" % (answered, ended_before))
        check(hung == [503] * 12, "the hung requests: %s" % hung)
    print("pgfreeze: a request needing no storage answered while 12 hung on it with 4 I/O threads")


def main():
    if len(sys.argv) < 4:
        raise SystemExit(__doc__)
    binary = sys.argv[1]
    os.makedirs(sys.argv[2], exist_ok=True)
    work = tempfile.mkdtemp(prefix="transport-", dir=sys.argv[2])  # every database new
    args = sys.argv[3:]
    load = None
    if "--load" in args:
        load = args[args.index("--load") + 1]
        args = args[:args.index("--load")]
    tests = {"sockets": sockets_test, "framing": framing_test, "slow": slow_test, "drain": drain_test,
             "proxy": proxy_test, "startup": startup_test, "pgfreeze": pgfreeze_test,
             "loadtool": lambda b, w: loadtool_test(b, w, load)}
    for name in args:
        if name not in tests:
            raise SystemExit(__doc__)
        tests[name](binary, work)


if __name__ == "__main__":
    main()
