"""With WireGuard chosen and no key yet, `Vaxo` registers a key at the web-API double (which
makes it a peer of the lab's WireGuard server) and connects through wg-pilot; the configuration
with the key does not outlive a crash beyond the next start."""

import json
from pathlib import Path

from conftest import COMPLETED, DISCONNECTED, client_run, connect_probe, route_device, start_connected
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
