#!/usr/bin/env bash
# Checks the deployment files: the nginx site (nginx -t in a prefix of its own, with a self-signed
# certificate made for the check; with the brotli snippet too when the module is installed) and the
# systemd unit (systemd-analyze verify, ExecStart pointed at a built pondle-server). Needs no root.
# Usage: deploy/check.sh [PONDLE_SERVER_BINARY]
set -euo pipefail
cd "$(dirname "$0")/.."
server=$(realpath "${1:-build/debug/server/pondle-server}")
work=$(mktemp -d /tmp/pondle-deploy.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/site" "$work/snippets" "$work/acme" "$work/logs" "$work/tmp"

openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=pondle.example.org \
  -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null
sed -e "s|/etc/letsencrypt/live/pondle.example.org/fullchain.pem|$work/cert.pem|" \
    -e "s|/etc/letsencrypt/live/pondle.example.org/privkey.pem|$work/key.pem|" \
    -e "s|/srv/pondle/site|$work/site|" -e "s|/var/www/letsencrypt|$work/acme|" \
    -e "s|/etc/nginx/snippets/|$work/snippets/|" deploy/nginx/pondle.conf >"$work/pondle.conf"
check_nginx() { # [MODULE]: nginx -t on the site inside a minimal main configuration
  {
    [ -n "${1:-}" ] && echo "load_module $1;"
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
