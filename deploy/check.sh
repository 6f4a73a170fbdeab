#!/usr/bin/env bash
# Checks the deployment files: the nginx site (nginx -t in a prefix of its own, with a self-signed
# certificate made for the check; with the brotli snippet too when the module is installed) and the
# systemd units (systemd-analyze verify, ExecStart pointed at a built pondle-server). Needs no root.
# --live also runs the deployment as an operator builds it, on 127.0.0.1 only and in bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash deploy/check.sh [--live] [--site DIR] [PONDLE_SERVER_BINARY]
Checks the deployment files in deploy/: the nginx site with nginx -t (a throwaway certificate; the brotli
snippet too when its module is installed) and the systemd units with systemd-analyze verify.
  --live      also runs them: nginx with the documented site on free loopback ports, serving the built
              site, in front of a real pondle-server (the binary given, default
              build/debug/server/pondle-server); checks HTTPS, the prepared copies, the headers and caching
              rules, /v1/ with the client's address, that /metrics stays inside, a phone-sized Chromium
              page that signs in through /v1/ and has its game ranked, and that 800 slow sockets from
              127.0.0.2 do not stop 127.0.0.1's requests; cmake --install of the server's build into a
              prefix and the installed server started from its settings; the daily backup and its
              retention; the server's notifications to systemd
  --site DIR  the built site to serve (default build/web/site: cmake --build --preset web)"
cli_parse "$@"
live=0 site=build/web/site server=
set -- "${cli_args[@]+"${cli_args[@]}"}"
while [ $# -gt 0 ]; do
  case "$1" in
    --live) live=1 ;;
    --site) site=$(cli_value "$@"); shift ;;
    -*) cli_error "unknown option $1" ;;
    *) [ -z "$server" ] || cli_error "one server binary only: $1"; server=$1 ;;
  esac
  shift
done
server=$(realpath "${server:-build/debug/server/pondle-server}")
work=$(mktemp -d /tmp/pondle-deploy.XXXXXX)
pids=()
trap 'for p in "${pids[@]+"${pids[@]}"}"; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT
mkdir -p "$work/snippets" "$work/acme" "$work/logs" "$work/tmp"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=pondle.example.org \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
site_root=$work/site
if [ "$live" -eq 1 ]; then
  [ -f "$site/index.html" ] || { echo "deploy: no built site in $site (cmake --build --preset web)" >&2; exit 1; }
  site_root=$(realpath "$site")
else
  mkdir -p "$site_root"
fi
# The documented site, changed only where a check on loopback must: the certificate, the folders, the
# snippets' place (the ports and the server's port come below, for --live).
sed -e "s|/etc/letsencrypt/live/pondle.example.org/fullchain.pem|$work/cert.pem|" \
    -e "s|/etc/letsencrypt/live/pondle.example.org/privkey.pem|$work/key.pem|" \
    -e "s|/srv/pondle/site|$site_root|" -e "s|/var/www/letsencrypt|$work/acme|" \
    -e "s|/etc/nginx/snippets/|$work/snippets/|" deploy/nginx/pondle.conf >"$work/pondle.conf"
write_nginx_conf() { # [MODULE]: the site inside a main configuration like Debian's, sized as documented
  {
    if [ -n "${1:-}" ]; then echo "load_module $1;"; fi
    # As root, workers would run as nobody and could not read the private temporary folder.
    if [ "$(id -u)" -eq 0 ]; then echo "user root;"; fi
    cat <<CONF
pid $work/nginx.pid;
error_log $work/logs/error.log;
worker_rlimit_nofile 16384;
events { worker_connections 4096; }
http {
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    access_log $work/logs/access.log;
    gzip on;
    client_body_temp_path $work/tmp/body;
    proxy_temp_path $work/tmp/proxy;
    fastcgi_temp_path $work/tmp/fastcgi;
    uwsgi_temp_path $work/tmp/uwsgi;
    scgi_temp_path $work/tmp/scgi;
    include $work/pondle.conf;
}
CONF
  } >"$work/nginx.conf"
}
check_nginx() { # [MODULE]
  write_nginx_conf "${1:-}"
  nginx -t -q -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf"
}
check_nginx
echo "deploy: nginx -t accepts the site (gzip_static)"
brotli=/usr/lib/nginx/modules/ngx_http_brotli_static_module.so
if [ -f "$brotli" ]; then
  cp deploy/nginx/pondle-brotli.conf "$work/snippets/"
  check_nginx "$brotli"
  echo "deploy: nginx -t accepts the site with the brotli snippet"
