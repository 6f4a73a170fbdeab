# The browser tests run on Node.js 20 or newer (playwright-core, node --test --test-concurrency); Debian 12
# carries 18. A script that runs them calls require_node first, so an older Node fails in one clear line.
node_is_new_enough() {
  local major
  major=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null) || return 1
  [ "$major" -ge 20 ]
}

node_advice() {
  echo "the browser tests need Node.js 20 or newer, and this machine has $(node --version 2>/dev/null || echo no node);" \
       "install Node.js 20 or later (for example from NodeSource's Debian packages) and run this again"
}

require_node() {
  if ! node_is_new_enough; then
    echo "$(basename "$0"): $(node_advice)" >&2
    exit 1
  fi
}
