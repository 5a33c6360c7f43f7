"""Runs the desktop program against the local lab for a person to watch and use: the lab, the
real service in the lab's client namespace, and `Vaxo` in that namespace as the unprivileged user
nobody, signed in with the lab's account (stored in a private, unlocked keyring) and connecting at
start. The lab's client namespace resolves through the resolver file that the service's DNS tool
keeps, so the DNS-leak guard sets the VPN's resolver and the leak test passes. WireGuard, once
chosen in the program, connects through the real wg-pilot to the lab's WireGuard server; the
service keeps its WireGuard sockets and wg-pilot's configuration copy in the run's own folders.
Prints the connection's states, the guard's fixes and the leak test's answers; Enter or Ctrl-C
ends it, and the program, the service, the displays and the lab are removed afterwards.

    lab_vaxo.py [--xvfb] [--vnc-port PORT] [--lang de|sv|no|en] [--verbose]

The program speaks the caller's language (LANG, LANGUAGE and LC_*), or the one --lang names.

The program is shown on the display named by DISPLAY when that display lets the program in (its
cookie is copied for the program's user); otherwise, or with --xvfb, on a private Xvfb that
x11vnc serves on 127.0.0.1:PORT (5950 unless given) with a password made for this run.
"""

import argparse
import locale
import os
import pwd
import re
import secrets
import select
import signal
import socket
import subprocess
import sys
from pathlib import Path

from gui_session import LAB_SCRIPT, LOG_LINE, GuiSession, LabNetwork, XServer, wait_until
from vaxo_testing import LineReader

DEFAULT_VNC_PORT = 5950
CONNECTED = "CONNECTION PROCESS COMPLETED"
DISCONNECTED = "DISCONNECTION PROCESS COMPLETED"
STATE = re.compile(r"^Application: VAXO state is '([^']*)'")
# What the DNS-leak guard reports of its fixes, as a person reads it.
GUARD = {"DnsKeeper: Setting up VAXO DNS addresses succeeded": "DNS guard: the VPN's resolver is set",
         "DnsKeeper: Setting up VAXO DNS addresses failed": "DNS guard: setting the VPN's resolver failed",
         "DnsKeeper: DNS is OK": "DNS guard: the VPN's resolver is in place"}
# The leak test's check reply is logged as this line followed by its body.
LEAK_CHECK = re.compile(r"^NetworkApi: Finished \S+/dnsleak\?identifiers=\S+, error code: (\d+)")
# The locale of each language of the program, for --lang.
LANGUAGES = {"de": "de_DE.UTF-8", "sv": "sv_SE.UTF-8", "no": "nb_NO.UTF-8", "en": "en_US.UTF-8"}
LOCALE_VARIABLES = ("LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
                    "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT",
                    "LC_IDENTIFICATION")


class DisplayUnusable(Exception):
    pass


class RunRefused(Exception):
    """Something the run needs is taken or missing: said in one line, without a traceback."""


def port_taken(port):
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return True
    return False


def check_vnc_port(port):
    if port_taken(port):
        raise RunRefused(f"127.0.0.1:{port} is in use (another run's VNC?): choose a free port with --vnc-port PORT")


def user_display(lab):
    """An `x_server` for GuiSession: the display of DISPLAY, if the program's user can open it
    from the lab's client namespace (where the program runs)."""

    class UserDisplay:
        def __init__(self, folder, owner, screen):
            self.display = os.environ["DISPLAY"]
            self.authority = folder / "Xauthority"
            source = os.environ.get("XAUTHORITY")
            if not source and os.environ.get("SUDO_USER"):
                source = str(Path(pwd.getpwnam(os.environ["SUDO_USER"]).pw_dir) / ".Xauthority")
            cookie = b""
            if source and Path(source).exists():
                cookie = subprocess.run(["/usr/bin/xauth", "-f", source, "nextract", "-", self.display],
                                        capture_output=True, timeout=10).stdout
            self.authority.touch(mode=0o600)
            if cookie:
                subprocess.run(["/usr/bin/xauth", "-f", str(self.authority), "nmerge", "-"], input=cookie,
                               capture_output=True, timeout=10, check=True)
            os.chown(self.authority, *owner)
            self.authority.chmod(0o600)
            check = subprocess.run(
                lab.in_client("/usr/bin/setpriv", f"--reuid={owner[0]}", f"--regid={owner[1]}", "--clear-groups",
                              "--", "/usr/bin/xdotool", "getdisplaygeometry"),
                env={**self.env, "PATH": "/usr/bin:/bin"}, capture_output=True, text=True, timeout=15)
            if check.returncode != 0:
                raise DisplayUnusable(check.stderr.strip().splitlines()[-1] if check.stderr.strip() else "")

        @property
        def env(self):
            return {"DISPLAY": self.display, "XAUTHORITY": str(self.authority)}

        def close(self):
            pass

    return UserDisplay


