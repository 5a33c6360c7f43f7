"""Login to account data against the lab's web API double, next to the same request made by curl
(the floor: name lookup, TCP and TLS set-up, one form POST, the reply).

Both run in the lab's client namespace with the same certificate authority, headers and form.
The client's figure is the time from the login call to the account data being filled (the
probe's --timing), in a fresh process each time like curl's; the warm figure is a second login
in the same process (connection reused), and the new-connection figure a third one after the
kept connections were dropped (a new TCP and TLS connection in a warm process). curl's reused
connection (two logins in one run) is the floor of the warm figure. Prints the medians and the
ratios; run as root."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "app"))
sys.path.insert(0, str(ROOT / "tests" / "support"))

from conftest import Client, WebLab  # noqa: E402

ROUNDS = int(os.environ.get("VAXO_BENCH_ROUNDS", "30"))


def curl_login(lab, client, software, locale, platform, times=1):
    """curl's login (`times` of them on one connection): the time of each, in ms."""
    form = tempfile.NamedTemporaryFile("w", delete=False, dir=client.top)
    form.write(f"username={client.user}&password={client.password}")
    form.close()
    one = ["-sS", "-o", "/dev/null", "-w", "%{time_total}\\n", "--cacert", lab["LAB_WEB_CA"],
           "-H", f"Vaxo-App-Locale: {locale}", "-H", f"Vaxo-App-Platform: {platform}",
           "-H", f"Vaxo-Software: {software}", "-H", "Accept: application/json",
           "-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", f"@{form.name}",
           lab["LAB_API_ADDRESS"] + "/v2/api/client/"]
    arguments = one
    for _ in range(times - 1):
        arguments = arguments + ["--next"] + one
    out = subprocess.run(lab.in_client("curl", *arguments), capture_output=True, text=True, check=True,
                         timeout=30).stdout
    return [float(line) * 1000.0 for line in out.split()]


def main():
    if os.geteuid() != 0:
        sys.exit("bench_login: run as root (the lab makes network namespaces)")
    lab = WebLab("b")
    try:
        client = Client(lab)
        try:
            cold, warm, fresh, floor, reused_floor = [], [], [], [], []
            headers = None
            for _ in range(ROUNDS):
                run = client.probe("login", "then", "login", "then", "clear-cache", "then", "login",
                                   options=("--timing",))
                first, second, _, third = run.of("elapsed")
                assert run.of("requestUserCredentialsFinished") == [[True, 0]] * 3
                cold.append(first[1])
                warm.append(second[1])
                fresh.append(third[1])
                if headers is None:
                    headers = dict(lab.requests(route="login")[-1]["headers"])
                values = (headers["Vaxo-Software"], headers["Vaxo-App-Locale"], headers["Vaxo-App-Platform"])
                floor.append(curl_login(lab, client, *values)[0])
                reused_floor.append(curl_login(lab, client, *values, times=2)[1])
            result = {"rounds": ROUNDS,
                      "client_login_to_userinfo_ms": round(statistics.median(cold), 2),
                      "client_second_login_same_connection_ms": round(statistics.median(warm), 2),
                      "client_login_new_connection_warm_process_ms": round(statistics.median(fresh), 2),
                      "curl_same_request_ms": round(statistics.median(floor), 2),
                      "curl_second_request_same_connection_ms": round(statistics.median(reused_floor), 2)}
            result["ratio_client_to_curl"] = round(result["client_login_to_userinfo_ms"] /
                                                   result["curl_same_request_ms"], 2)
            result["reused_minus_new_connection_ms"] = round(
                result["client_second_login_same_connection_ms"]
                - result["client_login_new_connection_warm_process_ms"], 2)
            result["ratio_reused_to_curl_reused"] = round(result["client_second_login_same_connection_ms"] /
                                                          result["curl_second_request_same_connection_ms"], 2)
            print(json.dumps(result, indent=1))
        finally:
            client.close()
    finally:
        lab.close()


if __name__ == "__main__":
    main()
