#!/usr/bin/env bash
# Shows the whole system working: builds it, makes the sample workspace, serves it with the
# reference data-source service (Negotiate), installs and registers the namespace module into a
# private prefix, and browses the namespace in the shell emulator as the file manager would.
#
#   ./scripts/demo.sh                 a short tour: the tree, then a folder, a file and a name
#                                     in another script, item by item
#   ./scripts/demo.sh --interactive   the tree, then the emulator's shell (cd, ls, stat, ...)
#
# Settings (environment):
#   TARN_DEMO_USER       the NTLM account the service and the emulator share (default: demo)
#   TARN_DEMO_DOMAIN     its domain (default: TARN)
#   TARN_DEMO_PASSWORD   its password (default: a new random one for each run); never printed
#
# Everything the demo makes lives in one private temporary folder (mode 0700) that is removed at
# the end, and in build/ (build/release is the build scripts/test.sh uses too). The service it
# starts is stopped on every way out: the end, a failure, Ctrl-C.
set -euo pipefail
cd "$(dirname "$0")/.."

readonly build_dir=build/release
readonly service_path=/Venmark/Tarn/ShellDataSourceService
readonly default_address=net.tcp://localhost:51001$service_path
readonly start_timeout_seconds=30
readonly stop_timeout_seconds=10

work_dir=""
service_pid=""

usage() {
  sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"
}

# A heading before each step, in bold on a terminal.
heading() {
  if [[ -t 1 ]]; then
    printf '\n\033[1m== %s\033[0m\n' "$*"
  else
    printf '\n== %s\n' "$*"
  fi
}

fail() {
  echo "demo: $*" >&2
  exit 1
}

stop_service() {
  [[ -n "$service_pid" ]] || return 0
  kill -TERM "$service_pid" 2>/dev/null || true
  local waited=0
  while kill -0 "$service_pid" 2>/dev/null && ((waited < stop_timeout_seconds * 10)); do
    sleep 0.1
    waited=$((waited + 1))
  done
  kill -KILL "$service_pid" 2>/dev/null || true
  wait "$service_pid" 2>/dev/null || true
  service_pid=""
}

# On every way out: the service stopped, the private folder removed; after a failure, the end of
# the service's log first, which says what it was asked and what it answered.
cleanup() {
  local status=$?
  stop_service
  if ((status != 0)) && [[ -s "$work_dir/service.log" ]]; then
    echo "demo: stopped early; the end of the data-source service's log:" >&2
    tail -n 5 "$work_dir/service.log" | sed 's/^/  /' >&2
  fi
  [[ -z "$work_dir" ]] || rm -rf -- "$work_dir"
}

# Configured as scripts/test.sh configures it, so that both share one build tree. The compiler
# cache stays inside the build folder too, unless CCACHE_DIR names one.
build() {
  bash scripts/install-deps.sh
  export CCACHE_DIR=${CCACHE_DIR:-$PWD/build/ccache}
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  [[ -f "$build_dir/build.ninja" ]] ||
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build_dir" -j "$(nproc)"
}

# The private folder, and the per-user places the programs would otherwise write to (the
# emulator's shell history, the change-notification rendezvous) moved into it.
make_work_dir() {
  work_dir=$(mktemp -d "${TMPDIR:-/tmp}/tarn-demo.XXXXXX")
  mkdir -m 700 "$work_dir/config" "$work_dir/state" "$work_dir/runtime"
  export XDG_CONFIG_HOME=$work_dir/config XDG_STATE_HOME=$work_dir/state
  export XDG_RUNTIME_DIR=$work_dir/runtime
}

install_namespace() {
  cmake --install "$build_dir" --prefix "$work_dir/prefix" >"$work_dir/install.log" ||
    { cat "$work_dir/install.log" >&2; fail "the install failed"; }
  # The installed emulator reads the registry the install step wrote, its install's own; the
  # current user's registry is a file of the demo's own, so that no setting of the user's
  # interferes. Only a machine registry named elsewhere could stand in the way.
  unset TARN_REGISTRY_MACHINE
  export TARN_REGISTRY_USER=$work_dir/user.reg
}

# The NTLM account of the run, in the file both the service and the client read: only its
# owner can read it, and the password is written by a shell builtin, so it never appears in a
# process's arguments.
make_credential() {
  local user=${TARN_DEMO_USER:-demo} domain=${TARN_DEMO_DOMAIN:-TARN}
  local password=${TARN_DEMO_PASSWORD:-}
  unset TARN_DEMO_PASSWORD # the programs started from here on read it from the file only
  if [[ -z "$password" ]]; then
    password=$(od -An -N18 -tx1 /dev/urandom | tr -d ' \n')
  fi
  [[ "$user$domain$password" != *[:$'\n']* ]] ||
    fail "TARN_DEMO_USER, TARN_DEMO_DOMAIN and TARN_DEMO_PASSWORD cannot hold ':' or a line break"
  mkdir -m 700 "$work_dir/ntlm"
  (umask 077 && printf '%s:%s:%s\n' "$domain" "$user" "$password" >"$work_dir/ntlm/users")
  export NTLM_USER_FILE=$work_dir/ntlm/users
  echo "The service and the emulator sign in as $domain\\$user (NTLM); the account is in"
  echo "$NTLM_USER_FILE, which only you can read."
}

