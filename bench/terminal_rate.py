#!/usr/bin/env python3
"""What the terminal host shows, and what it writes, in tmux: detached (tmux
takes the output as fast as it comes) and with a client attached (tmux
draws every change for it too), at each terminal size.

    terminal_rate.py --twirl PATH [--seconds S] [COLSxROWS ...]

Prints twirl's --stats line for each run: frames run and shown, the rate,
and the bytes a frame. Needs tmux and script(1).
"""

import argparse
import os
import shlex
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "support"))
from twirl_e2e import Failure, wait_for  # noqa: E402


def tmux(socket, *args, check=True):
    return subprocess.run(["tmux", "-S", socket, *args], check=check, capture_output=True, text=True)


def run(twirl, columns, rows, seconds, attached):
    with tempfile.TemporaryDirectory(prefix="twirl-rate-") as folder:
        socket = os.path.join(folder, "tmux")
        stats = os.path.join(folder, "stats")
        command = "COLORTERM=truecolor %s --terminal --stats 2>%s; sleep 30" % (shlex.quote(twirl), shlex.quote(stats))
        tmux(socket, "-f", "/dev/null", "new-session", "-d", "-x", str(columns), "-y", str(rows), "sh", "-c", command)
        tmux(socket, "set-option", "-g", "status", "off")
        client = None
        if attached:
            # A client in a pseudo-terminal of the same size, whose output
            # is read and thrown away, as a terminal on screen would.
            client = subprocess.Popen(["script", "-qfec",
                                       "stty cols %d rows %d; tmux -S %s attach" % (columns, rows, socket),
                                       "/dev/null"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
        time.sleep(seconds)
        tmux(socket, "send-keys", "Escape")

        def stats_line():
            if os.path.exists(stats):
                with open(stats) as f:
                    return f.read().strip()
            return ""

        try:
            line = wait_for("the stats line", stats_line, interval=0.2)
        except Failure:
            line = ""
        if client:
            client.kill()
            client.wait()
        tmux(socket, "kill-server", check=False)
        return line or "no stats line"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--twirl", required=True)
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("sizes", nargs="*", default=["80x24", "200x60"])
    args = parser.parse_args()
    for size in args.sizes:
        columns, rows = (int(n) for n in size.split("x"))
        for attached in (False, True):
            print("%-7s %-9s %s" % (size, "attached" if attached else "detached",
                                    run(args.twirl, columns, rows, args.seconds, attached)), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
