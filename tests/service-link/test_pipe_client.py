"""The pipe client (IPCWin) seen from the other end of the pipe: what it writes, what it
delivers, how it opens, refuses and stops."""

import os
import subprocess
import sys
import time

import pytest

from link_testing import encode
from vaxo_testing import Daemon, holds_within


def started(driver):
    mark = driver.mark()
    driver.command("ipcstart")
    _, _, text = driver.wait("ipcstart", start=mark)
    return text.split()[0] == "true", int(text.split()[1])


def send(driver, text):
    mark = driver.mark()
    driver.command("ipcsend " + text if text else "ipcsend")
    return int(driver.wait("result", start=mark)[2]), mark


def send_length(driver, length):
    mark = driver.mark()
    driver.command(f"ipcsendlen {length}")
    return int(driver.wait("result", start=mark)[2]), mark


def test_start_without_service_fails_after_the_pause_and_reports_once(driver):
    ok, took = started(driver)
    assert not ok
    assert 2800 <= took <= 4500
    assert "Cannot open pipe. Wrong handle." in driver.logs()
    driver.wait("callback", "disconnected")

    # The ended worker still counts until stop: a second start is refused at once.
    ok, took = started(driver)
    assert not ok and took < 200
    time.sleep(0.3)
    assert driver.texts("callback") == ["disconnected"]


def test_messages_go_out_byte_for_byte(driver, double):
    assert started(driver) == (True, pytest.approx(0, abs=500))
    double.wait_connections(1)

    first, _ = send(driver, "1,setup init")
    assert first >= 1
    assert send(driver, "ö")[0] == first + 1
    assert send_length(driver, 4095)[0] == first + 2
    received = double.wait_received(3)
    assert double.received[0] == encode("1,setup init") and len(double.received[0]) == 26
    assert double.received[1] == bytes([0xC3, 0, 0xB6, 0, 0, 0])
    assert len(double.received[2]) == 8192 and double.received[2][-2:] == b"\0\0"
    assert received[2] == "a" * 4095

    too_long, mark = send_length(driver, 4096)
    assert too_long == 0
    assert "Windows IPC: cannot send, because message is longer than 4096" in driver.logs(mark)
    empty, mark = send(driver, "")
    assert empty == 0
    assert "Windows IPC Empty request !" in driver.logs(mark)

    # The count is the process's: it goes on after a stop and a new start.
    driver.command("ipcstop")
    driver.wait("ipcstop")
    mark = driver.mark()
    assert send(driver, "x")[0] == 0
    assert "Windows IPC is not ready !" in driver.logs(mark)
    assert started(driver)[0]
    assert send(driver, "2,route")[0] == first + 3
    assert double.wait_received(4)[3] == "2,route"
    assert len(double.received) == 4


def test_send_before_start_is_refused(driver, double):
    value, mark = send(driver, "1,setup init")
    assert value == 0
    assert driver.logs(mark) == ["Windows IPC is not ready !"]
    time.sleep(0.2)
    assert double.received == []


def test_received_messages_are_read_up_to_their_end(driver, double):
    assert started(driver)[0]
    double.wait_connections(1)
    double.reply("1,setup::STARTED::status::0")
    driver.wait_log("Received: 1,setup::STARTED::status::0")

    # Text stops at the first zero unit, whatever follows it in the buffer.
    double.send_raw(encode("2,x") + encode("garbage"))
    driver.wait_log("Received: 2,x")
    # A unit above 0xFF cannot be carried: the message reads as empty.
    double.send_raw(b"3\0,\0\x00\x01\0\0")
    driver.wait_log("Received: ")
    # Without its zero unit a message is not delivered at all.
    mark = driver.mark()
    double.send_raw(b"4\0,\0")
    double.reply("5,y")
    driver.wait_log("Received: 5,y", start=mark)
    assert not any(line.startswith("Received: 4") for line in driver.logs(mark))


def test_server_closing_ends_the_worker_with_its_log_lines(driver, double):
    assert started(driver)[0]
    double.wait_connections(1)
    mark = driver.mark()
    double.drop_client()
    driver.wait("callback", "disconnected", start=mark)
    logs = driver.logs(mark)
    assert logs.index("ReadFile failed. Cannot get result of Async read.") < logs.index("Pipe processing exiting.")
    assert not any(line.startswith("Received:") for line in logs)


def test_stop_while_connected_returns_quickly(driver, double):
    assert started(driver)[0]
    double.wait_connections(1)
    mark = driver.mark()
    driver.command("ipcstop")
    _, _, text = driver.wait("ipcstop", start=mark)
    assert text.split()[0] == "true" and int(text.split()[1]) < 1500
    assert "Pipe processing exiting." in driver.logs(mark)
    assert holds_within(lambda: double.connections == 1 and double._client is None, 5.0)


def test_a_server_that_is_not_root_is_refused(workspace, driver):
    # The listener's credentials are taken when it listens: it must be made by another user.
    for folder in (workspace.top, workspace.root):
        os.chmod(folder, 0o755)
    run = workspace.socket.parent
    run.mkdir(mode=0o777)
    os.chmod(run, 0o777)
    server = subprocess.Popen(
        [sys.executable, "-c",
         "import socket,sys,time\n"
         "s=socket.socket(socket.AF_UNIX,socket.SOCK_SEQPACKET)\n"
         f"s.bind({str(workspace.socket)!r}); s.listen(1); print('up',flush=True)\n"
         "c,_=s.accept(); time.sleep(5)\n"],
        user=65534, stdout=subprocess.PIPE)
    try:
        assert server.stdout.readline().strip() == b"up"
        ok, took = started(driver)
        assert not ok and took < 1000
        assert "Pipe server is not trusted (uid 65534), closing." in driver.logs()
        assert "Client connected, starting processing." not in driver.logs()
    finally:
        server.kill()
        server.wait()


def test_real_service_accepts_the_client_from_its_program_folder(workspace, driver):
    with Daemon(workspace) as daemon:
        daemon.wait_listening()
        ok = holds_within(lambda: started(driver)[0] or (driver.command("ipcstop") or False), 10.0, 0.1)
        assert ok
        daemon.wait_message("Client connected, starting processing.")
        assert send(driver, "7,setup init")[0] > 0
        daemon.wait_message("SessionIPC[1]: New request: '7,setup init'")
        mark = driver.mark()
        driver.command("ipcstop")
        _, _, text = driver.wait("ipcstop", start=mark)
        assert int(text.split()[1]) < 1500
        daemon.wait_message("ReadFile failed. Cannot get result of Async read.")
