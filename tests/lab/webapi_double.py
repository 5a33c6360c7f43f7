"""The lab's web API: an HTTPS stand-in for the service's web API, web site, IPv6 echo host and
leak-test name servers, run by lab.sh in the server namespace.

Every request is recorded as one JSON line (method, host, path, query, headers in order, the
decoded form fields in order, the raw body) before it is answered, so a client that has its
answer can read its request back. Replies come per route from a scenario file that tests may
rewrite between calls; a route the scenario does not name gets the double's own answer.

Scenario file: a JSON object from route name to a reply or a list of replies (the n-th call of
the route gets the n-th reply, the last one repeats; counting starts again whenever the file's
content changes). A reply is an object with any of:
    "status"   HTTP status (default 200)
    "json"     a JSON value sent as the body
    "raw"      a text sent as the body as it is
    "headers"  extra reply headers
    "delay"    seconds to wait before answering
    "close"    true: close the connection without answering
    "pad"      that many blanks appended to the body (a body far larger than it needs to be)
    "cut"      send only the first that many bytes of the body (its whole length announced),
               then close the connection
    "default"  true: the double's own answer (e.g. a failure first, then the normal reply)
    "peers_after"  with "default": the WireGuard server's peers change only once the answer has
               gone out (by default they change first, as on a server that swaps keys before
               it answers: the answer, sent through the tunnel of the key it replaced, is lost)
    "hang_up"  true: close the connection right after the reply, which did not say so (a server
               that ends a kept-alive connection it holds idle; with "default" too)
A route may instead name a form field whose value picks the reply (or list of replies):
    {"by_form": "<field>", "cases": {"<value>": <reply or list>, ...}}

Routes: entry, login, user, vote, support, ptr, dnsleak, key-add, key-delete, key-regenerate
(the API host), ipv6 (GET /ip on the IPv6 echo host), leak-lookup (any name under the
leak-test domain), website (the web site), update-list, update-signature, update-file (GET of
a repository's "Updates.xml", of its "Updates.xml.sig", of any other file, on the update
server: files of the updates folder), crash-report (POST /api/<project>/report on the
crash-report collector: acknowledged with {"id": ...} when the X-Crash-Key header holds the
project's key), unknown, plain-http (any request over plain HTTP on port 80 of the double's
addresses, recorded and answered 404: nothing of ours should ever ask there).

The server list (entry) names the lab's countries and cities in the language the program asks
for in its "Vaxo-App-Locale" header (de, sv, no; English otherwise), as the service's API does.

A key the double registers (its own answer to key-add and key-regenerate) becomes a peer of the
lab's WireGuard server, with the key's tunnel addresses as its allowed addresses; a replaced or
deleted key's peer goes, before the answer leaves (unless "peers_after" says otherwise). Each
change is one `wg set` run, recorded in wireguard.jsonl.
"""

import argparse
import base64
import binascii
import fcntl
import http.server
import json
import os
import re
import socket
import ssl
import struct
import subprocess
import sys
import termios
import threading
import time
import urllib.parse
import uuid

QUERY_LOG = re.compile(r"query\[[A-Z]+\] (\S+) from (\S+)")
KEY_PATH = re.compile(r"^/v3/api/keys/(\d+)$")
REGENERATE_PATH = re.compile(r"^/v3/api/keys/(\d+)/regenerate$")
CRASH_PATH = re.compile(r"^/api/(\d+)/report$")
# The lab's data centres (by slug) as the server list names them in each language the program
# speaks besides English: (country name, city).
PLACE_NAMES = {
    "de": {"stockholm": ("Schweden", "Stockholm"), "oslo": ("Norwegen", "Oslo"),
           "frankfurt": ("Deutschland", "Frankfurt am Main"), "amsterdam": ("Niederlande", "Amsterdam"),
           "newyork": ("Vereinigte Staaten", "New York")},
    "sv": {"stockholm": ("Sverige", "Stockholm"), "oslo": ("Norge", "Oslo"),
           "frankfurt": ("Tyskland", "Frankfurt am Main"), "amsterdam": ("Nederländerna", "Amsterdam"),
           "newyork": ("USA", "New York")},
    "no": {"stockholm": ("Sverige", "Stockholm"), "oslo": ("Norge", "Oslo"),
           "frankfurt": ("Tyskland", "Frankfurt am Main"), "amsterdam": ("Nederland", "Amsterdam"),
           "newyork": ("USA", "New York")},
}


