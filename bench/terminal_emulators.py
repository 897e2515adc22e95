#!/usr/bin/env python3
"""twirl --terminal in real terminal emulators on a virtual X server: the mode
each one gets, the bytes a frame, the frames shown a second, and the CPU that
twirl, the terminal (and tmux, where it sits in between) and the X server
spend, at each size.

    terminal_emulators.py --twirl PATH [--seconds S] [--only NAME ...] [--sizes 80x24 200x60]
                          [--screenshots DIR] [--mode MODE]

Prints one table row per emulator and size. CPU is the share of one core
over the measured seconds (after a second of warm-up), from /proc. The run
is then ended with an Esc typed into the window (xdotool), and the time
until twirl has exited is given too. Needs Xvfb, xdotool and the emulators;
one that is not installed is left out.
"""

import argparse
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from twirl_e2e import Failure, Xvfb, wait_for  # noqa: E402

STATS = re.compile(r"twirl: (\d+) run, (\d+) shown, ([0-9.]+)/s, (\d+) late; ([^,]+), (\d+) skipped"
                   r"(?:, (\d+) B/frame)?")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    try:
        fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / TICKS


def running(pid):
    """Not ended: a process that has exited but is not reaped yet (the terminal reaps it when it gets round to it)
    counts as ended."""
    try:
        state = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state not in ("Z", "X")


def emulator_command(name, columns, rows, command, socket, folder):
    geometry = f"{columns}x{rows}"
    if name == "xterm":
        return ["xterm", "-geometry", geometry, "-e"] + command
    if name == "xterm -ti vt340":
        return ["xterm", "-ti", "vt340", "-geometry", geometry, "-e"] + command
    if name == "urxvt":
        return ["urxvt", "-geometry", geometry, "-e"] + command
    if name == "mlterm":
        return ["mlterm", "-g", geometry, "-e"] + command
    if name == "kitty":
        return ["kitty", "-o", "remember_window_size=no", "-o", f"initial_window_width={columns}c", "-o",
                f"initial_window_height={rows}c", "-e"] + command
    if name == "alacritty":
        return ["alacritty", "-o", f"window.dimensions.columns={columns}", "-o", f"window.dimensions.lines={rows}",
                "-e"] + command
    if name == "tmux in xterm":
        # No status line: the pane has the whole window, at tmux's defaults otherwise.
        config = os.path.join(folder, "tmux.conf")
        with open(config, "w") as f:
            f.write("set-option -g status off\n")
        return ["xterm", "-geometry", geometry, "-e", "tmux", "-L", socket, "-f", config, "new-session",
                "-s", "bench", " ".join(shlex.quote(a) for a in command)]
    raise ValueError(name)


EMULATORS = ["xterm", "xterm -ti vt340", "urxvt", "mlterm", "kitty", "alacritty", "tmux in xterm"]


def written(path, seconds):
    """The file's text once something is written in it; None after that many seconds."""
    def text():
        return os.path.exists(path) and os.path.getsize(path) > 0 and open(path).read().strip()
    try:
        return wait_for(path, text, timeout=seconds)
    except Failure:
        return None


def picture_modes(twirl):
    """The picture modes as twirl --help lists them, from the program's own table."""
    usage = subprocess.run([twirl, "--help"], capture_output=True, text=True, check=True).stdout
    return re.findall(r"^ {20}(\S+) ", usage, re.M)


