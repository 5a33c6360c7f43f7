"""The lab with its web API double, and vaxo-api-probe run in the lab's client namespace with a
home whose client settings carry the lab's deployment values."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))

from gui_session import LabNetwork, qt_ini_string  # noqa: E402
from vaxo_testing import TEST_BIN_DIR  # noqa: E402

PROBE = TEST_BIN_DIR / "vaxo-api-probe"
RESULT = re.compile(r"^(\w+)\((.*)\)$")


class WebLab(LabNetwork):
    """The lab, with a mark of how many requests the double has seen so far."""

    def mark(self):
        return len(self.requests())


class Run:
    """One probe run: its result lines as (signal, [arguments]) and its log lines."""

    def __init__(self, completed):
        self.returncode = completed.returncode
        self.stdout = completed.stdout
        self.stderr = completed.stderr
        self.log = [line.split(" ", 1)[1] if " " in line else line for line in completed.stderr.splitlines()]
        self.results = []
        for line in completed.stdout.splitlines():
            match = RESULT.match(line)
            assert match, f"not a result line: {line!r}"
            self.results.append((match.group(1), json.loads("[" + match.group(2) + "]")))

    def of(self, name):
        return [args for signal, args in self.results if signal == name]

    def one(self, name):
        found = self.of(name)
        assert len(found) == 1, f"{name}: {found}\n{self.stdout}\n" + "\n".join(self.log[-40:])
        return found[0]

    def logged(self, text):
        return [line for line in self.log if text in line]


class Client:
    """A home folder whose client settings point the client at the lab."""

    def __init__(self, lab, trust_lab_ca=True, user=None, password=None):
        self.lab = lab
        self.top = Path(tempfile.mkdtemp(prefix="vaxo-webapi-"))
        self.home = self.top / "home"
        config = self.home / ".config" / "Vaxo Labs"
        config.mkdir(parents=True)
        lines = ["[Deployment]",
                 f"webApiAddress={lab['LAB_API_ADDRESS']}",
                 f"ipv6EchoAddress={lab['LAB_IPV6_ECHO_ADDRESS']}",
                 f"statusHost={lab['LAB_STATUS_HOST']}",
                 f"leakTestDomain={lab['LAB_LEAK_DOMAIN']}",
                 f"webSiteAddress={lab['LAB_WEBSITE_ADDRESS']}",
                 f"probeServerAddress={lab['LAB_PROBE_SERVER']}"]
        if trust_lab_ca:
            lines.append("webCertificateAuthority=" + qt_ini_string(Path(lab["LAB_WEB_CA"]).read_text()))
        (config / "VAXO Client.conf").write_text("\n".join(lines) + "\n")
        self.user = user or lab["LAB_USER"]
        self.set_password(password or lab["LAB_PASSWORD"])

    def set_password(self, password):
        self.password = password
        path = self.top / "password"
        path.write_bytes(password.encode("utf-8") + b"\n")
        path.chmod(0o600)

    def env(self, **extra):
        env = dict(os.environ)
        env.update(HOME=str(self.home), XDG_CONFIG_HOME=str(self.home / ".config"), LC_ALL="C.UTF-8")
        env.pop("LANG", None)
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.update(extra)
        return env

    def probe_args(self, *command, options=(), resolv_conf=None):
        args = [str(PROBE), "--user", self.user, "--password-file", str(self.top / "password"), *options, *command]
        if resolv_conf is not None:
            path = self.top / "resolv.conf"
            path.write_text(resolv_conf)
            args = ["unshare", "-m", "sh", "-c", 'mount --bind "$0" /etc/resolv.conf && exec "$@"', str(path), *args]
        return self.lab.in_client(*args)

    def probe(self, *command, options=(), resolv_conf=None, env=None, timeout=90):
        """Runs the probe in the client namespace; `resolv_conf` puts another resolver list in
        place for this run only."""
        completed = subprocess.run(self.probe_args(*command, options=options, resolv_conf=resolv_conf),
                                   capture_output=True, text=True, timeout=timeout, env=env or self.env())
        run = Run(completed)
        assert run.returncode == 0, f"probe exited {run.returncode}\n{completed.stdout}\n{completed.stderr[-3000:]}"
        return run

    def start_probe(self, *command, options=(), resolv_conf=None):
        """The probe started with its standard input open, for a command that reads it; `finish`
        ends it."""
        return subprocess.Popen(self.probe_args(*command, options=options, resolv_conf=resolv_conf),
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                env=self.env())

    @staticmethod
    def finish(process, timeout=90):
        stdout, stderr = process.communicate(timeout=timeout)
        run = Run(subprocess.CompletedProcess(process.args, process.returncode, stdout, stderr))
        assert run.returncode == 0, f"probe exited {run.returncode}\n{stdout}\n{stderr[-3000:]}"
        return run

    def close(self):
        shutil.rmtree(self.top, ignore_errors=True)


@pytest.fixture(scope="module")
def lab():
    lab = WebLab("w")
    yield lab
    lab.close()


@pytest.fixture
def client(lab):
    lab.scenario({})
    side = Client(lab)
    yield side
    side.close()