# start_service ADDRESS: starts the service on the sample workspace and waits, with a bound,
# until it says where it listens. It runs as a job of its own (job control on for the start),
# in a process group that Ctrl-C at the terminal does not reach: the script stops it itself.
start_service() {
  local address=$1
  set -m
  "$work_dir/prefix/bin/tarn-data-source-service" --workspace "$work_dir/workspace" \
    --listen "$address" --ntlm-user-file "$NTLM_USER_FILE" \
    >"$work_dir/service.out" 2>"$work_dir/service.log" &
  service_pid=$!
  set +m
  local waited=0
  until grep -qs '^listening on ' "$work_dir/service.out"; do
    if ! kill -0 "$service_pid" 2>/dev/null || ((waited >= start_timeout_seconds * 10)); then
      stop_service
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}

# Serves the workspace on the default address; when that is taken, on a free port, which the
# current user's registry value "ShellServiceEndpoint" then gives the namespace.
serve_workspace() {
  if ! start_service "$default_address"; then
    echo "The default address $default_address cannot be used; serving on a free port."
    start_service "net.tcp://localhost:0$service_path" ||
      { cat "$work_dir/service.log" >&2; fail "the data-source service did not start"; }
    local url
    url=$(sed -n 's/^listening on //p' "$work_dir/service.out")
    printf 'Windows Registry Editor Version 5.00\n\n[%s]\n"ShellServiceEndpoint"="%s"\n' \
      'HKEY_CURRENT_USER\Software\Venmark\Tarn' "$url" >"$TARN_REGISTRY_USER"
  fi
  sed -n 's/^listening on /The data-source service listens on /p' "$work_dir/service.out"
}

emulator() {
  "$work_dir/prefix/bin/tarn-shell-emulator" "$@"
}

tour() {
  heading "An item of the namespace, one by one: a folder"
  emulator stat /Projects/Apollo
  heading "A file: its parsing name is its place in the workspace"
  emulator stat "/Projects/Apollo/Minutes 2024-03-04.txt"
  heading "A name in another script"
  emulator stat /Документы/Отчёт.txt
  heading "The same folder in an application's Open dialog: file-system items (0x40000000)"
  emulator --host app ls /Projects
  heading "A folder copied out as the file manager copies it: its descriptors and contents"
  mkdir "$work_dir/copied"
  emulator cp /Projects/Apollo "$work_dir/copied"
  (cd "$work_dir/copied" && find . -type f | sort | sed 's/^\.\//  /')
}

# The emulator's shell takes Ctrl-C itself, to end the command that runs; the script waits.
interactive() {
  heading "Your turn: cd, ls, tree, stat, cp, copy, paste, up, help; exit (or Ctrl-D) ends the demo"
  trap ':' INT
  emulator shell
  trap 'exit 130' INT
}

# What the service saw: one line per call (operation, duration, outcome, who signed in).
show_service_log() {
  local calls
  calls=$(grep -c ' user=' "$work_dir/service.log" || true)
  echo "It answered $calls calls, each on a connection of its own. The first of its log:"
  awk '/ user=/ && shown++ < 8 { print "  " $0 }' "$work_dir/service.log"
}

main() {
  local interactive_mode=false
  if (($# > 1)); then
    echo "demo: one option at most; see ./scripts/demo.sh --help" >&2
    exit 2
  fi
  case "${1:-}" in
    "") ;;
    --interactive) interactive_mode=true ;;
    -h | --help)
      usage
      exit 0
      ;;
    *)
      echo "demo: unknown option '$1'; see ./scripts/demo.sh --help" >&2
      exit 2
      ;;
  esac

  trap cleanup EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  heading "Building (installs what is missing first)"
  build
  make_work_dir
  install_namespace
  heading "The sample workspace, served by the reference data-source service"
  "$work_dir/prefix/bin/tarn-sample-workspace" "$work_dir/workspace"
  make_credential
  serve_workspace
  heading "The namespace, as the shell emulator hosts it: tarn-shell-emulator tree"
  emulator tree
  if $interactive_mode; then
    interactive
  else
    tour
  fi
  heading "Stopping the data-source service"
  stop_service
  show_service_log
}


main "$@"