else
  echo "deploy: no brotli module here (libnginx-mod-http-brotli-static); the snippet is not checked"
fi

# verify reads units offline; it prints problems (unknown keys, bad values, a missing binary)
verify_units() { # UNIT...
  local out
  out=$(systemd-analyze verify --man=no "$@" 2>&1 || echo "exit status $?")
  if [ -n "$out" ]; then
    echo "$out" >&2
    exit 1
  fi
}
for unit in pondle-server.service pondle-backup.service pondle-backup.timer; do
  sed -e "s|^ExecStart=/usr/local/bin/pondle-server|ExecStart=$server|" \
      -e "s|^ExecStart=/usr/local/bin/pondle-backup|ExecStart=$(realpath deploy/pondle-backup)|" \
      -e "s|^EnvironmentFile=.*|EnvironmentFile=$(realpath deploy/pondle-server.env)|" \
      "deploy/$unit" >"$work/$unit"
done
verify_units "$work/pondle-server.service" "$work/pondle-backup.service" "$work/pondle-backup.timer"
echo "deploy: systemd-analyze verify accepts the server's unit and the backup's service and timer"

[ "$live" -eq 1 ] || exit 0
source scripts/lib/node.sh
require_node

# cmake --install with a prefix: the server, its documents and blocklist, the units and settings naming the
# prefix's paths, the docs; the installed server starts from the installed settings in any folder
build=$(dirname "$(dirname "$server")")
if [ -f "$build/cmake_install.cmake" ]; then
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >/dev/null
  for file in bin/pondle-server bin/pondle-backup share/pondle/content/level.json share/pondle/names-blocklist.txt \
              share/pondle/nginx/pondle.conf lib/systemd/system/pondle-server.service \
              lib/systemd/system/pondle-backup.service lib/systemd/system/pondle-backup.timer \
              share/pondle/pondle-server.env share/doc/pondle/README.md; do
    [ -f "$prefix/$file" ] || { echo "deploy: FAILED: cmake --install put no $file under the prefix" >&2; exit 1; }
  done
  if [ -d docs ]; then [ -f "$prefix/share/doc/pondle/docs/operating.md" ] || { echo "deploy: FAILED: no docs installed" >&2; exit 1; }; fi
  grep -q "^ExecStart=$prefix/bin/pondle-server$" "$prefix/lib/systemd/system/pondle-server.service" &&
    grep -q "^PONDLE_NAMES_BLOCKLIST=$prefix/share/pondle/names-blocklist.txt$" "$prefix/share/pondle/pondle-server.env" ||
    { echo "deploy: FAILED: the installed unit or settings do not name the prefix" >&2; exit 1; }
  sed -e "s|^EnvironmentFile=.*|EnvironmentFile=$prefix/share/pondle/pondle-server.env|" \
    "$prefix/lib/systemd/system/pondle-server.service" >"$work/installed.service"
  verify_units "$work/installed.service"
  # the installed settings as the unit reads them, with a database and a port of the check's own
  (
    set -a
    source "$prefix/share/pondle/pondle-server.env"
    set +a
    cd /
    PONDLE_DB=sqlite:$work/installed.sqlite PONDLE_PORT=0 exec "$prefix/bin/pondle-server" >"$work/installed.out" \
      2>"$work/installed.log"
  ) &
  installed=$!
  for _ in $(seq 100); do grep -q "listening on" "$work/installed.out" && break; sleep 0.1; done
  kill "$installed" 2>/dev/null || true
  wait "$installed" || true
  grep -q "listening on" "$work/installed.out" || { echo "deploy: FAILED: the installed server did not start from its settings:" \
    "$(cat "$work/installed.log")" >&2; exit 1; }
  if grep -q "names blocklist" "$work/installed.log"; then
    echo "deploy: FAILED: the installed server did not read its blocklist: $(cat "$work/installed.log")" >&2; exit 1
  fi
  # without a blocklist it refuses to start, unless told to
  (cd / && PONDLE_DB=sqlite:$work/installed.sqlite timeout 5 "$prefix/bin/pondle-server" --port 0 \
     --content "$prefix/share/pondle/content" >/dev/null 2>"$work/refused.log") &&
    { echo "deploy: FAILED: a server without its blocklist started" >&2; exit 1; }
  grep -q "no-names-blocklist" "$work/refused.log" || { echo "deploy: FAILED: the refusal does not say how to start" >&2; exit 1; }
  echo "deploy: cmake --install puts the server, its documents, blocklist, units, settings and docs under a prefix;" \
       "the installed server starts from its settings, and refuses to start without a blocklist"
