# The command-line conventions every script follows: --help prints the usage on standard output and exits 0,
# --version prints "NAME VERSION" and exits 0, --opt=value means --opt value, and a usage error goes to
# standard error with exit status 2. A script sets `usage`, then calls `cli_parse "$@"`, which leaves the
# arguments, with --opt=value split in two, in the array `cli_args`. Anything after "--" is left as it is.
cli_name=$(basename "$0")

cli_version() { head -n 1 "$(dirname "${BASH_SOURCE[0]}")/../../VERSION"; }

cli_error() {
  echo "$cli_name: $1" >&2
  echo "Run 'bash $0 --help' for the usage." >&2
  exit 2
}

cli_parse() {
  cli_args=()
  local rest=0 arg
  for arg in "$@"; do
    if [ "$rest" = 1 ]; then
      cli_args+=("$arg")
      continue
    fi
    case "$arg" in
      --) rest=1; cli_args+=("$arg") ;;
      -h | --help) printf '%s\n' "$usage"; exit 0 ;;
      --version) echo "$cli_name $(cli_version)"; exit 0 ;;
      --*=*) cli_args+=("${arg%%=*}" "${arg#*=}") ;;
      *) cli_args+=("$arg") ;;
    esac
  done
}

# cli_value OPTION "$@": the value after OPTION, or a usage error when there is none.
cli_value() {
  [ $# -ge 2 ] || cli_error "$1 needs a value"
  printf '%s' "$2"
}
