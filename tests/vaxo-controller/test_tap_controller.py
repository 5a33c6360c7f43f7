"""TAP driver check and installation, driven by a scripted TAP installer."""
import os

import pytest

from conftest import run_tool
from fake_tapinstall import FakeTapInstaller


@pytest.fixture
def fake_tap(tmp_path, folder):
    """fake_tap(**state): the scripted installer (see fake_tapinstall) and the OpenVPN stand-in in
    the tool folder, served until the test ends."""
    made = []

    def make(**state):
        made.append(FakeTapInstaller(tmp_path, state))
        folder.add_fake_openvpn()
        folder.add_fake_tapinstall(made[-1])
        return made[-1]

    yield make
    for installer in made:
        installer.close()


def assert_in_order(text, expected):
    position = 0
    for piece in expected:
        found = text.find(piece, position)
        assert found >= 0, f"{piece!r} missing (in order) from:\n{text}"
        position = found + len(piece)


CASES = [
    pytest.param({"D1": "running"}, {}, 0,
                 ["TapController: openvpn.exe found, version: \"OpenVPN 2.6.99 x86_64-pc-linux-gnu [SSL (OpenSSL)]\"",
                  "TapController: Found TAP device D1, checking...",
                  'TapController: Device "D1" is active and ready',
                  "TapController: Device D1 is ready for using",
                  "TapController: Check success, found usable TAP adapter"],
                 False, id="usable-device"),
    pytest.param({"D1": "disabled"}, {}, 0,
                 ['TapController: Device "D1" is disabled. Enabling...',
                  "TapController: Device D1 is ready for using"],
                 False, id="disabled-device-is-enabled"),
    pytest.param({}, {"install": "running"}, 0,
                 ["TapController: No matching device instances found",
                  "TapController: Check failed, usable TAP adapter NOT found",
                  "TapController: Installing TAP driver...",
                  "TapController: OpenVPN certificate installed:",
                  "TapController: TAP driver successfully installed"],
                 True, id="no-device-installs"),
    pytest.param({"D1": "unknown"}, {"install": "running"}, 0,
                 ['TapController: Device "D1" is in unknown state',
                  "TapController: Device D1 is NOT ready for using",
                  'TAP device "D1" successfully removed',
                  "TapController: TAP driver successfully installed"],
                 True, id="unknown-state-device-replaced"),
    pytest.param({"D1": "no-nodes"}, {"install": "running"}, 0,
                 ["TapController: No driver nodes found", "TapController: TAP driver successfully installed"],
                 True, id="no-driver-nodes"),
    pytest.param({"D1": "no-info"}, {"install": "running"}, 0,
                 ["TapController: No driver information", "TapController: TAP driver successfully installed"],
                 True, id="no-driver-information"),
    pytest.param({"D1": "enable-fails"}, {"install": None}, 1,
                 ["TapController: Failed to enable tap device", "TapController: Failed to install TAP driver"],
                 True, id="enable-fails"),
    pytest.param({"D1": "stays-disabled"}, {"install": None}, 1,
                 ["TapController: tap device final check failed", "TapController: Failed to install TAP driver"],
                 True, id="still-disabled-after-enable"),
    # A device that fails the check and cannot be removed is no usable adapter: not a success.
    pytest.param({"D1": "unknown"}, {"removable": False, "install": None}, 1,
                 ['Unable to remove TAP device "D1"', "TapController: Failed to install TAP driver"],
                 True, id="unremovable-broken-device"),
    pytest.param({"D1": "running", "D2": "unknown"}, {}, 0,
                 ["TapController: Device D1 is ready for using", "TapController: Device D2 is NOT ready for using",
                  "TapController: Check success, found usable TAP adapter"],
                 False, id="every-device-examined"),
]


@pytest.mark.parametrize("devices,extra,code,lines,installs", CASES)
def test_init_follows_the_installer_phrases(fake_tap, folder, system_root, devices, extra, code, lines, installs):
    fake = fake_tap(devices=devices, **extra)
    result = run_tool(folder, system_root, "init")
    assert result.returncode == code, result.stderr
    assert_in_order(result.stderr, lines)
    assert ("install" in fake.commands()) == installs
    if installs:
        install = next(c["argv"] for c in fake.calls() if c["argv"][0] == "install")
        assert install == ["install", f"{folder.tools}/drivers/OemVista.inf", "tap0901"]
    # init writes no log file
    assert not (system_root / "var/lib/VAXO/log").exists()


def test_device_checks_pass_the_device_with_an_at_sign(fake_tap, folder, system_root):
    fake = fake_tap(devices={"ROOT\\NET\\0007": "running"})
    assert run_tool(folder, system_root, "init").returncode == 0
    assert [c["argv"] for c in fake.calls()] == [
        ["find", "tap0901"],
        ["drivernodes", "@ROOT\\NET\\0007"],
        ["driverfiles", "@ROOT\\NET\\0007"],
        ["status", "@ROOT\\NET\\0007"],
    ]


def test_slow_driver_queries_are_read_after_a_second_and_ended(fake_tap, folder, system_root):
    fake = fake_tap(devices={"D1": "running"}, slow=["drivernodes", "driverfiles"])
    # Each slow query would run for ten minutes; the tool must go on after a second and end them.
    result = run_tool(folder, system_root, "init", timeout=120)
    assert result.returncode == 0, result.stderr
    assert "TapController: Check success, found usable TAP adapter" in result.stderr
    for call in fake.calls():
        assert not os.path.exists(f"/proc/{call['pid']}") or \
            open(f"/proc/{call['pid']}/stat").read().split()[2] == "Z"


def test_missing_tool_folder(folder, system_root):
    result = run_tool(folder, system_root, "init")
    assert result.returncode == 1
    assert "TapController: openvpn.exe NOT found" in result.stderr
    assert "Installing" not in result.stderr


def test_missing_tap_installer(folder, system_root):
    folder.add_fake_openvpn()
    result = run_tool(folder, system_root, "init")
    assert result.returncode == 1
    assert_in_order(result.stderr, ["TapController: TapController: Can't start tapinstall.exe",
                                    "TapController: Installing TAP driver...",
                                    "TapController: Failed to install TAP driver"])


def test_install_after_a_fresh_installation_skips_the_driver_update(fake_tap, folder, system_root, netns):
    fake = fake_tap(devices={}, install="running")
    result = run_tool(folder, system_root, "install", namespace=netns())
    assert result.returncode == 0, result.stderr
    log = (system_root / "var/lib/VAXO/log/tap-driver-installation.log").read_text()
    assert "TapController: TAP driver successfully installed" in log
    # The namespace holds no real TAP link: nothing listed, nothing updated, nothing renamed.
    assert "TapConnection: Total TAP adapters: 0" in log
    assert "Shipped TAP driver version" not in log
    assert "updateni" not in fake.commands()
    assert "Rename" not in log


def test_install_that_fails_does_not_touch_connections(fake_tap, folder, system_root, netns):
    fake_tap(devices={}, install=None)
    result = run_tool(folder, system_root, "install", namespace=netns())
    assert result.returncode == 1
    log = (system_root / "var/lib/VAXO/log/tap-driver-installation.log").read_text()
    assert "TapController: Failed to install TAP driver" in log
    assert "TapConnection" not in log
