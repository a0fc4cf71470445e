"""Wake-ups and processor time of the server while nothing happens (not a test).

In one run, each figure the median of ROUNDS rounds, every round measured next to a baseline
started at the same moment:
  natively: VantrelServerSim with its simulated job paused (no client, no job) and running (no
    client), next to bench_sleeper, a program that only sleeps;
  under Wine (needs root, for a private network namespace where ports 330 and 8888 are free):
    VantrelProServer.exe with no control software (no client, no job), then with the stand-in
    running a job, next to bench_sleeper.exe under Wine and, with the job, the stand-in itself.
Wake-ups: voluntary and involuntary context switches of all the process's threads, read from
/proc/PID/task every 50 ms (a thread seen for the first time counts from zero; "threads started"
counts them). Processor time: the whole process's user and system time (/proc/PID/stat), as a
share of one core. wineserver's share is printed too (every Wine program's system calls go through
it). Goals: idle server <= 5 wake-ups/s; with a job, the server <= 0.5 % of a core under Wine.

  python3 bench/server/idle_wakeups.py [--native DIR] [--windows DIR] [--rounds 3]
         [--native-seconds 20] [--wine-seconds 60] [--no-wine]
"""
import argparse
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
TICK = os.sysconf("SC_CLK_TCK")
SAMPLE_S = 0.05


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def switches(pid):
    """{tid: voluntary + involuntary context switches} of every live thread of the process."""
    out = {}
    try:
        tids = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return out
    for tid in tids:
        text = read("/proc/%d/task/%s/status" % (pid, tid))
        if not text:
            continue
        n = 0
        for line in text.splitlines():
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                n += int(line.split()[1])
        out[tid] = n
    return out


def cpu_s(pid):
    text = read("/proc/%d/stat" % pid)
    if not text:
        return 0.0
    fields = text[text.rindex(")") + 2:].split()
    return (int(fields[11]) + int(fields[12])) / TICK


class TWatch:
    """Wake-ups, threads started and processor time of one process over a window."""

    def __init__(self, name, pid):
        self.name, self.pid = name, pid
        self.first = switches(pid)
        self.last = dict(self.first)
        self.started = 0
        self.cpu0 = cpu_s(pid)

    def sample(self):
        for tid, n in switches(self.pid).items():
            if tid not in self.last and tid not in self.first:
                self.started += 1
                self.first[tid] = 0
            self.last[tid] = n

    def result(self, seconds):
        wakes = sum(self.last[t] - self.first[t] for t in self.last)
        return {"wakes": wakes / seconds, "started": self.started,
                "cpu": (cpu_s(self.pid) - self.cpu0) / seconds * 100}


def measure(watched, seconds):
    watches = [TWatch(name, pid) for name, pid in watched]
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        time.sleep(SAMPLE_S)
        for w in watches:
            w.sample()
    elapsed = time.monotonic() - start
    return {w.name: w.result(elapsed) for w in watches}


def medians(rounds):
    out = {}
    for name in rounds[0]:
        out[name] = {k: statistics.median(r[name][k] for r in rounds) for k in rounds[0][name]}
    return out


def table(title, figures, baseline, anchor=None):
    print(title)
    print("  %-38s %12s %9s %12s" % ("", "wake-ups/s", "threads+", "CPU % core"))
    for name, f in figures.items():
        extra = ""
        if name != baseline:
            extra = "  wake-ups %+.1f/s vs %s" % (f["wakes"] - figures[baseline]["wakes"], baseline)
            if anchor and name != anchor and figures[anchor]["cpu"] > 0:
                extra += ", CPU %.2fx %s" % (f["cpu"] / figures[anchor]["cpu"], anchor)
        print("  %-38s %12.1f %9d %12.3f%s" % (name, f["wakes"], f["started"], f["cpu"], extra))


def native_part(native, rounds, seconds):
    sim = os.path.join(native, "src", "serversim", "VantrelServerSim")
    sleeper = os.path.join(native, "bench", "server", "bench_sleeper")
    results = {"idle": [], "job": []}
    for _ in range(rounds):
        for state in ("idle", "job"):
            root = tempfile.mkdtemp(prefix="idle-bench-")
            args = [sim, "--port", "0", "--http-port", "0", "--root", root, "--quiet", "--answer-prompts", "no"]
            if state == "idle":
                args.append("--paused")
            server = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            base = subprocess.Popen([sleeper])
            try:
                if not server.stdout.readline().startswith("LISTENING"):
                    sys.exit("VantrelServerSim did not start")
                time.sleep(3)  # start-up done, first pictures taken
                results[state].append(measure([("bench_sleeper (baseline)", base.pid),
                                               ("VantrelServerSim", server.pid)], seconds))
            finally:
                server.terminate()
                base.kill()
                server.wait()
                base.wait()
                shutil.rmtree(root, ignore_errors=True)
    table("natively, no client, simulated job paused (%d s, median of %d)" % (seconds, rounds),
          medians(results["idle"]), "bench_sleeper (baseline)")
    table("natively, no client, simulated job running (%d s, median of %d)" % (seconds, rounds),
          medians(results["job"]), "bench_sleeper (baseline)")


def find_pid(marker):
    """The Linux process that runs a Windows program: the one whose command line names it."""
    for p in os.listdir("/proc"):
        if p.isdigit():
            cmd = read("/proc/%s/cmdline" % p)
            if cmd and marker in cmd and "python" not in cmd:
                return int(p)
    return None