def is_wireguard_key(text):
    try:
        return len(text) == 44 and len(base64.b64decode(text, validate=True)) == 32
    except (binascii.Error, ValueError):
        return False


def localised(servers, language):
    """The server list with the country and city names of `language` (a locale word)."""
    names = PLACE_NAMES.get(language, {})
    for datacenter in servers.get("datacenters", []):
        if datacenter.get("slug") in names:
            datacenter["country_name"], datacenter["city"] = names[datacenter["slug"]]
    return servers


def decode_form(body):
    """[[key, value], ...] in the order sent, decoded as a web server decodes a form: "+" is a
    space, %XX one byte, the bytes UTF-8 text."""
    def decode(part):
        raw = urllib.parse.unquote_to_bytes(part.replace(b"+", b" "))
        return raw.decode("utf-8", errors="surrogateescape")
    fields = []
    for pair in body.split(b"&"):
        if pair:
            key, _, value = pair.partition(b"=")
            fields.append([decode(key), decode(value)])
    return fields


def acknowledged(connection, limit=30.0):
    """Waits until the peer has acknowledged every byte sent on `connection` (at most `limit` s)."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        unacknowledged = struct.unpack("i", fcntl.ioctl(connection.fileno(), termios.TIOCOUTQ, b"\0" * 4))[0]
        if unacknowledged == 0:
            return True
        time.sleep(0.01)
    return False


class Double:
    """State shared by the request threads."""

    def __init__(self, config):
        self.config = config
        self.folder = config["folder"]
        self.lock = threading.Lock()
        self.sequence = 0
        self.scenario_text = None
        self.scenario = {}
        self.calls = {}
        self.keys = {}
        self.next_key_id = 1
        self.account_changes = {}

    # --- recording and scenarios ---

    def record(self, entry):
        with self.lock:
            self.sequence += 1
            entry["seq"] = self.sequence
            with open(os.path.join(self.folder, "requests.jsonl"), "a") as record:
                record.write(json.dumps(entry) + "\n")

    def scripted_reply(self, route, form):
        """The scenario's reply for this call of the route, or None; one that is None or holds
        "default" is answered with the double's own."""
        with self.lock:
            try:
                with open(os.path.join(self.folder, "scenario.json")) as f:
                    text = f.read()
            except FileNotFoundError:
                text = ""
            if text != self.scenario_text:
                self.scenario_text = text
                self.scenario = json.loads(text) if text.strip() else {}
                self.calls = {}
            entry = self.scenario.get(route)
            counter = route
            if isinstance(entry, dict) and "by_form" in entry:
                value = dict(form).get(entry["by_form"])
                entry = entry.get("cases", {}).get(value)
                counter = (route, value)
            if entry is None:
                return None
            if isinstance(entry, list):
                index = self.calls.get(counter, 0)
                self.calls[counter] = index + 1
                if not entry:
                    return None
                entry = entry[min(index, len(entry) - 1)]
            return entry

    # --- the double's own answers ---

    def update_file(self, path):
        """A file below the updates folder, as bytes; nothing outside it."""
        root = os.path.realpath(self.config["updates_folder"])
        target = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not target.startswith(root + os.sep) or not os.path.isfile(target):
            return 404, "not found"
        with open(target, "rb") as f:
            return 200, f.read()

    def users(self):
        users = {}
        with open(self.config["users"]) as f:
            for line in f:
                line = line.rstrip("\n")
                if ":" in line:
                    name, password = line.split(":", 1)
                    users[name] = password
        return users

    def check_credentials(self, form):
        """None when the user name and password are the lab's, else the refusal reply."""
        fields = dict(form)
        users = self.users()
        name = fields.get("username")
        if name not in users:
            return 401, {"success": False, "type": "UserNotFoundException", "message": "No such user"}
        if fields.get("password") != users[name]:
            return 401, {"success": False, "type": "AuthenticationFailedException", "message": "Wrong password"}
        return None

    def account(self):
        with open(self.config["account"]) as f:
            user = json.load(f)
        with self.lock:
            user.update(self.account_changes)
            user["public_keys"] = [{"id": key_id, "key": entry["key"]} for key_id, entry in sorted(self.keys.items())]
        return user

    def key_reply(self, key_id):
        entry = self.keys[key_id]
        return {"success": True, "key": {"id": key_id, "key": entry["key"], "ipv4": entry["ipv4"],
                                         "ipv6": entry["ipv6"]}}

    def wireguard(self, *args, later=None):
        """One change of the lab WireGuard server's peers (keys were checked before); kept in
        `later` instead when it is a list."""
        if later is not None:
            later.append(lambda: self.wireguard(*args))
            return
        interface = self.config.get("wireguard_interface")
        if not interface:
            return
        command = [self.config.get("wg", "/usr/bin/wg"), "set", interface, *args]
        result = subprocess.run(command, capture_output=True, text=True, timeout=60)
        with open(os.path.join(self.folder, "wireguard.jsonl"), "a") as record:
            record.write(json.dumps({"time": time.time(), "args": list(args), "returncode": result.returncode,
                                     "stderr": result.stderr}) + "\n")

    def add_peer(self, entry, later=None):
        self.wireguard("peer", entry["key"], "allowed-ips", f"{entry['ipv4']}/32,{entry['ipv6']}/128", later=later)

    def remove_peer(self, entry, later=None):
        self.wireguard("peer", entry["key"], "remove", later=later)

    def save_keys(self):
        path = os.path.join(self.folder, "keys.json")
        with open(path + ".new", "w") as f:
            json.dump({str(k): v for k, v in self.keys.items()}, f)
        os.replace(path + ".new", path)

    def leak_report(self, identifiers):
        """Which resolvers asked for the identifiers; any the outer resolver asked for leaked."""
        seen = {}
        for resolver, log in self.config["resolver_logs"].items():
            names = set()
            try:
                with open(log, errors="replace") as f:
                    for line in f:
                        match = QUERY_LOG.search(line)
                        if match:
                            names.add(match.group(1).lower())
            except FileNotFoundError:
                pass
            domain = "." + self.config["leak_domain"]
            seen[resolver] = sorted(i for i in identifiers if (i.lower() + domain) in names)
        unallowed = [{"ip": resolver, "isp": "Lab ISP", "country": "Labland", "countryCode": "LB"}
                     for resolver in self.config["outer_resolvers"] if seen.get(resolver)]
        return {"success": not unallowed, "unallowed": unallowed, "seen": seen}

    def own_reply(self, route, request, form, later=None):
        if route == "entry":
            with open(self.config["servers"]) as f:
                return 200, localised(json.load(f), request.headers.get("Vaxo-App-Locale", ""))
        if route == "login":
            refusal = self.check_credentials(form)
            return refusal or (200, {"success": True, "user": self.account()})
        if route == "user":
            refusal = self.check_credentials(form)
            if refusal:
                return refusal
            fields = dict(form)
            with self.lock:
                for field, key in (("data[compression_enabled]", "compression"), ("data[ipv6_enabled]", "ipv6")):
                    if field in fields:
                        self.account_changes[key] = fields[field] == "1"
            return 200, {"success": True}
        if route in ("vote", "support"):
            return 200, {"success": True}
        if route == "ptr":
            return 200, {"success": True, "ip": request.client_address[0], "ptr": "client.lab.vaxo.test",
                         "useragent": request.headers.get("User-Agent", "")}
        if route == "ipv6":
            return 200, {"origin": request.client_address[0]}
        if route == "dnsleak":
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(request.path).query)
            identifiers = [i for value in query.get("identifiers", []) for i in value.split(",") if i]
            return 200, self.leak_report(identifiers)
        if route == "key-add":
            refusal = self.check_credentials(form)
            if refusal:
                return refusal
            key = dict(form).get("key", "")
            if not is_wireguard_key(key):
                return 400, {"success": False, "type": "InvalidKeyException", "message": "Not a key"}
            with self.lock:
                key_id = self.next_key_id
                self.next_key_id += 1
                self.keys[key_id] = {"key": key, "ipv4": f"10.64.{key_id // 250}.{key_id % 250 + 2}",
                                     "ipv6": f"fd00:64::{key_id + 1:x}"}
                self.save_keys()
                self.add_peer(self.keys[key_id])
                return 200, self.key_reply(key_id)
        if route in ("key-regenerate", "key-delete"):
            refusal = self.check_credentials(form)
            if refusal:
                return refusal
            pattern = REGENERATE_PATH if route == "key-regenerate" else KEY_PATH
            key_id = int(pattern.match(urllib.parse.urlsplit(request.path).path).group(1))
            with self.lock:
                if key_id not in self.keys:
                    return 404, {"success": False, "type": "KeyNotFoundException", "message": "No such key"}
                if route == "key-delete":
                    self.remove_peer(self.keys.pop(key_id))
                    self.save_keys()
                    return 200, {"success": True}
                key = dict(form).get("key", "")
                if not is_wireguard_key(key):
                    return 400, {"success": False, "type": "InvalidKeyException", "message": "Not a key"}
                self.remove_peer(self.keys[key_id], later)
                self.keys[key_id]["key"] = key
                self.save_keys()
                self.add_peer(self.keys[key_id], later)
                return 200, self.key_reply(key_id)
        if route == "leak-lookup":
            return 200, "ok"
        if route == "website":
            return 200, "<html><body>VAXO lab</body></html>"
        if route in ("update-list", "update-signature", "update-file"):
            return self.update_file(urllib.parse.urlsplit(request.path).path)
        if route == "crash-report":
            project = CRASH_PATH.match(urllib.parse.urlsplit(request.path).path).group(1)
            if project != self.config["crash_project"]:
                return 404, {"error": "no such project"}
            if request.headers.get("X-Crash-Key") != self.config["crash_key"]:
                return 401, {"error": "wrong project key"}
            return 200, {"id": uuid.uuid4().hex}
        return 404, {"success": False, "type": "NotFound", "message": "No such route"}


