"""Login to account data against the lab's web API double, next to the same request made by curl
(the floor: name lookup, TCP and TLS set-up, one form POST, the reply).

Both run in the lab's client namespace with the same certificate authority, headers and form.
The client's figure is the time from the login call to the account data being filled (the
probe's --timing), in a fresh process each time like curl's; the warm figure is a second login
in the same process (connection reused). Prints the medians and the ratio; run as root."""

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


def curl_login(lab, client, software, locale, platform):
    form = tempfile.NamedTemporaryFile("w", delete=False, dir=client.top)
    form.write(f"username={client.user}&password={client.password}")
    form.close()
    command = lab.in_client(
        "curl", "-sS", "-o", "/dev/null", "-w", "%{time_total}", "--cacert", lab["LAB_WEB_CA"],
        "-H", f"Vaxo-App-Locale: {locale}", "-H", f"Vaxo-App-Platform: {platform}",
        "-H", f"Vaxo-Software: {software}", "-H", "Accept: application/json",
        "-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", f"@{form.name}",
        lab["LAB_API_ADDRESS"] + "/v2/api/client/")
    out = subprocess.run(command, capture_output=True, text=True, check=True, timeout=30).stdout
    return float(out) * 1000.0


def main():
    if os.geteuid() != 0:
        sys.exit("bench_login: run as root (the lab makes network namespaces)")
    lab = WebLab("b")
    try:
        client = Client(lab)
        try:
            cold, warm, floor = [], [], []
            headers = None
            for _ in range(ROUNDS):
                run = client.probe("login", "then", "login", options=("--timing",))
                first, second = run.of("elapsed")
                assert run.of("requestUserCredentialsFinished") == [[True, 0], [True, 0]]
                cold.append(first[1])
                warm.append(second[1])
                if headers is None:
                    headers = dict(lab.requests(route="login")[-1]["headers"])
                floor.append(curl_login(lab, client, headers["Vaxo-Software"], headers["Vaxo-App-Locale"],
                                        headers["Vaxo-App-Platform"]))
            result = {"rounds": ROUNDS,
                      "client_login_to_userinfo_ms": round(statistics.median(cold), 2),
                      "client_second_login_same_connection_ms": round(statistics.median(warm), 2),
                      "curl_same_request_ms": round(statistics.median(floor), 2)}
            result["ratio_client_to_curl"] = round(result["client_login_to_userinfo_ms"] /
                                                   result["curl_same_request_ms"], 2)
            print(json.dumps(result, indent=1))
        finally:
            client.close()
    finally:
        lab.close()


if __name__ == "__main__":
    main()