class VncServer:
    """x11vnc on the session's display, for local viewers only, with a password of this run."""

    def __init__(self, session, port):
        # VNC uses the first 8 characters of a password.
        self.password = secrets.token_urlsafe(6)[:8]
        # Handed over in a file x11vnc removes once read: a command line is readable by every user.
        password_file = session.home / "vnc.pass"
        password_file.touch(mode=0o600)
        os.chown(password_file, session.uid, session.gid)
        password_file.write_text(self.password + "\n")
        self.port = port
        self.process = subprocess.Popen(
            session.as_user("/usr/bin/x11vnc", "-display", session.xserver.display, "-auth",
                            session.xserver.authority, "-localhost", "-noipv6", "-rfbport", port, "-passwdfile",
                            f"rm:{password_file}", "-forever", "-shared", "-nocursorshape", "-quiet"),
            env=dict(session.user_env, HOME=str(session.home)), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT, start_new_session=True)
        self.output = LineReader(self.process.stdout)
        try:
            self.output.wait_for(lambda line: line.startswith("PORT=") or "failed" in line.lower(), 30)
        except AssertionError:
            self.close()
            raise RunRefused("x11vnc did not start: " + " / ".join(self.output.snapshot()[-3:])) from None
        if f"PORT={port}" not in self.output.snapshot():
            self.close()
            check_vnc_port(port)
            raise RunRefused(f"x11vnc could not serve 127.0.0.1:{port}: " + " / ".join(self.output.snapshot()[-3:]))

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()


def utf8_locale(name):
    """Whether the C library has the locale `name` and its text is UTF-8 (with "C", or a locale
    the machine lacks, a program falls back to plain ASCII text)."""
    saved = locale.setlocale(locale.LC_CTYPE)
    try:
        locale.setlocale(locale.LC_CTYPE, name)
        return locale.nl_langinfo(locale.CODESET) == "UTF-8"
    except locale.Error:
        return False
    finally:
        locale.setlocale(locale.LC_CTYPE, saved)


def language_env(environ, language=None):
    """The locale variables of the program: the caller's, or those of `language` (a key of
    LANGUAGES); every variable of the program's session that is not named is unset (None).
    The program's language follows them. A locale the machine lacks still names the language;
    the text is UTF-8 in any case (C.UTF-8 stands in)."""
    chosen = {name: environ[name] for name in LOCALE_VARIABLES if environ.get(name)}
    if language:
        chosen = {"LANG": LANGUAGES[language]}
    if "LC_ALL" in chosen:
        # It stands for every category: as LANG with nothing else set, so that LC_CTYPE can differ.
        chosen = {key: value for key, value in chosen.items() if key in ("LANGUAGE",)}
        chosen["LANG"] = environ["LC_ALL"]
    chosen.setdefault("LANG", "C.UTF-8")
    if not utf8_locale(chosen.get("LC_CTYPE", chosen["LANG"])):
        chosen["LC_CTYPE"] = "C.UTF-8"
    return {name: chosen.get(name) for name in LOCALE_VARIABLES}


def open_session(lab, use_user_display):
    # The real wg-pilot: WireGuard, once chosen, connects to the lab's WireGuard server.
    if use_user_display:
        try:
            return GuiSession(lab=lab, x_server=user_display(lab), wireguard=True)
        except DisplayUnusable as error:
            print(f"The display {os.environ['DISPLAY']} cannot be used ({error}); a private one instead.",
                  flush=True)
    return GuiSession(lab=lab, x_server=XServer, wireguard=True)


def leak_answer(code, body):
    """The leak test's check reply as a person reads it, from its logged body (which the log
    may cut short)."""
    success = re.search(r'"success"\s*:\s*(true|false)', body)
    if not success:
        return f"DNS leak test: no answer (error {code})"
    if success.group(1) == "true":
        return "DNS leak test: no leak"
    unallowed = body.split('"unallowed"', 1)[-1]
    resolvers = re.findall(r'"ip"\s*:\s*"([^"\\]*)"', unallowed)
    return "DNS leak test: leak through " + (", ".join(resolvers) or "resolvers it did not name")