def measure(twirl, name, columns, rows, seconds, display, xvfb_pid, folder, screenshot, mode):
    tag = re.sub(r"\W+", "-", name) + f"-{columns}x{rows}"
    pid_file = os.path.join(folder, tag + ".pid")
    size_file = os.path.join(folder, tag + ".size")
    stats_file = os.path.join(folder, tag + ".stats")
    socket = "twirl-bench-" + tag
    flag = f"--terminal={mode}" if mode else "--terminal"
    script = (f"echo $$ > {shlex.quote(pid_file)}; stty size > {shlex.quote(size_file)}; "
              f"exec {shlex.quote(twirl)} {flag} --stats 2> {shlex.quote(stats_file)}")
    command = ["sh", "-c", script]
    env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "TMUX", "STY", "WAYLAND_DISPLAY")}
    env["DISPLAY"] = display
    env["LIBGL_ALWAYS_SOFTWARE"] = "1"
    emulator = subprocess.Popen(emulator_command(name, columns, rows, command, socket, folder), env=env,
                                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
    row = {"emulator": name, "size": f"{columns}x{rows}"}
    try:
        pid = written(pid_file, 30)
        if pid is None:
            row["error"] = "twirl did not start"
            return row
        twirl_pid = int(pid)
        size = written(size_file, 5) or "?"
        row["cells"] = "x".join(reversed(size.split()))
        tmux_pid = None
        if name.startswith("tmux"):
            result = subprocess.run(["tmux", "-L", socket, "display-message", "-p", "#{pid}"], capture_output=True,
                                    text=True, env=env)
            tmux_pid = int(result.stdout.strip()) if result.stdout.strip().isdigit() else None
        time.sleep(1.0)
        pids = {"twirl": twirl_pid, "terminal": emulator.pid, "X": xvfb_pid, "tmux": tmux_pid}
        before = {k: cpu_seconds(p) if p else None for k, p in pids.items()}
        started = time.monotonic()
        time.sleep(seconds)
        after = {k: cpu_seconds(p) if p else None for k, p in pids.items()}
        took = time.monotonic() - started
        for k in pids:
            if before[k] is not None and after[k] is not None:
                row[k + " CPU"] = 100.0 * (after[k] - before[k]) / took
        if screenshot:
            subprocess.run(["import", "-display", display, "-window", "root", os.path.join(screenshot, tag + ".png")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Esc typed into the window, as a user would.
        windows = subprocess.run(["xdotool", "search", "--pid", str(emulator.pid)], capture_output=True, text=True,
                                 env=env).stdout.split()
        pressed = time.monotonic()
        if windows:
            subprocess.run(["xdotool", "windowfocus", "--sync", windows[-1], "key", "Escape"], env=env,
                           capture_output=True)
            pressed = time.monotonic()
        while running(twirl_pid) and time.monotonic() - pressed < 10:
            time.sleep(0.01)
        if not running(twirl_pid) and windows:
            row["esc_seconds"] = time.monotonic() - pressed
        else:
            os.kill(twirl_pid, signal.SIGTERM)
        line = written(stats_file, 10) or ""
        match = STATS.search(line)
        if not match:
            row["error"] = f"no stats line: {line[-200:]!r}"
            return row
        run, shown, rate, _, mode_text, skipped, mean = match.groups()
        row.update(mode=mode_text, rate=float(rate), shown=int(shown), run=int(run), skipped=int(skipped),
                   bytes=int(mean) if mean else None)
        return row
    finally:
        try:
            os.killpg(emulator.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            emulator.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(emulator.pid, signal.SIGKILL)
            emulator.wait()
        subprocess.run(["tmux", "-L", socket, "kill-server"], capture_output=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--twirl", required=True)
    parser.add_argument("--seconds", type=float, default=5.0)
    parser.add_argument("--only", nargs="*", default=None)
    parser.add_argument("--sizes", nargs="*", default=["80x24", "200x60"])
    parser.add_argument("--screenshots", default=None)
    parser.add_argument("--mode", default=None, help="one of the modes twirl --help lists (default: its choice)")
    args = parser.parse_args()
    modes = picture_modes(args.twirl)
    if args.mode is not None and args.mode not in modes:
        parser.error(f"--mode: {args.mode!r} is not one of {', '.join(modes)}")
    if not shutil.which("Xvfb"):
        print("Xvfb is not installed", file=sys.stderr)
        return 77
    twirl = os.path.abspath(args.twirl)
    # A server of its own, on a display that it finds free itself.
    xvfb = Xvfb("3000x1800")
    rows_out = []
    try:
        with tempfile.TemporaryDirectory(prefix="twirl-emulators-") as folder:
            for name in args.only or EMULATORS:
                if not shutil.which(name.split()[0]) or (name.startswith("tmux") and not shutil.which("tmux")):
                    continue
                for size in args.sizes:
                    columns, rows = (int(v) for v in size.split("x"))
                    row = measure(twirl, name, columns, rows, args.seconds, xvfb.display, xvfb.pid, folder,
                                  args.screenshots, args.mode)
                    rows_out.append(row)
                    print(row, flush=True)
    finally:
        xvfb.stop()
    print()
    print("| emulator | cells | mode chosen | bytes a frame | frames shown a second (skipped of run) | twirl CPU | "
          "terminal CPU | tmux CPU | X server CPU | Esc to exit |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in rows_out:
        if "error" in r:
            print(f"| {r['emulator']} | {r['size']} | {r['error']} | | | | | | | |")
            continue
        tmux = f"{r['tmux CPU']:.0f} %" if "tmux CPU" in r else ""
        frame_bytes = f"{r['bytes']:,}" if r["bytes"] is not None else "(not in the stats line)"
        print(f"| {r['emulator']} | {r.get('cells', r['size'])} | {r['mode']} | {frame_bytes} | {r['rate']:.1f} "
              f"({r['skipped']} of {r['run']}) | {r.get('twirl CPU', 0):.0f} % | {r.get('terminal CPU', 0):.0f} % | "
              f"{tmux} | {r.get('X CPU', 0):.0f} % | " +
              (f"{r['esc_seconds']:.2f} s |" if "esc_seconds" in r else "(ended by SIGTERM) |"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
