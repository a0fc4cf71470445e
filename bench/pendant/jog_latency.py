"""Pendant latency on loopback, in a real headless Chromium against VantrelServerSim:
button-down -> key press and button-up -> key release (p50/p99 over N presses), the release time
after the page's network is cut while a button is held, and the page weight. The baseline, measured
in the same run, is one REST call from the same page (fetch of GetServerVersion).

  /usr/bin/python3 bench/pendant/jog_latency.py build/native/src/serversim/VantrelServerSim [N]
"""
import os
import statistics
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tests", "browser"))
import pendant_rig as rig  # noqa: E402

RIGHT, UP = 0x27, 0x26
DEVICE = "8C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E"


def pct(values, p):
    v = sorted(values)
    return v[min(len(v) - 1, int(round(p / 100.0 * (len(v) - 1))))]


def ms(x):
    return "%.1f ms" % (x * 1000)


def main():
    exe = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 200
    s = rig.SimServer(exe, approve=[DEVICE])
    d = rig.browser()
    try:
        d.get(s.url())
        d.execute_script("localStorage.setItem('vantrel.deviceId', arguments[0])", DEVICE)
        d.get(s.url())
        rig.wait_until(lambda: rig.text(d, "state") == "Connected", timeout=20)

        # page weight: every file of the pendant as sent to a browser that accepts gzip
        weight = {}
        for f in ("", "pendant.css", "pendant.js", "manifest.webmanifest", "icon.svg", "icon-192.png",
                  "qr", "qr.js", "qrcode.js"):
            req = urllib.request.Request(s.url("/pendant/" + f), headers={"Accept-Encoding": "gzip"})
            with urllib.request.urlopen(req) as r:
                weight[f or "index.html"] = len(r.read())
        page = sum(v for k, v in weight.items() if k not in ("qr", "qr.js", "qrcode.js"))

        xy = rig.center(d, "[data-jog=PosX]")
        down, up = [], []
        for i in range(n):
            t0 = time.monotonic()
            rig.mouse(d, "mousePressed", xy)
            td = s.keys.wait_for("down", RIGHT, after=t0)
            time.sleep(0.02)
            t1 = time.monotonic()
            rig.mouse(d, "mouseReleased", xy)
            tu = s.keys.wait_for("up", RIGHT, after=t1)
            if td is None or tu is None:
                raise RuntimeError("press %d: no key event" % i)
            down.append(td - t0)
            up.append(tu - t1)

        rest = []
        for i in range(n):
            rest.append(d.execute_async_script("""
              const done = arguments[0], t = performance.now();
              fetch('/datasnap/rest/TdtmdlServerMethods/GetServerVersion', {cache: 'no-store'})
                .then(r => r.text()).then(() => done((performance.now() - t) / 1000));"""))

        cuts = []
        xy = rig.center(d, "[data-jog=PosY]")
        d.execute_cdp_cmd("Network.enable", {})
        for i in range(5):
            t0 = time.monotonic()
            rig.mouse(d, "mousePressed", xy)
            if s.keys.wait_for("down", UP, after=t0) is None:
                raise RuntimeError("no press before the cut")
            time.sleep(0.3)
            cut = time.monotonic()
            d.execute_cdp_cmd("Network.emulateNetworkConditions",
                              {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
            tu = s.keys.wait_for("up", UP, after=cut, timeout=5)
            cuts.append(tu - cut if tu else float("inf"))
            rig.mouse(d, "mouseReleased", xy)
            d.execute_cdp_cmd("Network.emulateNetworkConditions",
                              {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
            rig.wait_until(lambda: rig.text(d, "state") == "Connected", timeout=15)

        base = statistics.median(rest)
        print("page weight, compressed: pendant page %.1f KB, with the QR page %.1f KB (%s)" %
              (page / 1024.0, sum(weight.values()) / 1024.0, ", ".join("%s %d" % kv for kv in weight.items())))
        print("presses: %d" % n)
        print("button-down -> key press:   p50 %s  p99 %s  (%.2fx the REST call)" %
              (ms(pct(down, 50)), ms(pct(down, 99)), pct(down, 50) / base))
        print("button-up   -> key release: p50 %s  p99 %s  (%.2fx the REST call)" %
              (ms(pct(up, 50)), ms(pct(up, 99)), pct(up, 50) / base))
        print("baseline REST call from the page (GetServerVersion): p50 %s  p99 %s" % (ms(base), ms(pct(rest, 99))))
        print("network cut while holding -> key release: " + ", ".join(ms(c) for c in cuts) +
              "  (lease 500 ms)")
    finally:
        d.quit()
        s.stop()


if __name__ == "__main__":
    main()
