"""The updater against the lab's update server: the offered version, the requests and log lines
of a check, the beta channel, and the maintenance tool that an accepted update starts, which
verifies the repository's signature and refuses a repository that does not verify."""

import json
import os
import platform
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

from conftest import Client, Run
from vaxo_testing import BIN_DIR, TEST_BIN_DIR, bound

UPDATE_TOOL = Path(__file__).resolve().parents[1] / "lab" / "update_repository.sh"
INSTALLED = "2.0.0.4203"
ARCH = "x64" if platform.machine() == "x86_64" else "x32"
TOOL_RESULT_WAIT = bound(20)


def repository_path(channel):
    return f"/client/new-updates/linux/{ARCH}/{channel}/repo"


def publish(lab, version, channel="release", key=None):
    folder = Path(lab["LAB_UPDATES_DIR"] + repository_path(channel))
    subprocess.run([str(UPDATE_TOOL), "publish", str(folder), version, key or lab["LAB_UPDATE_SIGNING_KEY"]],
                   check=True, capture_output=True, timeout=30)


def publish_text(lab, text, channel="release", key=None):
    """A repository list of any text, signed with the lab's key (or `key`)."""
    folder = Path(lab["LAB_UPDATES_DIR"] + repository_path(channel))
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "Updates.xml").write_text(text)
    subprocess.run(["openssl", "dgst", "-sha256", "-sign", str(key or lab["LAB_UPDATE_SIGNING_KEY"]), "-out",
                    str(folder / "Updates.xml.sig"), str(folder / "Updates.xml")], check=True, capture_output=True,
                   timeout=30)


def new_key(folder):
    key = Path(folder) / "other-signing.key"
    subprocess.run([str(UPDATE_TOOL), "key", str(key)], check=True, capture_output=True, timeout=30)
    public = subprocess.run([str(UPDATE_TOOL), "public-key", str(key)], check=True, capture_output=True,
                            text=True, timeout=30).stdout.strip()
    return key, public


class UpdateClient(Client):
    """A client home whose deployment settings name the lab's update server and signing key,
    and a program folder holding the probe, the maintenance tool and the component list."""

    def __init__(self, lab, components=True, tool=True, public_key=None, beta=False):
        super().__init__(lab)
        settings = self.home / ".config" / "Vaxo Labs" / "VAXO Client.conf"
        text = settings.read_text()
        text += (f"updateBaseAddress={lab['LAB_UPDATES_ADDRESS']}\n"
                 f"repositoryVerificationKey={public_key or lab['LAB_UPDATE_PUBLIC_KEY']}\n")
        if beta:
            text = "[General]\nenableBetaUpdates=true\n\n" + text
        settings.write_text(text)
        self.program = self.top / "program"
        self.program.mkdir()
        shutil.copy2(TEST_BIN_DIR / "vaxo-update-probe", self.program)
        if tool:
            shutil.copy2(BIN_DIR / "VAXOUninstaller", self.program)
        if components is True:
            shutil.copy2(BIN_DIR / "components.xml", self.program)
        elif components is not None:
            (self.program / "components.xml").write_text(components)
        self.tool_record = self.home / ".local" / "share" / "VAXO" / "maintenancetool.jsonl"

    def env(self, **extra):
        env = super().env(**extra)
        env.pop("XDG_DATA_HOME", None)
        return env

    def updates(self, *command, timeout_ms=None):
        options = ("--timeout-ms", str(timeout_ms)) if timeout_ms else ()
        completed = subprocess.run(self.lab.in_client(self.program / "vaxo-update-probe", *options, *command),
                                   capture_output=True, text=True, timeout=60, env=self.env(), cwd=self.top)
        assert completed.returncode == 0, completed.stderr[-3000:]
        return Run(completed)

    def tool_entries(self):
        if not self.tool_record.exists():
            return []
        return [json.loads(line) for line in self.tool_record.read_text().splitlines()]

    def tool_result(self):
        """The maintenance tool's finished entry, once the detached tool has written it."""
        deadline = time.monotonic() + TOOL_RESULT_WAIT
        while time.monotonic() < deadline:
            finished = [e for e in self.tool_entries() if e["event"] == "finished"]
            if finished:
                return finished[-1]
            time.sleep(0.05)
        raise AssertionError(f"the maintenance tool wrote no result: {self.tool_entries()}")

    def run_tool(self, *arguments, tool=None):
        """The maintenance tool run directly (not detached), for its exit code."""
        return subprocess.run(self.lab.in_client(tool or self.program / "VAXOUninstaller", *arguments),
                              capture_output=True, text=True, timeout=60, env=self.env(), cwd=self.top)