def summary(messages, index):
    """What a person is shown of the program's log message `index`, or None."""
    message = messages[index]
    state = STATE.match(message)
    if state:
        return state.group(1)
    if message in (CONNECTED, DISCONNECTED):
        return message
    if message in GUARD:
        return GUARD[message]
    check = LEAK_CHECK.match(message)
    if check and index + 1 < len(messages):
        return leak_answer(check.group(1), messages[index + 1])
    return None


def follow(vaxo, verbose):
    """Prints the program's states, the DNS guard's fixes and the leak test's answers (every log
    line with --verbose) until Enter, Ctrl-C or the program's end."""
    shown = 0
    watch_input = True
    while vaxo.process.poll() is None:
        # Only the lines the program has ended.
        lines = vaxo.log_file.read_text(errors="replace").split("\n")[:-1]
        messages = [m.group("message") if m else line for line, m in zip(lines, map(LOG_LINE.match, lines))]
        # A leak check's line is shown with its body, the line after it.
        complete = len(lines) - 1 if lines and LEAK_CHECK.match(messages[-1]) else len(lines)
        for index in range(shown, complete):
            text = None if verbose else summary(messages, index)
            if verbose:
                print(lines[index], flush=True)
            elif text:
                print(f"Vaxo: {text}", flush=True)
        shown = max(shown, complete)
        if watch_input:
            pending, _, _ = select.select([sys.stdin], [], [], 0.2)
            if pending:
                if sys.stdin.readline():
                    return "Enter"
                watch_input = False  # no terminal to read: only a signal ends the run
        else:
            select.select([], [], [], 0.2)
    return f"Vaxo ended ({vaxo.process.returncode})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--xvfb", action="store_true", help="a private display served over VNC even if DISPLAY is set")
    parser.add_argument("--vnc-port", type=int, default=DEFAULT_VNC_PORT, help="the VNC port on 127.0.0.1")
    parser.add_argument("--lang", choices=sorted(LANGUAGES), help="the program's language (else the caller's)")
    parser.add_argument("--verbose", action="store_true", help="print the program's whole log")
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("lab_vaxo: run as root (the lab makes network namespaces)")
    private_display = args.xvfb or not os.environ.get("DISPLAY")
    if private_display:
        try:
            check_vnc_port(args.vnc_port)
        except RunRefused as refusal:
            sys.exit(str(refusal))

    def interrupted(number, frame):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, interrupted)

    lab = session = vnc = vaxo = refused = None
    try:
        print("Bringing the lab up ...", flush=True)
        lab = LabNetwork("r")
        print(f"Lab: {lab['LAB_CLIENT_NS']} {lab['LAB_SERVER_NS']}", flush=True)
        session = open_session(lab, not private_display)
        if isinstance(session.xserver, XServer):
            vnc = VncServer(session, args.vnc_port)
            print(f"VNC: 127.0.0.1:{vnc.port} (this machine only), password {vnc.password}; "
                  f"for example: vncviewer 127.0.0.1::{vnc.port}", flush=True)
        else:
            print(f"Display: {session.xserver.display}", flush=True)
        session.configure(credentials=(lab["LAB_USER"], lab["LAB_PASSWORD"]),
                          general={"connectOnStartup": "true"})
        # The DNS-leak guard keeps the namespace's resolver file, as in the tests.
        session.share_namespace_resolver()
        session.start_service()
        vaxo = session.start_vaxo(**language_env(os.environ, args.lang))
        wait_until(lambda: vaxo.log_file or vaxo.process.poll() is not None, 60, "Vaxo did not start")
        print(f"Vaxo runs as nobody (log: {vaxo.log_file}); press Enter to end.", flush=True)
        reason = follow(vaxo, args.verbose)
        print(f"Ending: {reason}", flush=True)
    except KeyboardInterrupt:
        print("Ending: interrupted", flush=True)
    except RunRefused as refusal:
        refused = str(refusal)
    finally:
        signal.signal(signal.SIGINT, signal.SIG_IGN)
        signal.signal(signal.SIGTERM, signal.SIG_IGN)
        if vaxo is not None and vaxo.process.poll() is None:
            vaxo.terminate()
        if vnc is not None:
            vnc.close()
        if session is not None:
            session.close(check=False)
        if lab is not None:
            lab.close()
        else:
            # Interrupted while coming up: the lab's name is this process's own.
            subprocess.run([str(LAB_SCRIPT), "down", f"r{os.getpid() % 100000}"], capture_output=True, timeout=120)
        print("Lab down.", flush=True)
    if refused:
        sys.exit(refused)


if __name__ == "__main__":
    main()
