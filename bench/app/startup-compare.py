#!/usr/bin/env python3
"""Start-up as a whole process under Xvfb: launch -> main window first exposed,
against an empty Qt Widgets window on the same display. Five runs each after a
warm-up, medians, ratio, and the application's own marks (core/starttrace.h).

A third program shows the floor of this application's start-up sequence: the
main window made hidden, a splash with a line of text shown and painted, then
the main window shown, with none of the application's own work in between.

    bench/app/startup-compare.py [BUILD_DIR] [--runs N] [--no-bus]

Both programs run under a private D-Bus session bus, as in a desktop session:
without one, the first D-Bus use (Qt's menu bar asks the bus for a global menu)
makes libdbus try to launch a bus, which no desktop does. --no-bus measures
the bare display as well.
"""
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
args = [a for i, a in enumerate(sys.argv[1:], 1) if not a.startswith("--") and sys.argv[i - 1] != "--runs"]
build = os.path.abspath(args[0] if args else os.path.join(root, "build"))
runs = int(sys.argv[sys.argv.index("--runs") + 1]) if "--runs" in sys.argv else 5
app = os.path.join(build, "app", "VornexDoc")
empty = os.path.join(build, "bench", "app", "bench_emptywindow")
floor = os.path.join(build, "bench", "app", "bench_sequencefloor")
for exe in (app, empty, floor):
    if not os.access(exe, os.X_OK):
        sys.exit(f"{exe} is missing: build first (scripts/build)")


def free_display():
    for n in range(140, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    sys.exit("no free X display")


def launch(exe, env):
    """Seconds from launch to the first exposure, and the marks on the way."""
    # Launched on a quiet machine, as from a menu: a program started within
    # some 50 ms of another one's end starts up to 50 ms slower here, which
    # would weigh on whichever program follows the other.
    time.sleep(0.5)
    t0 = time.monotonic_ns()
    env = dict(env, VORNEXDOC_STARTUP_T0=str(t0))
    p = subprocess.Popen([exe], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True, start_new_session=True)
    marks, shown = [], None
    deadline = time.monotonic() + 60
    for line in p.stderr:
        if line.startswith("startup "):
            _, ms, what = line.rstrip("\n").split(" ", 2)
            marks.append((what, float(ms)))
            if what == "shown":
                shown = (time.monotonic_ns() - t0) / 1e6
                break
        if time.monotonic() > deadline:
            break
    p.send_signal(signal.SIGTERM)
    try:
        p.communicate(timeout=20)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
    if shown is None:
        sys.exit(f"{os.path.basename(exe)} never showed a window (exit {p.returncode})")
    return shown, marks


home = tempfile.mkdtemp(prefix="vxstart-")
env = dict(os.environ, HOME=home, XDG_DATA_HOME=home + "/data", XDG_CONFIG_HOME=home + "/config",
           XDG_RUNTIME_DIR=home + "/run", QT_QPA_PLATFORM="xcb")
os.makedirs(home + "/run", mode=0o700)
bus = None
if "--no-bus" not in sys.argv and shutil.which("dbus-daemon"):
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
else:
    env.pop("DBUS_SESSION_BUS_ADDRESS", None)
display = free_display()
xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
env["DISPLAY"] = f":{display}"
for _ in range(100):
    if os.path.exists(f"/tmp/.X11-unix/X{display}"):
        break
    time.sleep(0.05)
# No update site to ask: the notice check gets an immediate refusal.
cfg = app + ".cfg"
own_cfg = not os.path.exists(cfg)
if own_cfg:
    with open(cfg, "w") as f:
        f.write("[Web]\nsite=http://127.0.0.1:1\n")
try:
    launch(app, env)  # creates the database; not timed
    launch(empty, env)
    launch(floor, env)
    times = {"empty": [], "floor": [], "app": []}
    marks = {"empty": {}, "floor": {}, "app": {}}
    for _ in range(runs):
        for name, exe in (("empty", empty), ("floor", floor), ("app", app)):
            t, m = launch(exe, env)
            times[name].append(t)
            for what, ms in m:
                marks[name].setdefault(what, []).append(ms)
finally:
    if own_cfg:
        os.remove(cfg)
    xvfb.terminate()
    xvfb.wait()
    if bus:
        bus.terminate()
        bus.wait()
    subprocess.run(["rm", "-rf", home])

e, f, a = (statistics.median(times[k]) for k in ("empty", "floor", "app"))
print(f"empty Qt window      median {e:7.1f} ms   runs {' '.join(f'{x:.0f}' for x in times['empty'])}")
print(f"splash, then window  median {f:7.1f} ms   runs {' '.join(f'{x:.0f}' for x in times['floor'])}")
print(f"Vornex Doc           median {a:7.1f} ms   runs {' '.join(f'{x:.0f}' for x in times['app'])}")
print(f"ratio {a / e:.2f} (goal 1.3); the sequence's own floor {f / e:.2f}; Vornex Doc over that floor "
      f"{a / f:.2f}; {'with a session bus' if bus else 'no session bus'}")
for name, title in (("empty", "empty window"), ("floor", "splash, then window"), ("app", "Vornex Doc")):
    print(f"{title} marks, median ms since launch:")
    for what, v in marks[name].items():
        print(f"  {statistics.median(v):7.1f}  {what}")
