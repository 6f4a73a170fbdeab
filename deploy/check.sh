#!/usr/bin/env bash
# Checks the deployment files: the nginx site (nginx -t in a prefix of its own, with a self-signed
# certificate made for the check; with the brotli snippet too when the module is installed) and the
# systemd unit (systemd-analyze verify, ExecStart pointed at a built pondle-server). Needs no root.
# --live also runs the site: nginx on free loopback ports in front of a real pondle-server, checked with
# curl (HTTPS, the prepared .gz/.br copies, /v1/ passed on with the client's address, /metrics not).
# Usage: deploy/check.sh [--live] [PONDLE_SERVER_BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
live=0
if [ "${1:-}" = "--live" ]; then live=1; shift; fi
server=$(realpath "${1:-build/debug/server/pondle-server}")
work=$(mktemp -d /tmp/pondle-deploy.XXXXXX)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait; rm -rf "$work"' EXIT
mkdir -p "$work/site" "$work/snippets" "$work/acme" "$work/logs" "$work/tmp"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=pondle.example.org \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
sed -e "s|/etc/letsencrypt/live/pondle.example.org/fullchain.pem|$work/cert.pem|" \
    -e "s|/etc/letsencrypt/live/pondle.example.org/privkey.pem|$work/key.pem|" \
    -e "s|/srv/pondle/site|$work/site|" -e "s|/var/www/letsencrypt|$work/acme|" \
    -e "s|/etc/nginx/snippets/|$work/snippets/|" deploy/nginx/pondle.conf >"$work/pondle.conf"
write_nginx_conf() { # [MODULE]: the site inside a minimal main configuration
  {
    if [ -n "${1:-}" ]; then echo "load_module $1;"; fi
    # As root, workers would run as nobody and could not read the private temporary folder.
    if [ "$(id -u)" -eq 0 ]; then echo "user root;"; fi
    cat <<CONF
pid $work/nginx.pid;
error_log $work/logs/error.log;
events {}
http {
    include /etc/nginx/mime.types;
    access_log $work/logs/access.log;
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

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
tls=$(free_port) plain=$(free_port)
"$server" --db "sqlite:$work/pondle.sqlite" --port 0 --content content --trusted-proxy 127.0.0.1/32 \
  >"$work/server.out" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do grep -q "listening on" "$work/server.out" && break; sleep 0.1; done
api=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$work/server.out")
[ -n "$api" ] || { echo "deploy: pondle-server did not start" >&2; cat "$work/server.log" >&2; exit 1; }

printf '<!doctype html><title>Pondle</title>\n' >"$work/site/index.html"
head -c 4000 /dev/urandom | base64 >"$work/site/game.js"
gzip -k -9 "$work/site/game.js"
if [ -f "$brotli" ]; then brotli -k -q 11 "$work/site/game.js"; fi
sed -i -e "s|listen 443 ssl http2;|listen 127.0.0.1:$tls ssl http2;|" -e "s|listen 80;|listen 127.0.0.1:$plain;|" \
    -e '/listen \[::\]/d' -e "s|server 127.0.0.1:8080;|server 127.0.0.1:$api;|" "$work/pondle.conf"
if [ -f "$brotli" ]; then write_nginx_conf "$brotli"; else write_nginx_conf; fi
nginx -p "$work" -e "$work/logs/error.log" -c "$work/nginx.conf" -g "daemon off;" &
pids+=($!)
for _ in $(seq 100); do curl -sk -o /dev/null "https://127.0.0.1:$tls/" && break; sleep 0.1; done

fail() { echo "deploy: FAILED: $*" >&2; exit 1; }
site="https://127.0.0.1:$tls"
encoding() { curl -sk -o /dev/null -D - -H "Accept-Encoding: $1" "$site/game.js" | tr -d '\r' |
             sed -n 's/^[Cc]ontent-[Ee]ncoding: //p'; }
[ "$(curl -s -o /dev/null -w '%{http_code}' "http://127.0.0.1:$plain/")" = 301 ] || fail "plain HTTP is not redirected"
[ "$(encoding gzip)" = gzip ] || fail "game.js.gz is not sent for Accept-Encoding: gzip"
if [ -f "$brotli" ]; then [ "$(encoding 'br, gzip')" = br ] || fail "game.js.br is not sent for br"; fi
[ "$(curl -sk "$site/v1/health")" = '{"status":"ok"}' ] || fail "/v1/health through nginx"
[ "$(curl -sk -o /dev/null -w '%{http_code}' "$site/metrics")" = 404 ] || fail "/metrics is reachable from outside"
# A client on 127.0.0.2 forging its address: the server counts the address nginx saw.
curl -sk --interface 127.0.0.2 -H 'X-Forwarded-For: 203.0.113.9' -H 'Content-Type: application/json' \
  -d '{"device":"deploy-check-device-0123-Zk3q9TmxR2vLp8Wn4s"}' "$site/v1/players" | grep -q '"token"' || fail "sign-in through nginx"
sleep 0.2
grep '"route":"/v1/players"' "$work/server.log" | grep '"address":"127.0.0.2"' | grep -q '"peer":"127.0.0.1"' ||
  fail "the server did not count the client's address: $(grep players "$work/server.log")"
echo "deploy: the site over HTTPS with its .gz$([ -f "$brotli" ] && echo "/.br") copies, /v1/ with the client's address"
