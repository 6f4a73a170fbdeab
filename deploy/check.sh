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
              127.0.0.2 do not stop 127.0.0.1's requests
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

sed -e "s|^ExecStart=/usr/local/bin/pondle-server|ExecStart=$server|" \
    -e "s|^EnvironmentFile=.*|EnvironmentFile=$(realpath deploy/pondle-server.env)|" \
    deploy/pondle-server.service >"$work/pondle-server.service"
# verify reads the unit offline; it prints problems (unknown keys, bad values, a missing binary).
out=$(systemd-analyze verify --man=no "$work/pondle-server.service" 2>&1 || echo "exit status $?")
if [ -n "$out" ]; then
  echo "$out" >&2
  exit 1
fi
echo "deploy: systemd-analyze verify accepts the unit"

[ "$live" -eq 1 ] || exit 0
source scripts/lib/node.sh
require_node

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
grep '"route":"/v1/runs"' "$work/server.log" | grep -q '"status":20[01]' || fail "the server's log shows no run accepted"
echo "deploy: a phone page signed in through /v1/, played on the server's documents and was ranked: $browser"

slow=$(timeout 60 python3 deploy/slow-clients.py "$tls") || fail "slow sockets: $slow"
echo "deploy: 800 slow sockets from 127.0.0.2 left 127.0.0.1 served, a flood from it met nginx's limit: $slow"
