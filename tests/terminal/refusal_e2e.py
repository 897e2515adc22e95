#!/usr/bin/env python3
"""What twirl says where it cannot show the intro, run on a pty as a user
would start it: a terminal that cannot move its cursor (TERM=dumb, or a
terminfo entry without cursor addressing), --windowed with no display.
Each is one line on stderr and status 2, with nothing sent to the terminal;
a terminal that can draw is drawn on, so the check tells the two apart.

    refusal_e2e.py --twirl PATH [--tic PATH]
"""

import argparse
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pty_run import PtyRun  # noqa: E402
from twirl_e2e import Failure  # noqa: E402

WAIT_SECONDS = 10

# A terminal that can do nothing but print, as tic compiles it.
NO_CURSOR_ENTRY = "twirl-test-nocup|a printing terminal,\n\tam, cols#80, bel=^G, cr=\\r, cud1=\\n,\n"


def run_on_pty(twirl, arguments, env_changes, draws):
    """Runs twirl with a pty as stdin and stdout; returns its status, stderr
    and what reached the terminal. One that draws is ended by SIGTERM."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(env_changes)
    run = PtyRun([twirl] + arguments, env=env, stderr=subprocess.PIPE)
    deadline = time.monotonic() + WAIT_SECONDS
    try:
        while True:
            got = run.read_some(0.05)
            if run.process.poll() is not None and not got:
                break
            if draws and len(run.output) > 1000:
                run.process.send_signal(signal.SIGTERM)
                draws = False
            if time.monotonic() > deadline:
                raise Failure(f"{arguments} with {env_changes} did not end within {WAIT_SECONDS} s")
        err = run.process.stderr.read().decode(errors="replace")
        return run.process.wait(), err, bytes(run.output)
    finally:
        run.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--twirl", required=True)
    parser.add_argument("--tic", default="tic")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="twirl-refusal-") as directory:
        terminfo = os.path.join(directory, "terminfo")
        source = os.path.join(directory, "nocup.src")
        with open(source, "w") as f:
            f.write(NO_CURSOR_ENTRY)
        compiled = subprocess.run([args.tic, "-o", terminfo, source], capture_output=True).returncode == 0
        dumb = {"TERM": "dumb"}
        # (arguments, environment, what the one line must name)
        refusals = [
            (["--terminal"], dumb, "TERM=dumb"),
            (["--terminal", "--stats"], dumb, "cannot move its cursor"),
            ([], dumb, "display"),
            (["--windowed"], {"TERM": "xterm-256color"}, "--windowed"),
        ]
        if compiled:
            refusals.append((["--terminal"], {"TERM": "twirl-test-nocup", "TERMINFO": terminfo}, "twirl-test-nocup"))
        else:
            print("tic could not compile an entry: the terminfo case is left out")
        failures = []
        for arguments, env, named in refusals:
            what = f"{arguments} with {env}"
            try:
                status, err, output = run_on_pty(args.twirl, arguments, env, draws=False)
            except Failure as failure:
                failures.append(f"{what}: {failure}")
                continue
            lines = err.split("\n")
            if status != 2:
                failures.append(f"{what}: status {status}, not 2 ({err!r})")
            elif len(lines) != 2 or lines[1] or not lines[0].startswith("twirl: ") or named not in lines[0]:
                failures.append(f"{what}: not one line naming {named!r}: {err!r}")
            elif output:
                failures.append(f"{what}: {len(output)} bytes sent to the terminal: {output[:60]!r}")
            else:
                print(f"{what}: {lines[0]}")
        # The same twirl draws where the terminal can.
        status, err, output = run_on_pty(args.twirl, ["--terminal"], {"TERM": "xterm-256color"}, draws=True)
        if status != 0 or b"\x1b[" not in output:
            failures.append(f"xterm-256color: status {status}, {len(output)} bytes drawn, stderr {err!r}")
        else:
            print(f"xterm-256color: drew {len(output)} bytes, ended with status 0 on SIGTERM")
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
