#!/usr/bin/env python3
"""Serves the built site folder: the right types for the module and the manifest, and no stale copies."""
import argparse
import functools
import http.server
import socket
import sys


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

    def end_headers(self):
        # the service worker keeps the offline copy; the browser's own cache must not hide a new build
        self.send_header("Cache-Control", "no-cache")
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
    args = parser.parse_args()
    host = "0.0.0.0" if args.lan else "127.0.0.1"
    handler = functools.partial(SiteHandler, directory=args.directory)
    server = http.server.ThreadingHTTPServer((host, args.port), handler)
    server.quiet = args.quiet
    shown = lan_address() if args.lan else "127.0.0.1"
    print(f"Pondle is served on http://{shown}:{args.port}/", flush=True)
    if args.lan:
        print(f"  (also http://127.0.0.1:{args.port}/ on this machine)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
