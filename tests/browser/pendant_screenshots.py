"""Screenshots of the pendant for the README: phone (390 x 844) light and dark, tablet, the QR page,
against VantrelServerSim with a running job and two custom commands; a phone whose registration
waits for the operator, with its approval code; and a phone showing the job running, still and
ended.

  /usr/bin/python3 tests/browser/pendant_screenshots.py build/native/src/serversim/VantrelServerSim docs/images
"""
import os
import sys
import time

import pendant_rig as rig

DEVICE = "8C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D5E"


def shot(s, out, name, size, dark=False, path="/pendant/"):
    d = rig.browser(size=size, dark=dark)
    try:
        d.get(s.url(path))
        d.execute_script("localStorage.setItem('vantrel.deviceId', arguments[0])", DEVICE)
        d.get(s.url(path))
        if path == "/pendant/":
            rig.wait_until(lambda: d.execute_script(
                "const i=document.getElementById('picture');return !i.hidden&&i.naturalWidth>0"), timeout=20)
            rig.wait_until(lambda: d.execute_script("return document.querySelectorAll('#custom button').length"))
            rig.wait_until(lambda: rig.text(d, "state") == "Connected")
        time.sleep(0.5)
        d.save_screenshot(os.path.join(out, name))
    finally:
        d.quit()


def shot_registering(s, out, name):
    d = rig.browser(size=rig.PHONE)
    try:
        d.get(s.url())
        rig.wait_until(lambda: "Device not authorised" in rig.text(d, "state"))
        d.execute_script("document.getElementById('register').click()")
        rig.wait_until(lambda: rig.text(d, "approvalCode"))
        d.execute_script("document.getElementById('approvalCode').scrollIntoView({block: 'center'})")
        time.sleep(0.5)
        d.save_screenshot(os.path.join(out, name))
    finally:
        d.quit()


def shot_job_states(exe, out):
    s = rig.SimServer(exe, paused=True, approve=[DEVICE], extra=["--still-seconds", "3", "--job-seconds", "16"])
    d = rig.browser(size=rig.PHONE, args=["--host-resolver-rules=MAP shoppc 127.0.0.1"])
    try:
        url = "http://shoppc:%d/pendant/" % s.http_port
        d.get(url)
        d.execute_script("localStorage.setItem('vantrel.deviceId', arguments[0])", DEVICE)
        d.get(url)
        rig.wait_until(lambda: rig.text(d, "state") == "Connected")
        space = d.find_element(rig.By.CSS_SELECTOR, "[data-cmd=PressSpaceBar]")
        line = lambda: rig.text(d, "jobLine")
        for name, until in (("pendant-job-running.png", lambda: line() >= "Running 0:00:08"),
                            ("pendant-job-still.png", lambda: line().startswith("Still for")),
                            ("pendant-job-ended.png", lambda: line().startswith("Ended"))):
            if name != "pendant-job-running.png" or not line().startswith("Running"):
                space.click()  # start, then pause; the job's end comes by itself after resuming
            if name == "pendant-job-ended.png":
                rig.wait_until(lambda: line().startswith("Running"), timeout=10)
            rig.wait_until(until, timeout=60)
            d.execute_script("window.scrollTo(0, 0)")
            time.sleep(0.5)
            d.save_screenshot(os.path.join(out, name))
    finally:
        d.quit()
        s.stop()


def main():
    exe, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    s = rig.SimServer(exe, paused=False, approve=[DEVICE],
                      custom=["Zero to Z-plate=C2", "Home XY=C3", "Tool change=C1,=1"])
    try:
        shot(s, out, "pendant-phone-light.png", rig.PHONE)
        shot(s, out, "pendant-phone-dark.png", rig.PHONE, dark=True)
        shot(s, out, "pendant-tablet.png", rig.TABLET)
        shot(s, out, "pendant-qr.png", (820, 600), path="/pendant/qr")
    finally:
        s.stop()
    waiting = rig.SimServer(exe, paused=False, answer="no", answer_after_ms=60000)
    try:
        shot_registering(waiting, out, "pendant-registering.png")
    finally:
        waiting.stop()
    shot_job_states(exe, out)


if __name__ == "__main__":
    main()
