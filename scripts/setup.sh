#!/usr/bin/env bash
# Installs everything the build, the tests and the lab need on a fresh Debian 12 machine (as root).
# Idempotent: packages already present are left alone, so a second run costs one dpkg query.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config git
  libboost1.74-dev libboost-log1.74-dev libboost-filesystem1.74-dev libboost-thread1.74-dev
  libboost-program-options1.74-dev libboost-locale1.74-dev libboost-system1.74-dev
  libboost-date-time1.74-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  qtbase5-dev qtdeclarative5-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev qttools5-dev-tools
  qt5keychain-dev libquazip1-qt5-dev
  # the pages' assets and translations: fonts, flags and our pictures are built into the
  # resources from these; qttools5-dev brings CMake's Qt5LinguistTools
  qttools5-dev fonts-roboto-unhinted fonts-font-awesome iso-flags-png-320x240 imagemagick librsvg2-bin
  # a test asks the QML engine (private API) whether the pages are compiled in
  qtbase5-private-dev qtdeclarative5-private-dev
  # qtkeychain opens libsecret by its unversioned name: without this link it has no Secret Service
  libsecret-1-dev
  libnftables-dev libmnl-dev libsystemd-dev
  # the web API client reads large server lists
  libsimdjson-dev
  # libcrypto: the machine identity's HMAC, the maintenance tool's repository signature check
  libssl-dev
  # GUI runtime and GUI tests
  qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-templates2
  qml-module-qtquick-layouts qml-module-qtquick-window2 qml-module-qttest
  # the statistics and VPN pages draw their charts with Qt Charts
  qml-module-qtcharts
  libgl1-mesa-dri xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  # the desktop program reads the screen's scaling from the X display before it opens a window;
  # GUI tests take screenshots and press keys
  libx11-dev imagemagick xdotool
  # scripts/run.sh on a machine without a display: the program's private screen served over VNC
  x11vnc
  # the tray tests' fake StatusNotifier watcher, dbusmenu reader and notification service
  python3-dbus python3-gi
  # tunnels, firewall, network tests and the lab
  openvpn wireguard-tools wireguard-go nftables iproute2 iputils-ping openssl socat dnsmasq curl tcpdump
  python3 python3-pytest procps psmisc kmod
  # the WireGuard controller's tests count the programs a connect starts
  strace
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # --no-install-recommends: the VPN packages would otherwise pull a kernel image.
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The kernel's TUN/TAP driver; built in on most kernels, a module on some.
[ -e /dev/net/tun ] || modprobe tun 2>/dev/null || true