@pytest.fixture
def side(lab):
    lab.scenario({})
    publish(lab, INSTALLED, "release")
    publish(lab, "2.0.1.0", "testers")
    made = []

    def make(**options):
        client = UpdateClient(lab, **options)
        made.append(client)
        return client

    yield make
    for client in made:
        client.close()


def test_the_build_writes_the_installed_version_into_the_program_folder():
    text = (BIN_DIR / "components.xml").read_text()
    start = text.index("<Version>") + len("<Version>")
    assert text[start:text.index("</Version>", start)] == INSTALLED


def test_a_newer_version_is_offered_with_the_requests_and_log_lines_of_a_check(lab, side):
    client = side()
    publish(lab, "2.0.1.1")
    mark = lab.mark()
    run = client.updates("check")

    assert run.one("fireVersion") == ["2.0.1.1"]
    requests = lab.requests(mark)
    # The list with its detached signature, verified before anything is offered.
    assert sorted((r["route"], r["method"], r["host"], r["path"], r["query"]) for r in requests) == [
        ("update-list", "GET", "updates.vaxo.test", repository_path("release") + "/Updates.xml", ""),
        ("update-signature", "GET", "updates.vaxo.test", repository_path("release") + "/Updates.xml.sig", "")]

    lines = [line for line in run.log if not line.startswith(("Keychain:", "Settings:"))]
    reply = (Path(lab["LAB_UPDATES_DIR"] + repository_path("release")) / "Updates.xml").read_text().strip()
    assert lines == [
        "Beta updates are: disabled",
        "isWin10+ : true",
        f"Is64 : {'true' if ARCH == 'x64' else 'false'}",
        f"Updater: Started, path to maintenance tool: {client.program}/VAXOUninstaller",
        f"Current version : {INSTALLED}",
        f"Current: {INSTALLED}  New: 2.0.1.1    need update: true",
        "Updater: Output from maintenance tool: " + reply.replace("\n", "\\n"),
    ]


@pytest.mark.parametrize("installed, offered, scenario, expected, verdict", [
    (True, "2.0.0.4203", None, "", "need update: false"),
    (True, "1.9.9.9999", None, "", "need update: false"),
    (True, "2.1", None, "2.1", "need update: true"),
    (True, "3", None, "3", "need update: true"),
    # No component list (a development copy): nothing is offered.
    (None, "2.0.1.1", None, "", "Skip update"),
    (True, "<Updates></Updates>", None, "", "Skip update"),
    (True, None, {"update-list": {"status": 404, "raw": "<Version>9.9.9.9</Version>"}}, "", "Skip update"),
    (True, None, {"update-list": {"close": True}}, "", "Skip update"),
], ids=["same", "older", "two-parts", "one-part", "no-component-list", "no-version", "not-found", "closed"])
def test_only_a_newer_version_is_offered(lab, side, installed, offered, scenario, expected, verdict):
    client = side(components=installed)
    if offered and offered.startswith("<"):
        publish_text(lab, offered)
    elif offered:
        publish(lab, offered)
    lab.scenario(scenario or {})
    run = client.updates("check")
    assert run.one("fireVersion") == [expected]
    assert len(run.logged(verdict)) == 1, run.log


HUGE = 2 * 1024 * 1024


@pytest.mark.parametrize("case", ["unsigned", "garbage-signature", "changed-after-signing", "signed-by-another-key",
                                  "signature-of-another-repository", "markup-unsigned", "oversized", "oversized-signature",
                                  "stalled", "stalled-signature", "cut-off", "server-error"])
