"""With WireGuard chosen and no key yet, `Vaxo` registers a key at the web-API double (which
makes it a peer of the lab's WireGuard server) and connects through wg-pilot; the configuration
with the key does not outlive a crash beyond the next start. A key regenerated while connected
leaves the tunnel on the key the server holds."""

import json
import re
from pathlib import Path

import pytest

from conftest import (COMPLETED, DISCONNECTED, SETTINGS_PANEL_FOOT, SETTINGS_PROTOCOL, SETTINGS_REGENERATE_KEY,
                      TAB_SETTINGS, Pages, client_run, connect_probe, is_dark_blue, route_device, start_connected)
from gui_session import GuiSession, wait_until

# wg-pilot's copy of the configuration, in the application data of the service's user (root):
# the test service's own home.
PILOT_COPY = Path(".config/VAXO/client/config/wg-vaxo.conf")


def test_wireguard_without_a_key_registers_one_and_connects(lab, pings):
    pings({})
    keys_file = Path(lab["LAB_WEBAPI_DIR"], "keys.json")
    before = json.loads(keys_file.read_text()) if keys_file.exists() else {}
    try:
        with GuiSession(lab=lab, tray=True, wireguard=True) as session:
            vaxo = start_connected(session, lab, wg_use="true", shutWall="false")
            messages = vaxo.messages()
            assert "Add Wireguard key" in messages
            assert "WireguardManager: Received CONNECTED state" in messages, "\n".join(
                m for m in messages if "ire" in m or "VAXO state" in m)

            # The one new key at the double is a peer of the lab's server, and traffic to the
            # server's tunnel address goes through wg-vaxo.
            keys = json.loads(keys_file.read_text())
            fresh = [entry["key"] for key_id, entry in keys.items() if key_id not in before]
            assert len(fresh) == 1
            peers = lab.wg("show", lab["LAB_WG_INTERFACE"], "peers").split()
            assert fresh[0] in peers
            tunnel_server = lab["LAB_WG_SERVER_TUNNEL"]
            assert route_device(lab, tunnel_server) == "wg-vaxo"
            # A first handshake that goes unanswered (the server may learn the new peer just
            # after it) is sent again after 5 s.
            assert connect_probe(lab, tunnel_server, 53, timeout=20) == "open"
            # wg-pilot (root, run by the service) keeps no copy of the private key once the tunnel is up.
            assert not (session.workspace.service_home / PILOT_COPY).exists()

            session.click_tray_menu("Disconnect")
            vaxo.wait_log(DISCONNECTED, timeout=30)
            wait_until(lambda: client_run(lab, "ip", "link", "show", "wg-vaxo").returncode != 0, 30,
                       "wg-vaxo is still there")
            assert not (session.workspace.service_home / PILOT_COPY).exists()

            # The attempt's configuration, with the private key, waits for the next attempt; a
            # crash leaves it to the next start, which runs as the same user and removes it.
            folder = session.workspace.root / "var/lib/VAXO/config"
            [config] = list(folder.iterdir())
            assert "PrivateKey = " in config.read_text()
            vaxo.kill()
            session.configure(general={"connectOnStartup": "false"})
            again = session.start_vaxo()
            again.wait_log("Application: Created main window", timeout=60)
            assert list(folder.iterdir()) == []
    finally:
        # A tunnel left by a failed test goes with its link.
        client_run(lab, "ip", "link", "del", "wg-vaxo")


# Below the settings page's last line, beside its side panel: white, unless a popup is open.
SETTINGS_PAGE_FOOT = (250, 600)
DISCONNECTING = "VaxoProcess: New VAXO state is 'disconnecting' (4)."


def greyed(pixel):
    """White under a popup's overlay."""
    return pixel is not None and all(60 <= value <= 110 for value in pixel)


def stored_public_key(session):
    """The public key in the settings file (quoted there: it ends in "=")."""
    found = re.search(r"^wg_pub=(.*)$", session.settings_file.read_text(), re.M)
    return found.group(1).strip('"') if found else None