fi

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
tls=$(free_port) plain=$(free_port)
"$server" --db "sqlite:$work/pondle.sqlite" --port 0 --content content --trusted-proxy 127.0.0.1/32 \
  >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/server.out" && break; sleep 0.1; done
api=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/server.out")
[ -n "$api" ] || { echo "deploy: pondle-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

sed -i -e "s|listen 443 ssl http2;|listen 127.0.0.1:$tls ssl http2;|" -e "s|listen 80;|listen 127.0.0.1:$plain;|" \
    -e '/listen \[::\]/d' -e "s|server 127.0.0.1:8080;|server 127.0.0.1:$api;|" "$work/pondle.conf"
if [ -f "$brotli" ]; then write_nginx_conf "$brotli"; else write_nginx_conf; fi
nginx -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf" -g "daemon off;" &
pids+=($!)
for _ in $(seq 100); do curl -sk -o /dev/null "https://127.0.0.1:$tls/" && break; sleep 0.1; done

fail() { echo "deploy: FAILED: $*" >&2; exit 1; }
base="https://127.0.0.1:$tls"
# FILE ENCODING: the Content-Encoding nginx answers FILE with for that Accept-Encoding
encoding() { curl -sk -o /dev/null -D - -H "Accept-Encoding: $2" "$base/$1" | tr -d '\r' |
             sed -n 's/^[Cc]ontent-[Ee]ncoding: //p'; }
header() { curl -sk -o /dev/null -D - "$base/$1" | tr -d '\r' | sed -n "s/^$2: //Ip"; }
module=$(cd "$site_root" && ls pondle.*.js | head -n 1)
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$plain/")" = 301 ] || fail "plain HTTP is not redirected"
[ "$(encoding "$module" gzip)" = gzip ] || fail "$module.gz is not sent for Accept-Encoding: gzip"
if [ -f "$brotli" ]; then [ "$(encoding "$module" 'br, gzip')" = br ] || fail "$module.br is not sent for br"; fi
# the page's server is the site's own /v1/, whatever the built site's services.json and its copies say
[ "$(curl -sk --compressed -H 'Accept-Encoding: br, gzip' "$base/services.json")" = '{"server": "/"}' ] ||
  fail "services.json does not name the site's own server: $(curl -sk "$base/services.json")"
# a document edited after the build is what browsers get, compressed or not
curl -sk --compressed -H 'Accept-Encoding: gzip' "$base/config/level.json" | cmp -s - "$site_root/config/level.json" ||
  fail "config/level.json is not the site's file"
curl -sk --compressed "$base/v1/config/level.json" | cmp -s - content/level.json ||
  fail "/v1/config/level.json is not the server's document"
for document in config/level.json v1/config/level.json; do
  [ "$(encoding "$document" gzip)" = gzip ] || fail "/$document is not sent compressed"
done
[ "$(header "$module" Cache-Control)" = "public, max-age=31536000, immutable" ] || fail "$module is not kept for good"
for file in "" sw.js services.json config/level.json; do
  [ "$(header "$file" Cache-Control)" = no-cache ] || fail "/$file is not asked for again: $(header "$file" Cache-Control)"
done
header "" Content-Security-Policy | grep -q "script-src 'self' 'wasm-unsafe-eval';" || fail "the page has no script policy"
[ "$(header "" Referrer-Policy)" = no-referrer ] || fail "the page has no Referrer-Policy"
[ "$(curl -sk "$base/v1/health")" = '{"status":"ok"}' ] || fail "/v1/health through nginx"
[ "$(curl -sk -o /dev/null -w '%{http_code}' "$base/metrics")" = 404 ] || fail "/metrics is reachable from outside"
# A client on 127.0.0.2 forging its address: the server counts the address nginx saw.
curl -sk --interface 127.0.0.2 -H 'X-Forwarded-For: 203.0.113.9' -H 'Content-Type: application/json' \
  -d '{"device":"deploy-check-device-0123-Zk3q9TmxR2vLp8Wn4s"}' "$base/v1/players" | grep -q '"token"' || fail "sign-in through nginx"
sleep 0.2
grep '"route":"/v1/players"' "$work/server.log" | grep '"address":"127.0.0.2"' | grep -q '"peer":"127.0.0.1"' ||
  fail "the server did not count the client's address: $(grep players "$work/server.log")"