def test_a_list_that_is_not_verified_offers_nothing_and_logs_one_short_line(lab, side, other_key, case):
    """Whoever answers for the update host cannot make the program offer a version (whose
    question, answered either way, ends the program): the list counts only with its signature
    verified by the repository's key, within its size and time."""
    client = side()
    key, _ = other_key
    offered = "<Updates><PackageUpdate><Version>9.9.9.9</Version></PackageUpdate></Updates>"
    publish_text(lab, offered, key=key if case == "signed-by-another-key" else None)
    signed = (Path(lab["LAB_UPDATES_DIR"] + repository_path("release")) / "Updates.xml").read_text()
    scenario, reason = {
        "unsigned": ({"update-signature": {"status": 404, "raw": "not found"}}, "Updates.xml.sig failed with error 203"),
        "garbage-signature": ({"update-signature": {"raw": "0" * 71}}, "its signature does not verify"),
        "changed-after-signing": ({"update-list": {"raw": signed.replace("9.9.9.9", "9.9.9.8")}},
                                  "its signature does not verify"),
        "signed-by-another-key": ({}, "its signature does not verify"),
        "signature-of-another-repository": (None, "its signature does not verify"),
        "markup-unsigned": ({"update-list": {"raw": "<Version><img src='http://x/y.png'>9</Version>"},
                             "update-signature": {"status": 404}}, "Updates.xml.sig failed with error 203"),
        "oversized": ({"update-list": {"raw": signed, "pad": HUGE}}, "Updates.xml is larger than 1048576 bytes"),
        "oversized-signature": ({"update-signature": {"raw": "0", "pad": HUGE}},
                                "Updates.xml.sig is larger than 4096 bytes"),
        "stalled": ({"update-list": {"delay": 30, "raw": signed}}, "Updates.xml failed with error 5"),
        "stalled-signature": ({"update-signature": {"delay": 30, "raw": "0"}}, "Updates.xml.sig failed with error 5"),
        "cut-off": ({"update-list": {"raw": signed, "cut": 20}}, "Updates.xml failed with error 2"),
        "server-error": ({"update-list": {"status": 503, "raw": signed}}, "Updates.xml failed with error 403"),
    }[case]
    if scenario is None:
        # The signature of the tester repository's own list, served for the release one.
        publish(lab, "9.9.9.7", "testers")
        testers = Path(lab["LAB_UPDATES_DIR"] + repository_path("testers")) / "Updates.xml.sig"
        (Path(lab["LAB_UPDATES_DIR"] + repository_path("release")) / "Updates.xml.sig").write_bytes(
            testers.read_bytes())
        scenario = {}
    lab.scenario(scenario)
    run = client.updates("check", timeout_ms=1500)
    assert run.one("fireVersion") == [""]
    assert run.logged("Updater: Update list not used: ") == ["Updater: Update list not used: " + reason]
    assert run.logged("Skip update")
    # Never the body: the log stays a few short lines.
    assert not run.logged("9.9.9"), run.log
    assert max(len(line) for line in run.log) < 300, max(run.log, key=len)[:300]


def test_a_reply_cannot_make_up_log_lines(lab, side):
    client = side()
    publish_text(lab, "<Version>2.0.1.1</Version>\n[2030-01-01T00:00:00.000|debug] Forged\r\n")
    run = client.updates("check")
    assert run.one("fireVersion") == ["2.0.1.1"]
    assert not [line for line in run.log if line.startswith("[2030") or line == "Forged"]
    assert run.logged("<Version>2.0.1.1</Version>\\n[2030-01-01T00:00:00.000|debug] Forged")


def test_the_beta_setting_switches_the_repository(lab, side):
    client = side()
    mark = lab.mark()
    run = client.updates("check", "then", "beta", "on", "then", "beta", "off", "then", "check")
    assert run.of("fireVersion") == [[""], ["2.0.1.0"], [""]]
    assert [r["path"] for r in lab.requests(mark, route="update-list")] == [
        repository_path("release") + "/Updates.xml", repository_path("testers") + "/Updates.xml",
        repository_path("release") + "/Updates.xml"]
    assert run.logged("Beta updates are: ") == [
        "Beta updates are: disabled", "Beta updates are: enabled", "Beta updates are: disabled"]

    # Stored on: the first check already asks the tester repository.
    stored = side(beta=True)
    mark = lab.mark()
    assert stored.updates("check").one("fireVersion") == ["2.0.1.0"]
    assert [r["path"] for r in lab.requests(mark, route="update-list")] == [repository_path("testers") + "/Updates.xml"]


@pytest.mark.parametrize("beta", [False, True], ids=["release", "beta"])
def test_accepting_starts_the_maintenance_tool_with_exactly_its_arguments(lab, side, beta):
    client = side(beta=beta)
    channel = "testers" if beta else "release"
    publish(lab, "2.0.1.1", channel)
    mark = lab.mark()
    run = client.updates("check", "then", "accept")
    assert run.of("fireVersion") == [["2.0.1.1"]]
    result = client.tool_result()

    arguments = ["--updater", "--add-temp-repository", lab["LAB_UPDATES_ADDRESS"] + repository_path(channel),
                 "--public-key", lab["LAB_UPDATE_PUBLIC_KEY"]]
    started = [e for e in client.tool_entries() if e["event"] == "started"]
    assert [e["arguments"] for e in started] == [arguments]
    assert run.logged("Updater: Maintenance tool with params ") == [
        "Updater: Maintenance tool with params (" + ", ".join(arguments) + f") started: true, pid: {started[0]['pid']}"]
    assert run.logged("Updater: Update started") == ["Updater: Update started"]

    assert (result["result"], result["version"]) == ("verified", "2.0.1.1")
    # After the program's own check of the list and its signature, the tool's.
    tool_requests = [(r["route"], r["path"]) for r in lab.requests(mark)][2:]
    assert sorted(tool_requests) == [("update-list", repository_path(channel) + "/Updates.xml"),
                                     ("update-signature", repository_path(channel) + "/Updates.xml.sig")]


