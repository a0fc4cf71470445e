"""Pieces shared by the pendant's browser tests and its latency benchmark: a server (the native
VantrelServerSim, or the Windows server under Wine) whose key events are read with their arrival
times, and a headless Chromium (Debian's chromium + chromium-driver, driven by selenium)."""
import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

PHONE = (390, 844)
TABLET = (820, 1180)


class KeyLog:
    """Key events (time.monotonic(), 'down'|'up', virtual key) collected by a reader thread."""

    def __init__(self):
        self.events = []
        self.lock = threading.Condition()

    def add(self, kind, vk):
        with self.lock:
            self.events.append((time.monotonic(), kind, vk))
            self.lock.notify_all()

    def wait_for(self, kind, vk, after=0.0, timeout=5.0):
        """Time of the first event (kind, vk) later than `after`, or None."""
        end = time.monotonic() + timeout
        with self.lock:
            while True:
                for t, k, v in self.events:
                    if t > after and k == kind and v == vk:
                        return t
                left = end - time.monotonic()
                if left <= 0:
                    return None
                self.lock.wait(left)

    def since(self, after):
        with self.lock:
            return [(k, v) for t, k, v in self.events if t > after]


class SimServer:
    """VantrelServerSim on loopback ports of its own; its printed key events go to a KeyLog."""

    def __init__(self, exe, answer="yes", paused=True, custom=(), approve=(), answer_after_ms=0, extra=()):
        self.root = tempfile.mkdtemp(prefix="pendant-sim-")
        self.http_port = 0  # named by the server's first line
        self.keys = KeyLog()
        self.lines = []
        args = [exe, "--root", self.root, "--port", "0", "--http-port", "0",
                "--answer-prompts", answer, "--answer-after", str(answer_after_ms), "--computer-name", "SHOPPC"]
        if paused:
            args.append("--paused")
        for c in custom:
            args += ["--custom-command", c]
        for a in approve:
            args += ["--approve", a]
        args += list(extra)
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        self.ready = threading.Event()
        threading.Thread(target=self._read, daemon=True).start()
        if not self.ready.wait(20):
            self.stop()
            raise RuntimeError("VantrelServerSim did not start: " + "".join(self.lines))

    def _read(self):
        for line in self.proc.stdout:
            self.lines.append(line)
            m = re.match(r"KEY (down|up) (\d+)", line)
            if m:
                self.keys.add(m.group(1), int(m.group(2)))
            elif line.startswith("LISTENING"):  # "LISTENING tcp N http M": the free ports it took
                self.http_port = int(line.split()[4])
                self.ready.set()

    def url(self, path="/pendant/"):
        return "http://127.0.0.1:%d%s" % (self.http_port, path)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        shutil.rmtree(self.root, ignore_errors=True)


def browser(size=PHONE, dark=False, args=()):
    opts = webdriver.ChromeOptions()
    for a in args:
        opts.add_argument(a)
    opts.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for a in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
              "--no-first-run", "--disable-extensions", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--metrics-recording-only",
              "--window-size=%d,%d" % size, "--hide-scrollbars"):
        opts.add_argument(a)
    opts.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    service = Service(executable_path=shutil.which("chromedriver") or "/usr/bin/chromedriver")
    driver = webdriver.Chrome(service=service, options=opts)
    driver.set_page_load_timeout(30)
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": size[0], "height": size[1], "deviceScaleFactor": 1, "mobile": size[0] < 600})
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                           {"features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
    return driver


def record_alerts(driver):
    """From the next page load on, navigator.vibrate's patterns go to window.vibrations and the
    tones started to window.tones (headless Chromium has neither a motor nor a speaker)."""
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        window.vibrations = []; window.tones = 0;
        navigator.vibrate = (p) => { window.vibrations.push(p); return true; };
        const start = OscillatorNode.prototype.start;
        OscillatorNode.prototype.start = function (...a) { window.tones++; return start.apply(this, a); };
    """})


def wait_until(what, timeout=10.0, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = what()
        if v:
            return v
        time.sleep(step)
    return what()


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def center(driver, css):
    """Viewport coordinates of an element's centre (scrolled into view first)."""
    el = driver.find_element(By.CSS_SELECTOR, css)
    driver.execute_script("arguments[0].scrollIntoView({block:'center'})", el)
    r = driver.execute_script("const r=arguments[0].getBoundingClientRect();return [r.x+r.width/2,r.y+r.height/2]", el)
    return r


def mouse(driver, kind, xy):
    """One mouse event through the DevTools protocol; returns when the page has received it."""
    driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
        "type": kind, "x": xy[0], "y": xy[1], "button": "left", "buttons": 1 if kind == "mousePressed" else 0,
        "clickCount": 1})


def network_log(driver):
    """The Network.* events of the performance log since the last call."""
    import json
    out = []
    for entry in driver.get_log("performance"):
        m = json.loads(entry["message"])["message"]
        if m["method"].startswith("Network."):
            out.append(m)
    return out


class WineServer:
    """The Windows server already running under Wine (started by the Wine test), with the
    stand-in's key log ("<ms> key down|up <VK hex>") read as it grows."""

    def __init__(self, url, key_log):
        self.base = url.rstrip("/").rsplit("/pendant", 1)[0]
        self.keys = KeyLog()
        self.lines = []
        self.path = key_log
        self.running = True
        threading.Thread(target=self._tail, daemon=True).start()

    def _tail(self):
        pos = 0
        while self.running:
            try:
                with open(self.path) as f:
                    f.seek(pos)
                    for line in f:
                        if not line.endswith("\n"):
                            break
                        pos += len(line.encode())
                        self.lines.append(line)
                        m = re.match(r"\d+ key (down|up) ([0-9A-Fa-f]+)", line)
                        if m:
                            self.keys.add(m.group(1), int(m.group(2), 16))
            except FileNotFoundError:
                pass
            time.sleep(0.005)

    def url(self, path="/pendant/"):
        return self.base + path

    def stop(self):
        self.running = False
