#!/usr/bin/env python3
"""Serves the built site folder: the right types for the module and the manifest, no stale copies, and
the prepared compressed copy of a file (NAME.br, NAME.gz) to a browser that accepts it; the documents and
the manifest, which have none, gzipped as they are sent, as nginx does.

With --api URL the game's server answers on the same origin: requests under /v1/ are passed to it, and
services.json tells the page to use it.

Every answer carries the headers the documented nginx site (deploy/nginx/pondle.conf) sends: its
Content-Security-Policy, read from that file so the page is tried under the very policy it is deployed with,
Referrer-Policy, and its caching rule (the content-hashed module kept for a year, everything else asked for
again)."""
import argparse
import email.utils
import functools
import gzip
import hashlib
import io
import http.client
import http.server
import json
import os
import re
import socket
import sys
import threading
import urllib.parse


class PrecompressedCopies:
    """Which originals the build's compressed copies (NAME.br, NAME.gz) were made from: the build writes
    .precompressed in the site folder, "MD5 PATH" a line, as it writes the copies. A copy is sent only while
    its original still has that digest; file times cannot tell, since brotli keeps them only to the second."""

    def __init__(self, root):
        self.root = root
        self.list_key = None
        self.made_from = {}
        self.digests = {}  # path -> ((inode, size, mtime in ns), MD5), so a file is read once per change
        self.lock = threading.Lock()

    @staticmethod
    def key(stat):
        return (stat.st_ino, stat.st_size, stat.st_mtime_ns)

    def fresh(self, path):
        path = os.path.abspath(path)
        listed = os.path.join(self.root, ".precompressed")
        try:
            key = self.key(os.stat(listed))
            if key != self.list_key:
                made_from = {}
                with open(listed, encoding="utf-8") as f:
                    for line in f:
                        digest, _, name = line.rstrip("\n").partition(" ")
                        made_from[os.path.normpath(os.path.join(self.root, name))] = digest
                with self.lock:
                    self.list_key, self.made_from = key, made_from
            key = self.key(os.stat(path))
        except (OSError, UnicodeDecodeError):
            return False
        expected = self.made_from.get(path)
        if expected is None:
            return False
        with self.lock:
            known = self.digests.get(path)
        if known is None or known[0] != key:
            digest = hashlib.md5()
            try:
                with open(path, "rb") as f:
                    for block in iter(lambda: f.read(1 << 20), b""):
                        digest.update(block)
            except OSError:
                return False
            known = (key, digest.hexdigest())
            with self.lock:
                self.digests[path] = known
        return known[1] == expected


NGINX_SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../deploy/nginx/pondle.conf")
# a file whose name holds a digest of its bytes: kept for good, a new build gives it a new name
HASHED_NAME = re.compile(r"^/(pondle|page)\.[0-9a-f]{12}\.(js|wasm)$")