def route_of(config, method, host, path):
    host = host.split(":")[0].lower() if not host.startswith("[") else host
    if host == config.get("updates_host"):
        if method != "GET":
            return "unknown"
        if path.endswith("/Updates.xml"):
            return "update-list"
        return "update-signature" if path.endswith("/Updates.xml.sig") else "update-file"
    if host == config.get("crash_host"):
        return "crash-report" if method == "POST" and CRASH_PATH.match(path) else "unknown"
    if host == config["ipv6_host"]:
        return "ipv6" if method == "GET" and path == "/ip" else "unknown"
    if host.endswith("." + config["leak_domain"]):
        return "leak-lookup"
    if host == config["website_host"]:
        return "website"
    if host != config["api_host"]:
        return "unknown"
    table = {("GET", "/v2/api/client/entry"): "entry", ("POST", "/v2/api/client/"): "login",
             ("PUT", "/v2/api/client/user"): "user", ("POST", "/v3/api/client/vote"): "vote",
             ("POST", "/v3/api/client/support"): "support", ("GET", "/v2/api/client/ptr"): "ptr",
             ("GET", "/v2/api/dnsleak"): "dnsleak", ("POST", "/v3/api/keys"): "key-add"}
    if (method, path) in table:
        return table[(method, path)]
    if method == "DELETE" and KEY_PATH.match(path):
        return "key-delete"
    if method == "POST" and REGENERATE_PATH.match(path):
        return "key-regenerate"
    return "unknown"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VaxoLabDouble/1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # A client that refuses the certificate ends here; nothing of it is recorded.
        if self.server.context is not None:
            self.request.do_handshake()

    def handle_one(self):
        double = self.server.double
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        split = urllib.parse.urlsplit(self.path)
        host = self.headers.get("Host", "")
        route = "plain-http" if self.server.context is None else route_of(double.config, self.command, host, split.path)
        form = []
        if (self.headers.get("Content-Type") or "").startswith("application/x-www-form-urlencoded"):
            # Decoded as a web server decodes a form: "+" is a space, %XX a byte, UTF-8 text.
            form = decode_form(body)
        double.record({"time": time.time(), "route": route, "method": self.command, "host": host,
                       "path": split.path, "query": split.query, "headers": [[k, v] for k, v in self.headers.items()],
                       "form": form, "body": body.decode("utf-8", errors="surrogateescape"),
                       "client": self.client_address[0]})
        scripted = double.scripted_reply(route, form)
        reply = scripted
        later = [] if scripted is not None and scripted.get("peers_after") else None
        if scripted is None or scripted.get("default"):
            status, content = double.own_reply(route, self, form, later)
            if isinstance(content, bytes):
                reply = {"status": status, "bytes": content}
            else:
                reply = {"status": status, "raw" if isinstance(content, str) else "json": content}
            reply["hang_up"] = bool(scripted and scripted.get("hang_up"))
        if reply.get("delay"):
            time.sleep(float(reply["delay"]))
        if reply.get("close"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if route == "plain-http" and "status" not in reply:
            reply = {"status": 404, "raw": "not here"}
        if "bytes" in reply:
            data = reply["bytes"]
            content_type = "application/octet-stream"
        elif "raw" in reply:
            data = reply["raw"].encode("utf-8")
            content_type = "text/plain; charset=utf-8"
        elif "json" in reply:
            data = json.dumps(reply["json"]).encode("utf-8")
            content_type = "application/json"
        else:
            data = b""
            content_type = "application/json"
        if reply.get("pad"):
            data += b" " * int(reply["pad"])
        self.send_response(int(reply.get("status", 200)))
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in reply.get("headers", {}).items():
            self.send_header(name, value)
        self.end_headers()
        if "cut" in reply:
            self.wfile.write(data[:int(reply["cut"])])
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(data)
        self.wfile.flush()
        if later:
            # Gone out means taken by the client: a peer change before that would drop the
            # answer still on its way through the old key's tunnel, or its resending.
            acknowledged(self.connection)
            for change in later:
                change()
        if reply.get("hang_up"):
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)

    do_GET = do_POST = do_PUT = do_DELETE = handle_one


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, address, family, context, double):
        self.address_family = family
        self.context = context
        self.double = double
        super().__init__(address, Handler)

    def server_bind(self):
        if self.address_family == socket.AF_INET6:
            self.socket.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
        super().server_bind()

    def get_request(self):
        connection, address = super().get_request()
        # Headers and body leave in separate writes: without this the body waits for the
        # client's delayed acknowledgement on a kept-alive connection.
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        if self.context is None:
            return connection, address
        # The handshake runs on the request's own thread (first read), never on the accept loop.
        return self.context.wrap_socket(connection, server_side=True, do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--config", required=True)
    args = parser.parse_args()
    with open(args.config) as f:
        config = json.load(f)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(config["certificate"], config["key"])
    double = Double(config)
    servers = [Server((config["address"], 443), socket.AF_INET, context, double),
               Server((config["address6"], 443, 0, 0), socket.AF_INET6, context, double),
               Server((config["address"], 80), socket.AF_INET, None, double),
               Server((config["address6"], 80, 0, 0), socket.AF_INET6, None, double)]
    for server in servers:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
