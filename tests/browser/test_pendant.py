"""The pendant page in a real headless Chromium against a running server: registration answered
by the operator, hold-to-jog with the key log's press and release, the release when the page's
network goes, a refused device, the picture's checksum rule, a custom command; the job's states
(running, still, ended) with their alerts.

  /usr/bin/python3 test_pendant.py --sim build/native/src/serversim/VantrelServerSim
"""
import argparse
import os
import re
import sys
import time
import unittest
from urllib.parse import unquote

from selenium.webdriver.common.by import By

import pendant_rig as rig

SIM = URL = KEY_LOG = None
RIGHT, UP, ENTER = 0x27, 0x26, 0x0D


def jog_requests(events):
    """(url, encoded bytes) of the finished GetJobProgress requests among network events."""
    urls, out = {}, []
    for m in events:
        p = m["params"]
        if m["method"] == "Network.requestWillBeSent" and "/GetJobProgress/" in p["request"]["url"]:
            urls[p["requestId"]] = p["request"]["url"]
        elif m["method"] == "Network.loadingFinished" and p["requestId"] in urls:
            out.append((urls[p["requestId"]], p["encodedDataLength"]))
    return out


class Scenario:
    """The steps, for either server."""

    def __init__(self, tc, server, driver):
        self.tc, self.s, self.d = tc, server, driver

    def register(self, expect, code=None):
        """code: the approval code the page must show while the operator has not answered yet."""
        tc, d = self.tc, self.d
        d.find_element(By.ID, "register").click()
        if code:
            tc.assertTrue(rig.wait_until(lambda: d.find_element(By.ID, "approvalCode").is_displayed()
                                         and rig.text(d, "approvalCode") == code), rig.text(d, "approvalCode"))
        tc.assertTrue(rig.wait_until(lambda: rig.text(d, "registration") == expect, timeout=90),
                      rig.text(d, "registration"))

    def hold_x_for_one_second(self):
        tc, s, d = self.tc, self.s, self.d
        xy = rig.center(d, "[data-jog=PosX]")
        t0 = time.monotonic()
        rig.mouse(d, "mousePressed", xy)
        down = s.keys.wait_for("down", RIGHT, after=t0)
        tc.assertIsNotNone(down, "no key press")
        time.sleep(max(0.0, 1.0 - (time.monotonic() - t0)))
        t1 = time.monotonic()
        rig.mouse(d, "mouseReleased", xy)
        up = s.keys.wait_for("up", RIGHT, after=t1)
        tc.assertIsNotNone(up, "no key release")
        tc.assertLess(down - t0, 0.5)
        tc.assertAlmostEqual(up - down, 1.0, delta=0.3)

    def keyboard_jogs_as_the_button(self):
        """The key a jog button names (data-key, from the jog-axis list) jogs as the button does."""
        tc, s, d = self.tc, self.s, self.d
        key = d.find_element(By.CSS_SELECTOR, "[data-jog=PosX]").get_attribute("data-key")
        t0 = time.monotonic()
        d.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "rawKeyDown", "key": key, "code": key})
        tc.assertIsNotNone(s.keys.wait_for("down", RIGHT, after=t0), "no key press for " + key)
        t1 = time.monotonic()
        d.execute_cdp_cmd("Input.dispatchKeyEvent", {"type": "keyUp", "key": key, "code": key})
        tc.assertIsNotNone(s.keys.wait_for("up", RIGHT, after=t1), "no key release for " + key)

    def picture_checksum_rule(self):
        tc, s, d = self.tc, self.s, self.d
        tc.assertTrue(rig.wait_until(lambda: d.execute_script(
            "const i=document.getElementById('picture');return !i.hidden&&i.naturalWidth>0"), timeout=20))
        rig.network_log(d)
        time.sleep(3.2)
        still = jog_requests(rig.network_log(d))
        tc.assertGreaterEqual(len(still), 2)
        tc.assertEqual([n for u, n in still if n > 1000], [], "an unchanged picture was fetched again")
        t = time.monotonic()
        d.find_element(By.CSS_SELECTOR, "[data-cmd=PressEnter]").click()  # the job runs: a new picture each second
        tc.assertIsNotNone(s.keys.wait_for("down", ENTER, after=t, timeout=10),
                           "Enter never reached the control software; the pendant says: " + rig.text(d, "state"))
        events, end = [], time.monotonic() + 15
        while time.monotonic() < end:
            time.sleep(0.5)
            events += rig.network_log(d)
            moving = jog_requests(events)
            if sum(1 for u, n in moving[:-1] if n > 1000) >= 3:
                break
        d.find_element(By.CSS_SELECTOR, "[data-cmd=PressSpaceBar]").click()
        crcs = [unquote(u.rstrip("/").rsplit("/", 1)[-1]) for u, n in moving]
        changes = sum(1 for a, b in zip(crcs, crcs[1:]) if a != b)
        fetched = sum(1 for u, n in moving[:-1] if n > 1000)  # the last one's successor is not in the log
        tc.assertGreaterEqual(fetched, 3, "while the job ran (checksum asked for, bytes): %r; the control "
                              "software's log ends %r" % (list(zip(crcs, (n for u, n in moving))), s.lines[-8:]))
        tc.assertEqual(fetched, changes)

    def custom_commands(self):
        tc, s, d = self.tc, self.s, self.d
        tc.assertTrue(rig.wait_until(lambda: not d.find_elements(By.CSS_SELECTOR, "button.busy")))
        time.sleep(0.3)  # the keys of the command before have been logged
        t2 = time.monotonic()
        custom = rig.wait_until(lambda: d.find_elements(By.CSS_SELECTOR, "#custom button"))
        tc.assertEqual([b.text for b in custom], ["Zero Z twice", "Go to"])
        custom[0].click()
        tc.assertIsNotNone(s.keys.wait_for("up", ord("Z"), after=t2, timeout=10))
        time.sleep(0.6)  # the call ends 500 ms after its last key
        custom[1].click()
        alert = rig.wait_until(lambda: alert_of(d))
        tc.assertEqual(alert.text, "Go to")
        alert.accept()  # the default input, 5
        tc.assertIsNotNone(s.keys.wait_for("up", ord("5"), after=t2, timeout=10))
        typed = [v for k, v in s.keys.since(t2) if k == "down"]
        tc.assertEqual(typed, [ord("Z"), ord("Z"), ord("G"), ord("5")])
        # the call ends after its last wait; a jog during it would be refused
        tc.assertTrue(rig.wait_until(lambda: not d.find_elements(By.CSS_SELECTOR, "#custom button.busy")))

    def cut_network_while_holding_y(self):
        tc, s, d = self.tc, self.s, self.d
        xy = rig.center(d, "[data-jog=PosY]")
        t3 = time.monotonic()
        rig.mouse(d, "mousePressed", xy)
        tc.assertIsNotNone(s.keys.wait_for("down", UP, after=t3))
        time.sleep(0.3)
        d.execute_cdp_cmd("Network.enable", {})
        cut = time.monotonic()
        d.execute_cdp_cmd("Network.emulateNetworkConditions",
                          {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        up = s.keys.wait_for("up", UP, after=cut, timeout=3)
        tc.assertIsNotNone(up, "the key stayed down after the network was cut")
        tc.assertLess(up - cut, 1.0)
        rig.mouse(d, "mouseReleased", xy)
        d.execute_cdp_cmd("Network.emulateNetworkConditions",
                          {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        tc.assertTrue(rig.wait_until(lambda: rig.text(d, "state") == "Connected", timeout=15))
        return up - cut

    def refused_device_cannot_jog(self):
        tc, s, d = self.tc, self.s, self.d
        xy = rig.center(d, "[data-jog=PosX]")
        t0 = time.monotonic()
        rig.mouse(d, "mousePressed", xy)
        tc.assertTrue(rig.wait_until(lambda: "Device not authorised" in rig.text(d, "state")))
        time.sleep(0.5)
        rig.mouse(d, "mouseReleased", xy)
        time.sleep(0.2)
        tc.assertEqual(s.keys.since(t0), [])

    def change_device_id(self, new_id):
        d = self.d
        d.find_element(By.ID, "changeId").click()
        box = d.find_element(By.ID, "idInput")
        box.clear()
        box.send_keys(new_id)
        d.find_element(By.CSS_SELECTOR, "#idForm button[type=submit]").click()
        self.tc.assertEqual(rig.text(d, "deviceId"), new_id)


def alert_of(d):
    try:
        a = d.switch_to.alert
        a.text  # raises when there is none
        return a
    except Exception:
        return None


class PendantOnTheNativeServer(unittest.TestCase):
    def setUp(self):
        self.servers, self.browsers = [], []

    def tearDown(self):
        for b in self.browsers:
            b.quit()
        for s in self.servers:
            s.stop()

    def start(self, **kw):
        s = rig.SimServer(SIM, **kw)
        self.servers.append(s)
        d = rig.browser()
        self.browsers.append(d)
        d.get(s.url())
        return Scenario(self, s, d)

    def test_register_jog_picture_and_custom_command(self):
        sc = self.start(answer="yes", custom=CUSTOM, answer_after_ms=2000)
        s, d = sc.s, sc.d
        device = rig.text(d, "deviceId")
        self.assertRegex(device, r"^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$")
        self.assertTrue(rig.wait_until(lambda: "Device not authorised" in rig.text(d, "state")))
        self.assertIn("SHOPPC", rig.wait_until(lambda: rig.text(d, "server")))
        # The operator's box, answered Yes by the simulated server after 2 s; meanwhile the page
        # shows the code that the box shows.
        code = d.execute_script("return deviceCode(arguments[0])", device)
        sc.register("Approved", code=code)
        self.assertTrue(any(device in line and "Code shown on the device: " + code in line and "-> Yes" in line
                            for line in s.lines), s.lines)
        self.assertFalse(d.find_element(By.ID, "approvalCode").is_displayed())
        self.assertTrue(rig.wait_until(lambda: rig.text(d, "state") == "Connected"))
        sc.hold_x_for_one_second()
        sc.keyboard_jogs_as_the_button()
        sc.picture_checksum_rule()
        sc.custom_commands()
        sc.cut_network_while_holding_y()

    def test_approval_codes_are_the_servers(self):
        table = os.path.join(os.path.dirname(__file__), "..", "unit", "base", "DeviceCodes.tsv")
        with open(table, encoding="utf-8") as f:
            rows = [line.rstrip("\n").rsplit("\t", 1) for line in f if line.strip() and not line.startswith("#")]
        self.assertGreaterEqual(len(rows), 8)
        d = self.start(answer="no").d
        self.assertEqual([d.execute_script("return deviceCode(arguments[0])", i) for i, c in rows],
                         [c for i, c in rows])

    def test_job_states_and_alerts(self):
        device = "JOB-WATCHER-1"
        s = rig.SimServer(SIM, paused=True, approve=[device], extra=["--still-seconds", "2", "--job-seconds", "9"])
        self.servers.append(s)
        # by the server's name, as a phone on the shop's network opens it: plain http, not a secure page
        d = rig.browser(args=["--host-resolver-rules=MAP shoppc 127.0.0.1"])
        self.browsers.append(d)
        rig.record_alerts(d)
        url = "http://shoppc:%d/pendant/" % s.http_port
        d.get(url)
        d.execute_script("localStorage.setItem('vantrel.deviceId', arguments[0])", device)
        d.get(url)
        self.assertFalse(d.execute_script("return window.isSecureContext"))
        line = lambda: rig.text(d, "jobLine")
        banner = lambda: d.find_element(By.ID, "jobBanner")
        self.assertTrue(rig.wait_until(lambda: rig.text(d, "state") == "Connected"))
        self.assertEqual(line(), "No job")
        space = d.find_element(By.CSS_SELECTOR, "[data-cmd=PressSpaceBar]")
        space.click()  # the job starts; the click is the page's first touch
        self.assertTrue(rig.wait_until(lambda: re.fullmatch(r"Running 0:00:0[2-9]", line()), timeout=8), line())
        self.assertFalse(banner().is_displayed())
        space.click()  # paused: still after 2 s
        self.assertTrue(rig.wait_until(lambda: line().startswith("Still for "), timeout=8), line())
        self.assertTrue(banner().is_displayed())
        self.assertIn("Job not moving", banner().text)
        self.assertIn("https", rig.text(d, "jobNote"))  # a plain http page: why there is no notification
        space.click()  # moving again, then the job ends and its window closes
        self.assertTrue(rig.wait_until(lambda: line().startswith("Running "), timeout=8), line())
        self.assertFalse(banner().is_displayed())
        self.assertTrue(rig.wait_until(lambda: re.fullmatch(r"Ended \d\d:\d\d after \d+ s", line()), timeout=20),
                        line())
        self.assertIn("Job ended", banner().text)
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#jobList li")), 1)
        self.assertEqual(d.execute_script("return window.vibrations.length"), 2)
        self.assertEqual(d.execute_script("return window.tones"), 2)
        d.get(url)  # the state found when the page opens alerts nothing
        self.assertTrue(rig.wait_until(lambda: line().startswith("Ended ")), line())
        self.assertFalse(banner().is_displayed())
        self.assertEqual(d.execute_script("return window.vibrations.length"), 0)
        self.assertEqual(len(d.find_elements(By.CSS_SELECTOR, "#jobList li")), 1)

    def test_refused_device_cannot_jog(self):
        sc = self.start(answer="no")
        sc.register("Not approved")
        sc.refused_device_cannot_jog()
        self.assertFalse(any(re.search(r"LOG .*PosX", line) for line in sc.s.lines))


class PendantOnTheWindowsServer(unittest.TestCase):
    """Run by the Wine test, which answers the first approval box Yes and the second No."""

    def test_everything_in_order(self):
        s = rig.WineServer(URL, KEY_LOG)
        d = rig.browser()
        try:
            d.get(s.url())
            sc = Scenario(self, s, d)
            self.assertTrue(rig.wait_until(lambda: "Device not authorised" in rig.text(d, "state")))
            sc.register("Approved")
            self.assertTrue(rig.wait_until(lambda: rig.text(d, "state") == "Connected"))
            time.sleep(2)  # the operator's box has closed and the Wine test has put the stand-in in front
            sc.hold_x_for_one_second()
            sc.picture_checksum_rule()
            sc.custom_commands()
            sc.cut_network_while_holding_y()
            sc.change_device_id("REFUSED-DEVICE-1")
            sc.register("Not approved")
            sc.refused_device_cannot_jog()
        finally:
            d.quit()
            s.stop()


CUSTOM = ["Zero Z twice=ZZ", "Go to=G=5"]

if __name__ == "__main__":
    ap = argparse.ArgumentParser()
    ap.add_argument("--sim", help="VantrelServerSim to start (native tests)")
    ap.add_argument("--url", help="the pendant of a running Windows server (Wine test)")
    ap.add_argument("--key-log", help="the stand-in's key log (Wine test)")
    args, rest = ap.parse_known_args()
    SIM, URL, KEY_LOG = args.sim, args.url, args.key_log
    suite = "PendantOnTheNativeServer" if SIM else "PendantOnTheWindowsServer"
    unittest.main(argv=[sys.argv[0], suite] + rest, verbosity=2)
