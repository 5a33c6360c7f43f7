#!/usr/bin/env bash
# A small internet of our own on this machine, for end-to-end tests, benchmarks and the run command.
#
#   lab.sh up   [NAME [--gateway]]  bring the lab up (NAME: up to 6 letters/digits, default "vxlab";
#                        --gateway: the client behind a router, see below)
#   lab.sh down [NAME]   tear it down (also after a failed or half-done "up")
#   lab.sh env  [NAME]   print the lab's facts as shell assignments (worked out once, at "up")
#   lab.sh wg   NAME ARG...  wg ARG... with the lab's WireGuard sockets (e.g. show NAME-wg peers)
#
# Two network namespaces joined by a veth pair: "<NAME>-cli", where the service and the GUI run,
# and "<NAME>-srv", the internet side, holding OpenVPN 2.6 servers (UDP 1194 and TCP 443 on the
# server address, UDP 1194 with tls-crypt on the special-server address; UDP 443 on both, the lab
# account's second port). The data centres' other servers have addresses of their own on the
# server side, which lead to the servers on the server address (see "Data-centre addresses").
# The test PKI is made at start; user name and password are checked by a script against the
# lab's user list.
# The server side also holds the lab's internet (see the block below): an HTTPS double of the
# web API (also serving the signed update repositories and the crash-report collector), an
# outer ("ISP") resolver and a resolver reachable only through the tunnels, and delayed echoes
# for the data centres' ping addresses. A WireGuard server (wireguard-go) listens at the client
# template's port on every server address (the listed servers' key is its key); the web API double
# adds a peer for every key the client registers. The client namespace may open unprivileged ICMP
# ("ping") sockets.
# Every address lives inside the lab's namespaces only.
#
# With --gateway the client does not share a link with the servers: it sits on a network of its
# own and reaches them through a router namespace, "<NAME>-gw", as on real networks (see "The
# client's gateway" below).
set -Eeuo pipefail

cmd=${1:-}
name=${2:-vxlab}
[[ $name =~ ^[a-z0-9]{1,6}$ ]] || { echo "lab name must be 1-6 lower-case letters or digits" >&2; exit 2; }
gateway=
if [ "$cmd" = up ]; then
  case ${3:-} in
    "") ;;
    --gateway) gateway=1 ;;
    *) echo "unknown option of up: $3" >&2; exit 2 ;;
  esac
fi

state=/run/vaxo-lab-$name
client_ns=$name-cli
server_ns=$name-srv
client_if=$name-c
server_if=$name-s

server_ip=198.18.0.1
special_ip=198.18.0.3
client_ip=198.18.0.2
server_ip6=fd00:18::1
client_ip6=fd00:18::2
# The client's default gateway: the server address itself when they share a link.
gateway_ip=$server_ip
gateway_ip6=$server_ip6
lab_user=vaxo-user
lab_password=correct-horse-battery

in_server() { ip netns exec "$server_ns" "$@"; }

# ---- The lab's internet: web API double, resolvers, data-centre echoes -----------------------
# The client namespace resolves through the outer resolver (/etc/netns/<client ns>/resolv.conf,
# which `ip netns exec` puts in place of /etc/resolv.conf). Names under vaxo.test are answered
# by both resolvers; each logs its queries, which the double's leak-test route reads.
lab_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
lab_domain=vaxo.test
api_host=api.$lab_domain
website_host=www.$lab_domain
status_host=status.$lab_domain
ipv6_host=ipv6.$lab_domain
leak_domain=leak.$lab_domain
# The update server (signed repositories) and the crash-report collector.
updates_host=updates.$lab_domain
crash_host=crash.$lab_domain
crash_project=37
web_ip=203.0.113.10
web_ip6=2001:db8:113::10
outer_dns_ip=203.0.113.53
# The addresses the OpenVPN servers push as DNS: their own end of each tunnel; then the two that
# the WireGuard server holds for the client's configuration.
tunnel_dns_ips=10.8.0.1,10.9.0.1,10.10.0.1,10.11.0.1,10.12.0.1,10.64.0.1,10.64.0.2
ping_net=192.0.2.0/24
ping_if=$name-p
client_netns_etc=/etc/netns/$client_ns

