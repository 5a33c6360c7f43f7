#!/usr/bin/env bash
# Sets the machine up, builds, and runs the system against the local lab (tests/lab), as root.
# The roads and their options: scripts/run.sh --help.
set -euo pipefail

usage() {
  cat <<'USAGE'
Usage: scripts/run.sh [--xvfb] [--vnc-port PORT] [--lang de|sv|no|en] [--verbose]
       scripts/run.sh --driver [--tcp | --special | --wireguard] [--verbose]
       scripts/run.sh --service

Sets the machine up (scripts/setup.sh), builds (scripts/build.sh) and runs the system in a local
lab of its own (tests/lab/lab.sh), as root. Enter or Ctrl-C ends the run and takes the lab down.

The desktop program (no road option): the service and Vaxo run in the lab's client namespace,
Vaxo as the user nobody, signed in with the lab's account and connecting at start (OpenVPN, or
WireGuard once chosen in its settings). Its states, the DNS-leak guard's fixes and the leak
test's answers are printed. Vaxo speaks the language of LANG and LC_* (English without them).
  --xvfb            show Vaxo on a private display served over VNC even when DISPLAY is set
                    (without a usable DISPLAY that is the way anyway)
  --vnc-port PORT   the private display's VNC port on 127.0.0.1 (default 5950, 1024-65535)
  --lang LANGUAGE   Vaxo in German (de), Swedish (sv), Norwegian (no) or English (en)
  --verbose         print Vaxo's whole log instead

The headless driver: vaxo-connect connects through the service and prints the connection's
states; Enter disconnects.
  --driver          this road, over UDP to the lab's server
  --tcp             over TCP port 443 (implies --driver)
  --special         to the special server, whose control channel is wrapped with tls-crypt
                    (implies --driver)
  --wireguard       through WireGuard, with a key registered with the lab's web API
                    (implies --driver)
  --verbose         print the driver's log as well

The service alone:
  --service         only the service, in the console, until Ctrl-C; its files go under
                    VAXO_SYSTEM_ROOT (default build/system-root)

  --help            this text

VAXO_RUN_NO_SETUP=1 skips the set-up and the build (a build is already in build/).
USAGE
}

# One line on standard error, and out.
refuse() {
  echo "run.sh: $1" >&2
  exit "${2:-2}"
}

road=vaxo
vaxo_args=()
driver_args=()
verbose=()
choose_road() {
  [ "$road" = vaxo ] || [ "$road" = "$1" ] || refuse "--$road and $2 are different roads (see --help)"
  road=$1
}
while (($#)); do
  case $1 in
    -h|--help) usage; exit 0 ;;
    --xvfb) vaxo_args+=(--xvfb); display_option=$1; xvfb=1 ;;
    --vnc-port|--vnc-port=*)
      if [ "$1" = --vnc-port ]; then
        (($# >= 2)) || refuse "--vnc-port needs a port"
        port=$2
        shift
      else
        port=${1#--vnc-port=}
      fi
      # The VNC server runs as the program's user, who cannot take a port below 1024.
      [[ $port =~ ^[1-9][0-9]{0,4}$ ]] && ((port >= 1024 && port <= 65535)) ||
        refuse "--vnc-port: '$port' is not a port from 1024 to 65535"
      vaxo_args+=(--vnc-port "$port"); display_option=--vnc-port ;;
    --lang|--lang=*)
      if [ "$1" = --lang ]; then
        (($# >= 2)) || refuse "--lang needs a language: de, sv, no or en"
        lang=$2
        shift
      else
        lang=${1#--lang=}
      fi
      [[ $lang =~ ^(de|sv|no|en)$ ]] || refuse "--lang: '$lang' is not one of de, sv, no and en"
      vaxo_args+=(--lang "$lang"); vaxo_option=--lang ;;
    --verbose) verbose=(--verbose) ;;
    --driver) choose_road driver "$1" ;;
    --tcp|--special|--wireguard)
      choose_road driver "$1"
      ((${#driver_args[@]} == 0)) || [ "${driver_args[0]}" = "$1" ] || refuse "choose one of --tcp, --special and --wireguard"
      driver_args=("$1") ;;
    --service) choose_road service "$1" ;;
    *) refuse "unknown option '$1' (see --help)" ;;
  esac
  shift
done
if [ "$road" != vaxo ] && [ -n "${display_option:-}" ]; then
  refuse "$display_option is for the desktop program; --$road shows no display"
fi
if [ "$road" != vaxo ] && [ -n "${vaxo_option:-}" ]; then
  refuse "$vaxo_option is for the desktop program, not for --$road"
fi
if [ "$road" = service ] && ((${#verbose[@]})); then
  refuse "--verbose is for the desktop program and the driver; the service prints its whole log anyway"
fi
[ "$(id -u)" = 0 ] || refuse "run as root (e.g. sudo scripts/run.sh): the lab makes network namespaces" 1

# The private display's VNC port, when the private display is certain: a port in use is told
# before the set-up and the build. (A DISPLAY found unusable later, or a machine without Python
# before its set-up, has the port checked when the display is made.)
if [ "$road" = vaxo ] && { [ -n "${xvfb:-}" ] || [ -z "${DISPLAY:-}" ]; } && [ -x /usr/bin/python3 ]; then
  vnc_port=${port:-5950}
  /usr/bin/python3 -c 'import socket, sys; socket.socket().bind(("127.0.0.1", int(sys.argv[1])))' "$vnc_port" \
    2>/dev/null || refuse "127.0.0.1:$vnc_port is in use (another run's VNC?): choose a free port with --vnc-port PORT" 1
fi

cd "$(dirname "$0")/.."
if [ "${VAXO_RUN_NO_SETUP:-}" != 1 ]; then
  scripts/setup.sh
  scripts/build.sh
fi

case $road in
  service)
    export VAXO_SYSTEM_ROOT="${VAXO_SYSTEM_ROOT:-$PWD/build/system-root}"
    mkdir -p "$VAXO_SYSTEM_ROOT"
    echo "System root: $VAXO_SYSTEM_ROOT"
    exec build/bin/vaxo-daemon --console ;;
  driver)
    export VAXO_BUILD_DIR="${VAXO_BUILD_DIR:-$PWD/build}" PYTHONPATH="$PWD/tests/support"
    exec /usr/bin/python3 tests/tunnel/lab_connect.py "${driver_args[@]}" "${verbose[@]}" ;;
  vaxo)
    export VAXO_BUILD_DIR="${VAXO_BUILD_DIR:-$PWD/build}" PYTHONPATH="$PWD/tests/support"
    exec /usr/bin/python3 scripts/lab_vaxo.py "${vaxo_args[@]}" "${verbose[@]}" ;;
esac