def deployed_policy(site_file=NGINX_SITE):
    """The Content-Security-Policy the nginx site sends."""
    with open(site_file, encoding="utf-8") as f:
        found = re.search(r'add_header\s+Content-Security-Policy\s+"([^"]+)"', f.read())
    if not found:
        raise SystemExit(f"serve.py: no Content-Security-Policy in {site_file}")
    return found.group(1)


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".json": "application/json",
        ".webmanifest": "application/manifest+json",
        ".png": "image/png",
        ".html": "text/html; charset=utf-8",
    }

    # prepared copies, best first: (suffix, Content-Encoding)
    encodings = ((".br", "br"), (".gz", "gzip"))
    # What nginx compresses as it sends (the site's gzip_types, at nginx's default gzip_comp_level 1 and
    # gzip_min_length 20): the files without a prepared copy, the documents an operator may edit above all, so
    # a measurement here counts the bytes a deployed site sends.
    compressed_types = ("application/json", "application/manifest+json")
    on_the_fly_level = 1
    on_the_fly_min_length = 20

    def accepted(self):
        offered = self.headers.get("Accept-Encoding", "")
        names = {part.split(";")[0].strip().lower() for part in offered.split(",")}
        refused = {part.split(";")[0].strip().lower() for part in offered.split(",")
                   if part.replace(" ", "").lower().endswith(";q=0")}
        return names - refused

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            if not self.path.split("?")[0].endswith("/"):
                return super().send_head()  # the redirect to the folder's address
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path) or path.endswith((".br", ".gz")):
            return super().send_head()
        chosen, encoding = path, None
        accepted = self.accepted()
        for suffix, name in self.encodings:
            if name in accepted and os.path.isfile(path + suffix) and self.server.copies.fresh(path):
                chosen, encoding = path + suffix, name
                break
        try:
            f = open(chosen, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        try:
            fs = os.fstat(f.fileno())
            modified = int(fs.st_mtime)
            length = fs.st_size
            if (encoding is None and "gzip" in accepted and self.guess_type(path) in self.compressed_types
                    and length >= self.on_the_fly_min_length):
                with f:
                    packed = gzip.compress(f.read(), compresslevel=self.on_the_fly_level, mtime=0)
                f, encoding, length = io.BytesIO(packed), "gzip", len(packed)
            since = self.headers.get("If-Modified-Since")
            if since and "If-None-Match" not in self.headers:
                try:
                    when = email.utils.parsedate_to_datetime(since)
                    if when is not None and modified <= int(when.timestamp()):
                        f.close()
                        self.send_response(304)
                        self.send_header("Vary", "Accept-Encoding")
                        self.end_headers()
                        return None
                except (TypeError, ValueError, IndexError, OverflowError):
                    pass
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Vary", "Accept-Encoding")
            self.send_header("Content-Length", str(length))
            self.send_header("Last-Modified", self.date_time_string(modified))
            self.end_headers()
            return f
        except Exception:
            f.close()
            raise

    # the game's server, when there is one: (host, port) of a plain http:// server
    api = None
    # headers passed to and from the game's server; the rest (hop-by-hop, the browser's cookies) stay here
    passed_up = ("authorization", "content-type", "content-length", "accept", "origin")
    passed_down = ("content-type", "content-length", "retry-after")

    def do_GET(self):
        if self.api and self.path.startswith("/v1/"):
            return self.forward()
        if self.api and urllib.parse.urlsplit(self.path).path == "/services.json":
            body = json.dumps({"server": "/"}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return None
        return super().do_GET()

    def do_POST(self):
        if self.api and self.path.startswith("/v1/"):
            return self.forward()
        self.send_error(405)
        return None

    do_PUT = do_POST

    def forward(self):
        length = int(self.headers.get("Content-Length") or 0)
        # the server caps bodies itself; this only refuses what it would never read
        if length < 0 or length > 4 * 1024 * 1024:
            self.send_error(413)
            return
        body = self.rfile.read(length) if length else None
        headers = {k: v for k, v in self.headers.items() if k.lower() in self.passed_up}
        # the first hop names the player's address (the game's server trusts it from this proxy alone); a
        # forwarded-for header the browser sent is its own word and is not passed on
        headers["X-Forwarded-For"] = self.client_address[0]
        connection = http.client.HTTPConnection(*self.api, timeout=30)
        try:
            connection.request(self.command, self.path, body=body, headers=headers)
            reply = connection.getresponse()
            data = reply.read()
        except OSError:
            self.send_response(502)
            self.send_header("Content-Type", "application/json")
            message = b'{"error":"the game server does not answer"}'
            self.send_header("Content-Length", str(len(message)))
            self.end_headers()
            self.wfile.write(message)
            return
        finally:
            connection.close()
        self.send_response(reply.status)
        for key, value in reply.getheaders():
            if key.lower() in self.passed_down and key.lower() != "content-length":
                self.send_header(key, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    policy = None  # the site's Content-Security-Policy, set by main

    def end_headers(self):
        # the service worker keeps the offline copy; the browser's own cache must not hide a new build
        immutable = HASHED_NAME.match(urllib.parse.urlsplit(self.path).path)
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if immutable else "no-cache")
        if self.policy:
            self.send_header("Content-Security-Policy", self.policy)
        self.send_header("Referrer-Policy", "no-referrer")
        super().end_headers()

    def log_message(self, format, *args):
        if not self.server.quiet:
            super().log_message(format, *args)


def lan_address():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))  # no packet is sent; this only picks the outgoing interface
            return s.getsockname()[0]
        except OSError:
            return "127.0.0.1"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("directory")
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--lan", action="store_true", help="listen on the local network, so a phone can open it")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--api", help="the game's server (http://HOST:PORT), answered on this origin under /v1/")
    args = parser.parse_args()
    if args.api:
        parts = urllib.parse.urlsplit(args.api)
        if parts.scheme != "http" or not parts.hostname:
            parser.error("--api takes http://HOST:PORT")
        SiteHandler.api = (parts.hostname, parts.port or 80)
    SiteHandler.policy = deployed_policy()
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    handler = functools.partial(SiteHandler, directory=args.directory)
    server = http.server.ThreadingHTTPServer((host, args.port), handler)
    server.quiet = args.quiet
    server.copies = PrecompressedCopies(os.path.abspath(args.directory))
    port = server.server_address[1]  # the one picked, for --port 0
    shown = lan_address() if args.lan else "127.0.0.1"
    print(f"Pondle is served on http://{shown}:{port}/", flush=True)
    if args.lan:
        print(f"  (also http://127.0.0.1:{port}/ on this machine)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
