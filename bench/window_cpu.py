#!/usr/bin/env python3
"""What the window costs at each screen size: twirl full screen on an Xvfb
of that size, and optionally DOSBox running TWIRL.EXE full screen beside it,
each measured over the same stretch of running.

    window_cpu.py --twirl PATH [--dosbox-exe TWIRL.EXE] [--seconds S] [WxH ...]

For each size it prints the rate twirl reports (--stats) and the CPU time,
as a share of one core, of twirl (or DOSBox) and of the X server over the
measured seconds. Needs Xvfb; DOSBox only for --dosbox-exe.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from twirl_e2e import Xvfb  # noqa: E402

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def measure(process, server, warm_up, seconds):
    time.sleep(warm_up)
    start = (cpu_seconds(process.pid), cpu_seconds(server.pid), time.monotonic())
    time.sleep(seconds)
    end = (cpu_seconds(process.pid), cpu_seconds(server.pid), time.monotonic())
    wall = end[2] - start[2]
    return (end[0] - start[0]) / wall, (end[1] - start[1]) / wall


def run_twirl(twirl, width, height, seconds):
    server = Xvfb("%dx%d" % (width, height))
    try:
        process = subprocess.Popen([twirl, "--stats"], env=server.env(), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        own, x = measure(process, server, 2.0, seconds)
        process.send_signal(signal.SIGTERM)
        _, err = process.communicate(timeout=20)
        stats = [line for line in err.splitlines() if line.startswith("twirl: ") and " shown, " in line]
        return own, x, stats[-1] if stats else err.strip()
    finally:
        server.stop()


def run_dosbox(exe, width, height, seconds):
    server = Xvfb("%dx%d" % (width, height))
    folder = tempfile.mkdtemp()
    try:
        drive = os.path.join(folder, "c")
        os.mkdir(drive)
        shutil.copy(exe, os.path.join(drive, "TWIRL.EXE"))
        conf = os.path.join(folder, "dosbox.conf")
        with open(conf, "w") as f:
            f.write("\n".join(["[sdl]", "fullscreen=true", "fullresolution=desktop", "output=overlay",
                               "[render]", "frameskip=0", "aspect=true", "scaler=none",
                               "[cpu]", "core=normal", "cycles=fixed 20000",
                               "[mixer]", "nosound=true", "[speaker]", "pcspeaker=false",
                               "[autoexec]", "mount c " + drive, "c:", "TWIRL.EXE", ""]))
        env = server.env({"SDL_AUDIODRIVER": "dummy"})
        process = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"], env=env, cwd=folder,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        own, x = measure(process, server, 3.0, seconds)
        process.kill()
        process.wait()
        return own, x
    finally:
        server.stop()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--twirl", required=True)
    parser.add_argument("--dosbox-exe")
    parser.add_argument("--seconds", type=float, default=8.0)
    parser.add_argument("sizes", nargs="*", default=["1024x768", "1920x1080", "2560x1440", "3840x2160"])
    args = parser.parse_args()
    for size in args.sizes:
        width, height = (int(n) for n in size.split("x"))
        own, x, stats = run_twirl(args.twirl, width, height, args.seconds)
        print("%-10s twirl  %5.1f %% of a core, X server %5.1f %%; %s" % (size, 100 * own, 100 * x, stats),
              flush=True)
        if args.dosbox_exe:
            own, x = run_dosbox(args.dosbox_exe, width, height, args.seconds)
            print("%-10s DOSBox %5.1f %% of a core, X server %5.1f %%" % (size, 100 * own, 100 * x), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