echo "deploy: the built site over HTTPS with its .gz$([ -f "$brotli" ] && echo "/.br") copies, its headers and caching rules, /v1/ with the client's address"

# A phone's page through nginx: it signs in through /v1/ and its game is ranked by the server.
signins=$(grep -c '"route":"/v1/players".*"status":20[01]' "$work/server.log" || true)
browser=$(timeout 150 node deploy/browser-check.mjs "$base/") || fail "the phone page: $browser"
[ "$(grep -c '"route":"/v1/players".*"status":20[01]' "$work/server.log")" -gt "$signins" ] ||
  fail "the server's log shows no sign-in from the page"
grep '"route":"/v1/runs"' "$work/server.log" | grep -q '"status":20[012]' || fail "the server's log shows no run accepted"
echo "deploy: a phone page signed in through /v1/, played on the server's documents and was ranked: $browser"

# The daily backup as the timer runs it: a copy that holds the players, and the retention (3 days here)
mkdir -p "$work/backups"
touch -d '5 days ago' "$work/backups/pondle-2000-01-01T000000Z.sqlite"
touch -d '1 day ago' "$work/backups/pondle-2000-01-05T000000Z.sqlite"
made=$(PONDLE_DB=sqlite:$work/pondle.sqlite PONDLE_BACKUP_DIR=$work/backups PONDLE_BACKUP_KEEP_DAYS=3 \
       PONDLE_SERVER=$server bash deploy/pondle-backup 2>"$work/backup.log") || fail "pondle-backup: $(cat "$work/backup.log")"
[ "$("$server" admin --db "sqlite:$made" players | grep -c '"player"')" -ge 2 ] || fail "the backup $made lacks the players"
[ ! -e "$work/backups/pondle-2000-01-01T000000Z.sqlite" ] && [ -e "$work/backups/pondle-2000-01-05T000000Z.sqlite" ] ||
  fail "the retention kept or removed the wrong backups: $(ls "$work/backups")"
echo "deploy: pondle-backup made a copy with the players and removed only the backups past their days"

# Type=notify: READY=1 once the port is open, STOPPING=1 on SIGTERM, to a socket path or an abstract name;
# the watchdog's pings at half its interval (WATCHDOG_USEC), and none when the watchdog is another process's
timeout 60 python3 - "$server" "$work" <<'PY' || fail "the server's notifications to systemd"
import os, socket, subprocess, sys, time
server, work = sys.argv[1:]
cases = [  # NOTIFY_SOCKET, more of the environment, whether watchdog pings are due
    (os.path.join(work, "notify.socket"), {}, False),
    ("@pondle-deploy-check-%d" % os.getpid(), {"WATCHDOG_USEC": "400000"}, True),
    (os.path.join(work, "other.socket"), {"WATCHDOG_USEC": "400000", "WATCHDOG_PID": "1"}, False),
]
for name, extra, pings in cases:
    s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    s.bind("\0" + name[1:] if name.startswith("@") else name)
    s.settimeout(20)
    child = subprocess.Popen([server, "--db", "sqlite:%s/notify.sqlite" % work, "--port", "0", "--content", "content"],
                             env=dict(os.environ, NOTIFY_SOCKET=name, **extra), stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    listening = child.stdout.readline()
    ready = s.recv(256)
    heard, end = [], time.monotonic() + 1.5
    s.settimeout(0.1)
    while time.monotonic() < end:
        try:
            heard.append(s.recv(256))
        except socket.timeout:
            pass
    child.terminate()
    s.settimeout(20)
    stopping = [m for m in iter(lambda: s.recv(256), b"STOPPING=1")]
    child.wait(20)
    watchdog = heard.count(b"WATCHDOG=1")
    if "listening on" not in listening or ready != b"READY=1" or (watchdog >= 3) != pings or \
            set(heard + stopping) - {b"WATCHDOG=1"}:
        sys.exit("%s %s: %r, then %r, %r" % (name, extra, listening, ready, heard + stopping))
PY
echo "deploy: the server tells systemd READY=1 once it listens, STOPPING=1 when it stops, and pings its watchdog"

slow=$(timeout 60 python3 deploy/slow-clients.py "$tls") || fail "slow sockets: $slow"
echo "deploy: 800 slow sockets from 127.0.0.2 left 127.0.0.1 served, a flood from it met nginx's limit: $slow"