def wineserver_pid(prefix):
    for p in os.listdir("/proc"):
        if not p.isdigit():
            continue
        cmd = read("/proc/%s/cmdline" % p) or ""
        if "wineserver" not in cmd:
            continue
        try:
            with open("/proc/%s/environ" % p, "rb") as f:
                if ("WINEPREFIX=" + prefix).encode() in f.read().split(b"\0"):
                    return int(p)
        except OSError:
            continue
    return None


def ports_open(ports):
    for port in ports:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
        except OSError:
            return False
    return True


def wine_part(windows, rounds, seconds):
    state = os.path.join(ROOT, "build", "bench-idle-session")
    subprocess.run([os.path.join(ROOT, "scripts", "wine-session.sh"), "up", state], check=True,
                   stdout=subprocess.DEVNULL)
    env = dict(os.environ)
    for line in open(os.path.join(state, "env")):
        line = line.strip()
        if line.startswith("export "):
            line = line[len("export "):]
        if "=" in line:
            k, v = line.split("=", 1)
            env[k] = v.strip("'\"")
    prefix = env["WINEPREFIX"]
    work = tempfile.mkdtemp(prefix="idle-bench-wine-")
    for sub, exe in (("server", "src/server/VantrelProServer.exe"), ("standin", "src/standin/VantrelStandIn.exe"),
                     ("sleeper", "bench/server/bench_sleeper.exe")):
        os.makedirs(os.path.join(work, sub))
        shutil.copy(os.path.join(windows, exe), os.path.join(work, sub))
    driver = os.path.join(windows, "tests", "wine", "driver", "VantrelWineDriver.exe")
    ini = os.path.join(prefix, "drive_c", "ProgramData", "Quorvik", "VantrelQXServer")

    def wine(*args):
        return subprocess.Popen(["wine"] + list(args), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    results = {"idle": [], "job": []}
    try:
        server_pid = wineserver_pid(prefix)
        for _ in range(rounds):
            shutil.rmtree(ini, ignore_errors=True)
            procs = [wine(os.path.join(work, "server", "VantrelProServer.exe")),
                     wine(os.path.join(work, "sleeper", "bench_sleeper.exe"))]
            try:
                for _ in range(300):
                    if ports_open((330, 8888)):
                        break
                    time.sleep(0.1)
                else:
                    sys.exit("VantrelProServer.exe did not start")
                time.sleep(5)  # start-up done
                server = find_pid(os.path.join(work, "server"))
                sleeper = find_pid(os.path.join(work, "sleeper"))
                results["idle"].append(measure([("bench_sleeper.exe (baseline)", sleeper),
                                                ("VantrelProServer.exe", server),
                                                ("wineserver (all of them)", server_pid)], seconds))
                procs.append(wine(os.path.join(work, "standin", "VantrelStandIn.exe")))
                subprocess.run(["wine", driver, "wait", "ThunderRT6FormDC", "Vantrel Control Software", "15000"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                subprocess.run(["wine", driver, "post", "ThunderRT6FormDC", "Vantrel Control Software", "256", "13",
                                "0"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(3)  # the job runs, pictures are taken
                standin = find_pid(os.path.join(work, "standin"))
                results["job"].append(measure([("bench_sleeper.exe (baseline)", sleeper),
                                               ("VantrelStandIn.exe (job running)", standin),
                                               ("VantrelProServer.exe", server),
                                               ("wineserver (all of them)", server_pid)], seconds))
            finally:
                for name in ("server", "standin", "sleeper"):
                    pid = find_pid(os.path.join(work, name))
                    if pid:
                        os.kill(pid, 9)
                for p in procs:
                    p.kill()
                    p.wait()
    finally:
        subprocess.run([os.path.join(ROOT, "scripts", "wine-session.sh"), "down", state], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    table("under Wine, no client, no control software (%d s, median of %d)" % (seconds, rounds),
          medians(results["idle"]), "bench_sleeper.exe (baseline)")
    table("under Wine, no client, stand-in running a job (%d s, median of %d)" % (seconds, rounds),
          medians(results["job"]), "bench_sleeper.exe (baseline)", anchor="VantrelStandIn.exe (job running)")


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--native", default=os.path.join(ROOT, "build", "native"))
    a.add_argument("--windows", default=os.path.join(ROOT, "build", "windows"))
    a.add_argument("--rounds", type=int, default=3)
    a.add_argument("--native-seconds", type=int, default=20)
    a.add_argument("--wine-seconds", type=int, default=60)
    a.add_argument("--no-wine", action="store_true")
    a.add_argument("--inner", action="store_true", help=argparse.SUPPRESS)
    o = a.parse_args()
    if not o.no_wine and not o.inner:
        # Ports 330 and 8888 of a network namespace of our own.
        os.execvp("unshare", ["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$0" "$@"', sys.executable,
                              os.path.realpath(__file__)] + sys.argv[1:] + ["--inner"])
    print("load: " + read("/proc/loadavg").strip())
    native_part(os.path.realpath(o.native), o.rounds, o.native_seconds)
    print("load: " + read("/proc/loadavg").strip())
    if not o.no_wine:
        wine_part(os.path.realpath(o.windows), o.rounds, o.wine_seconds)
        print("load: " + read("/proc/loadavg").strip())


if __name__ == "__main__":
    main()