make_web_pki() {
  local dir=$state/web
  mkdir -p "$dir"
  (
    cd "$dir"
    openssl ecparam -name prime256v1 -genkey -noout -out ca.key 2>/dev/null
    openssl req -x509 -new -key ca.key -days 30 -subj "/CN=VAXO Lab Web CA" -out ca.crt \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl ecparam -name prime256v1 -genkey -noout -out server.key 2>/dev/null
    openssl req -new -key server.key -subj "/CN=$api_host" -out server.csr 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' > server.ext
    printf 'subjectAltName=DNS:%s,DNS:%s,DNS:%s,DNS:%s,DNS:*.%s,IP:%s,IP:%s,DNS:%s,DNS:%s\n' "$api_host" "$website_host" \
      "$status_host" "$ipv6_host" "$leak_domain" "$web_ip" "$web_ip6" "$updates_host" "$crash_host" >> server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 \
      -extfile server.ext -out server.crt 2>/dev/null
    chmod 600 ./*.key
  )
}

# start_resolver <tag> <listen addresses>: a dnsmasq that knows only the lab's names.
start_resolver() {
  in_server dnsmasq --conf-file=/dev/null --no-resolv --no-hosts --bind-interfaces --listen-address="$2" \
    --local="/$lab_domain/" --address="/$leak_domain/$web_ip" --address="/$leak_domain/$web_ip6" \
    --host-record="$api_host,$web_ip" --host-record="$website_host,$web_ip" \
    --host-record="$status_host,$web_ip" --host-record="$ipv6_host,$web_ip6" \
    --host-record="$updates_host,$web_ip" --host-record="$crash_host,$web_ip" \
    --cache-size=0 --log-queries --log-facility="$state/dns/$1.log" --pid-file="$state/dns-$1.pid" \
    --user=root --group=root
}

# start_helper <tag> <command...>: a program of ours in the server namespace, up once it says "ready".
start_helper() {
  local tag=$1
  shift
  ip netns exec "$server_ns" "$@" </dev/null >"$state/$tag.out" 2>&1 &
  local pid=$!
  echo "$pid" > "$state/$tag.pid"
  local deadline=$((SECONDS + 60))
  until grep -qx ready "$state/$tag.out" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null || ((SECONDS > deadline)); then
      echo "$tag did not start:" >&2
      cat "$state/$tag.out" >&2 || true
      return 1
    fi
    sleep 0.05
  done
}

# The update server's repositories: a signing key made here, each channel of each architecture
# published for the system family this lab runs (tests publish other versions with the script).
make_update_repositories() {
  local tool=$lab_dir/update_repository.sh
  mkdir -p "$state/updates"
  "$tool" key "$state/update-signing.key"
  "$tool" public-key "$state/update-signing.key" > "$state/update-signing.pub"
  for arch in x64 x32; do
    "$tool" publish "$state/updates/client/new-updates/linux/$arch/release/repo" 2.0.0.4203 "$state/update-signing.key"
    "$tool" publish "$state/updates/client/new-updates/linux/$arch/testers/repo" 2.0.1.0 "$state/update-signing.key"
  done
  openssl rand -hex 16 > "$state/crash-project.key"
}

start_internet() {
  make_web_pki
  make_update_repositories
  mkdir -p "$state/webapi" "$state/dns"
  ip -n "$server_ns" addr add "$web_ip/32" dev lo
  ip -n "$server_ns" addr add "$outer_dns_ip/32" dev lo
  ip -n "$server_ns" addr add "$web_ip6/128" dev lo
  # The tunnels' own addresses (the tunnel resolver among them) answer only through a tunnel;
  # the server forwards nothing but the echo range, which lives on the echo device.
  in_server sysctl -qw net.ipv4.ip_forward=1
  in_server nft -f - <<NFT
table inet vaxolab {
  chain input {
    type filter hook input priority 0; policy accept;
    iifname "$server_if" ip daddr 10.0.0.0/8 drop
  }
  chain forward {
    type filter hook forward priority 0; policy drop;
    ip daddr $ping_net accept
    ip saddr $ping_net accept
  }
}
NFT
  start_resolver outer "$outer_dns_ip"
  start_resolver tunnel "$tunnel_dns_ips"

  cp "$lab_dir/servers.json" "$lab_dir/account.json" "$state/webapi/"
  wireguard_server_list
  cp "$lab_dir/pings.json" "$state/pings.json"
  : > "$state/webapi/scenario.json"
  cat > "$state/webapi/config.json" <<CONFIG
{"folder": "$state/webapi", "certificate": "$state/web/server.crt", "key": "$state/web/server.key",
 "address": "$web_ip", "address6": "$web_ip6", "users": "$state/users",
 "account": "$state/webapi/account.json", "servers": "$state/webapi/servers.json",
 "api_host": "$api_host", "website_host": "$website_host", "ipv6_host": "$ipv6_host",
 "leak_domain": "$leak_domain", "outer_resolvers": ["$outer_dns_ip"],
 "updates_host": "$updates_host", "updates_folder": "$state/updates",
 "crash_host": "$crash_host", "crash_project": "$crash_project", "crash_key": "$(cat "$state/crash-project.key")",
 "resolver_logs": {"$outer_dns_ip": "$state/dns/outer.log", "${tunnel_dns_ips%%,*}": "$state/dns/tunnel.log"},
 "wireguard_interface": "$wg_if", "wg": "/usr/bin/wg"}
CONFIG
  # It adds and removes the WireGuard server's peers.
  start_helper webapi "${in_wg_run[@]}" /usr/bin/python3 "$lab_dir/webapi_double.py" --config "$state/webapi/config.json"
  start_helper echoes /usr/bin/python3 "$lab_dir/icmp_responder.py" --device "$ping_if" \
    --delays "$state/pings.json" --record "$state/pings.jsonl"
  ip -n "$server_ns" link set "$ping_if" up
  ip -n "$server_ns" route add "$ping_net" dev "$ping_if"

  mkdir -p "$client_netns_etc"
  echo "nameserver $outer_dns_ip" > "$client_netns_etc/resolv.conf"
}

internet_facts() {
  cat <<FACTS
LAB_WEB_CA=$state/web/ca.crt
LAB_WEBAPI_DIR=$state/webapi
LAB_WEBAPI_SCENARIO=$state/webapi/scenario.json
LAB_WEBAPI_RECORD=$state/webapi/requests.jsonl
LAB_API_ADDRESS=https://$api_host
LAB_WEBSITE_ADDRESS=https://$website_host
LAB_IPV6_ECHO_ADDRESS=https://$ipv6_host
LAB_STATUS_HOST=$status_host
LAB_LEAK_DOMAIN=$leak_domain
LAB_PROBE_SERVER=$server_ip
LAB_WEB_IP=$web_ip
LAB_WEB_IP6=$web_ip6
LAB_OUTER_DNS=$outer_dns_ip
LAB_TUNNEL_DNS=${tunnel_dns_ips%%,*}
LAB_TUNNEL_DNS_ALL=$tunnel_dns_ips
LAB_DNS_LOG_OUTER=$state/dns/outer.log
LAB_DNS_LOG_TUNNEL=$state/dns/tunnel.log
LAB_PING_DELAYS=$state/pings.json
LAB_PING_RECORD=$state/pings.jsonl
LAB_CLIENT_RESOLV_CONF=$client_netns_etc/resolv.conf
LAB_UPDATES_ADDRESS=https://$updates_host
LAB_UPDATES_DIR=$state/updates
LAB_UPDATE_SIGNING_KEY=$state/update-signing.key
LAB_UPDATE_PUBLIC_KEY=$(cat "$state/update-signing.pub" 2>/dev/null)
LAB_CRASH_UPLOAD_ADDRESS=https://$(cat "$state/crash-project.key" 2>/dev/null)@$crash_host/$crash_project
FACTS
}
# ---- end of the lab's internet ---------------------------------------------------------------

# ---- The lab's WireGuard server ----------------------------------------------------------------
# wireguard-go in the server namespace on the client template's endpoint port. It starts without
# peers; the web API double adds one for every key the client registers, with the tunnel
# addresses the double gives that key (10.64.0.0/16, fd00:64::/64). It holds the two addresses
# the client's configuration names as DNS servers, where the tunnel resolver answers.
# wireguard-go and wg keep and find control sockets in /var/run/wireguard, one folder for every
# namespace and run on the machine: the lab's WireGuard programs (the server, the double's and
# the set-up's wg) see a folder of the lab's own there instead, in mount namespaces of their own
# (`lab.sh wg NAME ...` runs wg in it).
wg_if=$name-wg
wg_port=9929
wg_server_ip=10.64.0.1
wg_dns_ips=10.64.0.1,10.64.0.2
wg_server_ip6=fd00:64::1
wg_run=$state/wireguard
in_wg_run=(unshare --mount --propagation private -- /bin/sh -c
  'mkdir -p /var/run/wireguard && mount --bind "$0" /var/run/wireguard && exec "$@"' "$wg_run")

start_wireguard() {
  local dir=$state/wg
  mkdir -p "$dir"
  chmod 700 "$dir"
  (umask 077 && wg genkey > "$dir/server.key")
  wg pubkey < "$dir/server.key" > "$dir/server.pub"
  mkdir -p "$wg_run"
  ip netns exec "$server_ns" "${in_wg_run[@]}" env WG_PROCESS_FOREGROUND=1 wireguard-go "$wg_if" </dev/null \
    >"$dir/wireguard-go.out" 2>&1 &
  echo $! > "$state/wireguard-go.pid"
  local deadline=$((SECONDS + 60))
  until [ -S "$wg_run/$wg_if.sock" ] && ip -n "$server_ns" link show "$wg_if" >/dev/null 2>&1; do
    if ((SECONDS > deadline)); then
      echo "wireguard-go did not start:" >&2
      cat "$dir/wireguard-go.out" >&2 || true
      return 1
    fi
    sleep 0.05
  done
  "${in_wg_run[@]}" wg set "$wg_if" private-key "$dir/server.key" listen-port "$wg_port"
  ip -n "$server_ns" addr add "$wg_server_ip/16" dev "$wg_if"
  ip -n "$server_ns" addr add "${wg_dns_ips#*,}/32" dev "$wg_if"
  ip -n "$server_ns" addr add "$wg_server_ip6/64" dev "$wg_if" nodad
  ip -n "$server_ns" link set "$wg_if" up
}

# The served server list names the lab's WireGuard key for every server it lists: the WireGuard
# server answers on each address of the server namespace (the server and special-server
# addresses, and the data-centre addresses that lead there), so each of them is one to connect to.
wireguard_server_list() {
  # shellcheck disable=SC2086 # one argument per address
  /usr/bin/python3 - "$state/webapi/servers.json" "$(cat "$state/wg/server.pub")" "$server_ip" "$special_ip" \
    $datacentre_addresses <<'PY'
import json, sys
path, key, *addresses = sys.argv[1:]
with open(path) as f:
    servers = json.load(f)
for datacenter in servers.get("datacenters", []):
    for server in datacenter.get("servers", []):
        if server.get("ip") in addresses:
            server["public_key"] = key
with open(path, "w") as f:
    json.dump(servers, f, indent=1)
PY
}

wireguard_facts() {
  cat <<FACTS
LAB_WG_INTERFACE=$wg_if
LAB_WG_PORT=$wg_port
LAB_WG_PUBLIC_KEY=$(cat "$state/wg/server.pub" 2>/dev/null)
LAB_WG_SERVER_TUNNEL=$wg_server_ip
LAB_WG_DNS=$wg_dns_ips
LAB_WG_RUN=$wg_run
FACTS
}
# ---- end of the lab's WireGuard server -----------------------------------------------------------

# ---- The client's gateway (--gateway) -----------------------------------------------------------
# The client on a home network of its own (a /24 of the private ranges, as home routers hand out),
# whose router "<NAME>-gw" forwards between it and the server link; the server namespace routes
# the client's network back through the router. Without it, a route that leads to a server
# through a gateway (OpenVPN's, to its server, beside its routes through the tunnel) is never
# needed: the servers stand on the client's own link. The facts name the router's namespace and
# its link to the client (LAB_GATEWAY_NS, LAB_GATEWAY_IF; empty without --gateway); LAB_GATEWAY_IP
# is the client's default gateway either way.
gateway_ns=$name-gw
gateway_client_if=$name-gc
gateway_server_if=$name-gs
gateway_server_ip=198.18.0.254
gateway_server_ip6=fd00:18::fe
if [ -n "$gateway" ]; then
  client_ip=192.168.18.2
  client_ip6=fd00:19::2
  gateway_ip=192.168.18.1
  gateway_ip6=fd00:19::1
fi

start_gateway() {
  ip netns add "$gateway_ns"
  ip link add "$client_if" type veth peer name "$gateway_client_if"
  ip link add "$gateway_server_if" type veth peer name "$server_if"
  ip link set "$client_if" netns "$client_ns"
  ip link set "$gateway_client_if" netns "$gateway_ns"
  ip link set "$gateway_server_if" netns "$gateway_ns"
  ip link set "$server_if" netns "$server_ns"
  ip -n "$gateway_ns" link set lo up
  ip -n "$gateway_ns" addr add "$gateway_ip/24" dev "$gateway_client_if"
  ip -n "$gateway_ns" addr add "$gateway_ip6/64" dev "$gateway_client_if" nodad
  ip -n "$gateway_ns" addr add "$gateway_server_ip/24" dev "$gateway_server_if"
  ip -n "$gateway_ns" addr add "$gateway_server_ip6/64" dev "$gateway_server_if" nodad
  ip -n "$gateway_ns" link set "$gateway_client_if" up
  ip -n "$gateway_ns" link set "$gateway_server_if" up
  ip netns exec "$gateway_ns" sysctl -qw net.ipv4.ip_forward=1 net.ipv6.conf.all.forwarding=1
  ip -n "$gateway_ns" route add default via "$server_ip"
  ip -n "$gateway_ns" -6 route add default via "$server_ip6"
}

route_servers_to_client() {
  ip -n "$server_ns" route add "${client_ip%.*}.0/24" via "$gateway_server_ip"
  ip -n "$server_ns" -6 route add "${client_ip6%::*}::/64" via "$gateway_server_ip6"
}
# ---- end of the client's gateway -------------------------------------------------------------------

# ---- Data-centre addresses ----------------------------------------------------------------------
# Every server of servers.json has its own address, as in the real service (a connected server's
# country, and so its flag, is found by its address). Those beyond the server and special-server
# addresses stand on the server link too and lead to the servers on the server address (OpenVPN
# and WireGuard), through a destination NAT in the server namespace.
datacentre_ips() {
  /usr/bin/python3 - "$lab_dir/servers.json" "$server_ip" "$special_ip" <<'PY'
import json, sys
path, *taken = sys.argv[1:]
with open(path) as f:
    servers = json.load(f)
found = []
for datacenter in servers.get("datacenters", []):
    for server in datacenter.get("servers", []):
        address = server.get("ip")
        if address and address not in taken and address not in found:
            found.append(address)
print(" ".join(found))
PY
}

start_datacentre_addresses() {
  local addresses=$datacentre_addresses
  [ -n "$addresses" ] || return 0
  for address in $addresses; do
    ip -n "$server_ns" addr add "$address/32" dev "$server_if"
  done
  in_server nft -f - <<NFT
table ip vaxolab_datacentres {
  chain prerouting {
    type nat hook prerouting priority dstnat; policy accept;
    ip daddr { ${addresses// /, } } dnat to $server_ip
  }
}
NFT
}
# ---- end of the data-centre addresses ------------------------------------------------------------

down() {
  if [ -d "$state" ]; then
    for pidfile in "$state"/*.pid; do
      [ -e "$pidfile" ] || continue
      pid=$(cat "$pidfile" 2>/dev/null || true)
      [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    done
  fi
  ip -n "$server_ns" link del "$name-wg" 2>/dev/null || true
  # A client's WireGuard tunnel left up: its wireguard-go would keep the namespace alive unnamed.
  ip -n "$client_ns" link del wg-vaxo 2>/dev/null || true
  ip netns del "$client_ns" 2>/dev/null || true
  ip netns del "$server_ns" 2>/dev/null || true
  ip netns del "$gateway_ns" 2>/dev/null || true
  rm -rf "$state" "$client_netns_etc"
}

make_pki() {
  local dir=$state/pki
  mkdir -p "$dir"
  (
    cd "$dir"
    openssl ecparam -name prime256v1 -genkey -noout -out ca.key 2>/dev/null
    openssl req -x509 -new -key ca.key -days 30 -subj "/CN=VAXO Lab CA" -out ca.crt \
      -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl ecparam -name prime256v1 -genkey -noout -out server.key 2>/dev/null
    openssl req -new -key server.key -subj "/CN=vaxo-lab-server" -out server.csr 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 30 \
      -extfile server.ext -out server.crt 2>/dev/null
    openvpn --genkey secret ta.key >/dev/null
    chmod 600 ./*.key
  )
}

make_auth() {
  printf '%s:%s\n' "$lab_user" "$lab_password" > "$state/users"
  cat > "$state/auth.sh" <<AUTH
#!/bin/sh
# OpenVPN hands over a file holding the user name and the password on lines 1 and 2.
user=\$(sed -n 1p "\$1"); password=\$(sed -n 2p "\$1")
grep -qxF -- "\$user:\$password" "$state/users"
AUTH
  chmod 700 "$state/auth.sh"
}

# start_server <tag> <proto> <address> <port> <subnet> <key option>
start_server() {
  local tag=$1 proto=$2 address=$3 port=$4 subnet=$5 key=$6
  cat > "$state/$tag.conf" <<CONF
dev tun
topology subnet
mode server
tls-server
proto $proto
local $address
port $port
server $subnet 255.255.255.0
ca $state/pki/ca.crt
cert $state/pki/server.crt
key $state/pki/server.key
dh none
$key
data-ciphers AES-256-GCM:AES-128-GCM:CHACHA20-POLY1305
allow-compression asym
# The client templates frame packets for compression (the "compress" stub); so must the server.
compress
verify-client-cert none
username-as-common-name
script-security 2
auth-user-pass-verify $state/auth.sh via-file
push "dhcp-option DNS ${subnet%.0}.1"
push "redirect-gateway def1"
keepalive 10 60
reneg-sec 0
verb 3
CONF
  in_server openvpn --config "$state/$tag.conf" --daemon "vaxo-lab-$tag" \
    --writepid "$state/$tag.pid" --log "$state/$tag.log"
}

wait_for_servers() {
  local deadline=$((SECONDS + 60))
  for tag in "$@"; do
    until grep -q "Initialization Sequence Completed" "$state/$tag.log" 2>/dev/null; do
      if ((SECONDS > deadline)); then
        echo "OpenVPN server $tag did not start:" >&2
        tail -20 "$state/$tag.log" >&2 || true
        return 1
      fi
      sleep 0.05
    done
  done
}

up() {
  down
  mkdir -p "$state"
  chmod 700 "$state"
  trap 'down' ERR
  datacentre_addresses=$(datacentre_ips)

  ip netns add "$client_ns"
  ip netns add "$server_ns"
  if [ -n "$gateway" ]; then
    start_gateway
  else
    ip link add "$client_if" type veth peer name "$server_if"
    ip link set "$client_if" netns "$client_ns"
    ip link set "$server_if" netns "$server_ns"
  fi
  ip -n "$client_ns" link set lo up
  ip -n "$server_ns" link set lo up
  ip -n "$client_ns" addr add "$client_ip/24" dev "$client_if"
  ip -n "$client_ns" addr add "$client_ip6/64" dev "$client_if" nodad
  ip -n "$server_ns" addr add "$server_ip/24" dev "$server_if"
  ip -n "$server_ns" addr add "$special_ip/24" dev "$server_if"
  ip -n "$server_ns" addr add "$server_ip6/64" dev "$server_if" nodad
  start_datacentre_addresses
  ip -n "$client_ns" link set "$client_if" up
  ip -n "$server_ns" link set "$server_if" up
  # The GUI, an ordinary user's program, sends its ICMP echoes through unprivileged ICMP sockets.
  ip netns exec "$client_ns" sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  # The server side is the client's whole internet.
  ip -n "$client_ns" route add default via "$gateway_ip"
  ip -n "$client_ns" -6 route add default via "$gateway_ip6"
  [ -z "$gateway" ] || route_servers_to_client

  make_pki
  make_auth
  start_server udp udp4 "$server_ip" 1194 10.8.0.0 "tls-auth $state/pki/ta.key 0"
  start_server tcp tcp4-server "$server_ip" 443 10.9.0.0 "tls-auth $state/pki/ta.key 0"
  start_server special udp4 "$special_ip" 1194 10.10.0.0 "tls-crypt $state/pki/ta.key"
  # The lab account's second port: a client that picks it over UDP finds a server there too.
  start_server udp443 udp4 "$server_ip" 443 10.11.0.0 "tls-auth $state/pki/ta.key 0"
  start_server special443 udp4 "$special_ip" 443 10.12.0.0 "tls-crypt $state/pki/ta.key"
  wait_for_servers udp tcp special udp443 special443
  start_wireguard
  start_internet
  env_facts > "$state/env.new"
  mv "$state/env.new" "$state/env"
  trap - ERR
  echo "lab '$name' is up: client namespace $client_ns, server namespace $server_ns ($state/env)"
}

env_facts() {
  cat <<FACTS
LAB_NAME=$name
LAB_STATE=$state
LAB_CLIENT_NS=$client_ns
LAB_SERVER_NS=$server_ns
LAB_CLIENT_IF=$client_if
LAB_SERVER_IP=$server_ip
LAB_SPECIAL_SERVER_IP=$special_ip
LAB_DATACENTRE_IPS=${datacentre_addresses// /,}
LAB_CLIENT_IP=$client_ip
LAB_CLIENT_IP6=$client_ip6
LAB_GATEWAY_IP=$gateway_ip
LAB_GATEWAY_IP6=$gateway_ip6
LAB_GATEWAY_NS=${gateway:+$gateway_ns}
LAB_GATEWAY_IF=${gateway:+$gateway_client_if}
LAB_UDP_PORT=1194
LAB_TCP_PORT=443
LAB_CA=$state/pki/ca.crt
LAB_STATIC_KEY=$state/pki/ta.key
LAB_USER=$lab_user
LAB_PASSWORD=$lab_password
FACTS
  internet_facts
  wireguard_facts
}

case $cmd in
  up) up ;;
  down) down ;;
  # The facts hold while the lab is up: printed, never worked out again (a fixture asks often,
  # and on a busy machine every program started costs).
  env) cat "$state/env" 2>/dev/null || { echo "lab '$name' is not up" >&2; exit 1; } ;;
  wg) shift 2; exec "${in_wg_run[@]}" wg "$@" ;;
  *) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