def handshake_of(lab, key):
    """The seconds of the lab server's last handshake with the peer `key`, 0 for none."""
    for line in lab.wg("show", lab["LAB_WG_INTERFACE"], "latest-handshakes").splitlines():
        peer, _, seconds = line.partition("\t")
        if peer == key:
            return int(seconds)
    return None


# The double's answer to "Regenerate key" while the tunnel runs, and the key the tunnel ends on.
@pytest.mark.parametrize("reply,ends_on_new_key", [
    # The server swaps the peers before it answers: the answer, on its way back through the
    # tunnel of the replaced key, is lost.
    pytest.param({"default": True}, True, id="swapped-before-the-answer"),
    pytest.param({"default": True, "peers_after": True}, True, id="answered-then-swapped"),
    # Refused: the server keeps the key, and the window says why.
    pytest.param({"status": 423, "json": {"success": False}}, False, id="refused"),
])
def test_a_key_regenerated_while_connected_leaves_the_tunnel_on_the_key_the_server_holds(lab, pings, reply,
                                                                                        ends_on_new_key):
    pings({})
    keys_file = Path(lab["LAB_WEBAPI_DIR"], "keys.json")
    tunnel_server = lab["LAB_WG_SERVER_TUNNEL"]
    try:
        with GuiSession(lab=lab, tray=True, wireguard=True) as session:
            vaxo = start_connected(session, lab, wg_use="true")
            old_key = stored_public_key(session)
            [key_id] = [key_id for key_id, entry in json.loads(keys_file.read_text()).items()
                        if entry["key"] == old_key]
            assert connect_probe(lab, tunnel_server, 53, timeout=20) == "open"

            lab.scenario({"key-regenerate": reply})
            mark = len(vaxo.messages())
            asked = len(lab.requests(route="key-regenerate"))
            with session.display() as display:
                pages = Pages(session, vaxo, display)
                pages.click(TAB_SETTINGS)
                wait_until(lambda: is_dark_blue(pages.pixel(SETTINGS_PANEL_FOOT) or (0, 0, 0)), 30,
                           "the settings page's side panel is not shown")
                pages.click(SETTINGS_PROTOCOL)
                pages.click(SETTINGS_REGENERATE_KEY)
                vaxo.wait_log("Update previouse Wireguard key", start=mark)
                wait_until(lambda: len(lab.requests(route="key-regenerate")) > asked, 30, "no key regeneration")
                if ends_on_new_key:
                    def server_key():
                        key = json.loads(keys_file.read_text())[key_id]["key"]
                        return key if key != old_key else None

                    # The tunnel is made again with the key the server holds, which the program
                    # keeps (once the tunnel receives, when the answer was lost).
                    new_key = wait_until(server_key, 30, "the server kept the old key")
                    wait_until(lambda: stored_public_key(session) == new_key, 120,
                               f"the program keeps {stored_public_key(session)}, the server holds {new_key}")
                    vaxo.wait_log(COMPLETED, timeout=90, start=mark)
                else:
                    vaxo.wait_log("Wireguard key registration error !", start=mark)
                    wait_until(lambda: greyed(pages.pixel(SETTINGS_PAGE_FOOT)), 30, "the refusal is not shown")
                    pages.screenshot("wireguard-regeneration-refused")
                    assert stored_public_key(session) == old_key
                    # The popup follows the result; a rebuild would have begun before it.
                    assert DISCONNECTING not in vaxo.messages()[mark:]
            key = stored_public_key(session)
            peers = lab.wg("show", lab["LAB_WG_INTERFACE"], "peers").split()
            assert key in peers and (old_key in peers) != ends_on_new_key
            assert route_device(lab, tunnel_server) == "wg-vaxo"
            assert connect_probe(lab, tunnel_server, 53, timeout=20) == "open"
            assert handshake_of(lab, key) > 0
    finally:
        client_run(lab, "ip", "link", "del", "wg-vaxo")
        lab.scenario({})