def test_a_missing_maintenance_tool_is_logged_as_not_started(lab, side):
    client = side(tool=False)
    publish(lab, "2.0.1.1")
    run = client.updates("check", "then", "accept")
    [line] = run.logged("Updater: Maintenance tool with params ")
    assert line.endswith(") started: false, pid: 0")


@pytest.fixture(scope="module")
def other_key():
    folder = tempfile.mkdtemp(prefix="vaxo-other-key-")
    yield new_key(folder)
    shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("case", ["changed-after-signing", "signed-by-another-key", "garbage-signature",
                                  "empty-signature", "key-setting-of-another-key"])
def test_a_repository_whose_signature_does_not_verify_is_refused(lab, side, other_key, case):
    key, public = other_key
    client = side(public_key=public if case == "key-setting-of-another-key" else None)
    publish(lab, "2.0.1.1", key=key if case == "signed-by-another-key" else None)
    if case == "changed-after-signing":
        signed = (Path(lab["LAB_UPDATES_DIR"] + repository_path("release")) / "Updates.xml").read_text()
        lab.scenario({"update-list": {"raw": signed.replace("2.0.1.1", "2.0.9.9")}})
    elif case == "garbage-signature":
        lab.scenario({"update-signature": {"raw": "0" * 71}})
    elif case == "empty-signature":
        lab.scenario({"update-signature": {"raw": ""}})

    # Through the updater, as a user meets it: the tool starts, refuses, installs nothing.
    run = client.updates("check", "then", "accept")
    assert run.logged("started: true")
    result = client.tool_result()
    assert result["result"] == "bad-signature", result
    assert result["message"].startswith("error:")

    # And run directly, for its exit code.
    started = [e for e in client.tool_entries() if e["event"] == "started"]
    direct = client.run_tool(*started[0]["arguments"])
    assert direct.returncode == 1, direct.stderr
    assert "error: the signature of Updates.xml does not verify" in direct.stderr


def test_a_signature_that_cannot_be_fetched_is_refused(lab, side):
    client = side()
    lab.scenario({"update-signature": {"status": 404, "raw": "not found"}})
    arguments = ["--updater", "--add-temp-repository", lab["LAB_UPDATES_ADDRESS"] + repository_path("release"),
                 "--public-key", lab["LAB_UPDATE_PUBLIC_KEY"]]
    direct = client.run_tool(*arguments)
    assert direct.returncode == 3, direct.stderr
    assert client.tool_result()["result"] == "fetch-failed"


def p384_public_key(folder):
    key = Path(folder) / "p384.key"
    subprocess.run(["openssl", "ecparam", "-name", "secp384r1", "-genkey", "-noout", "-out", str(key)], check=True,
                   capture_output=True)
    der = subprocess.run(["openssl", "pkey", "-in", str(key), "-pubout", "-outform", "DER"], check=True,
                         capture_output=True).stdout
    return der.hex()


@pytest.mark.parametrize("case", ["p384-key", "upper-case-digits", "short", "no-key", "plain-http", "unknown-option",
                                  "no-updater-mode"])
def test_bad_use_is_refused_before_anything_is_fetched(lab, side, case):
    client = side()
    good = lab["LAB_UPDATE_PUBLIC_KEY"]
    repository = lab["LAB_UPDATES_ADDRESS"] + repository_path("release")
    key = {"p384-key": p384_public_key(client.top), "upper-case-digits": good.upper(), "short": good[:-2],
           "no-key": ""}.get(case, good)
    arguments = ["--updater", "--add-temp-repository", repository, "--public-key", key]
    if case == "plain-http":
        arguments[2] = repository.replace("https://", "http://")
    elif case == "unknown-option":
        arguments.append("--install-now")
    elif case == "no-updater-mode":
        arguments = arguments[1:]
    mark = lab.mark()
    direct = client.run_tool(*arguments)
    assert direct.returncode == 2, direct.stderr
    assert client.tool_result()["result"] in ("bad-arguments", "bad-key")
    assert lab.requests(mark) == []
