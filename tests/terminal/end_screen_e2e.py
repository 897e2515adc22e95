#!/usr/bin/env python3
"""What twirl --terminal leaves in a tmux pane when it ends, and where the
shell's prompt comes after it.

twirl runs from a shell in a detached pane of a given size; after the Esc
the shell prints PROMPT, as a shell prints its prompt. On DOS the prompt
starts at column 0 of the row after the cursor's (row 22), so the pane must
show the end screen's rows 0 to 22, the whole logo among them, right above
a line that starts with PROMPT. Exit status 0: passed, 1: failed, 77: tmux
is not installed (skipped).
"""

import argparse
import os
import shlex
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from twirl_e2e import SKIPPED, Failure, wait_for  # noqa: E402
from tmux_pane import VGA_RGB, Tmux, end_screen_rows, lit_picture  # noqa: E402

CURSOR_ROW = 22  # where the program parks the cursor
PROMPT = "PROMPT"


def run_to_prompt(tmux, twirl, directory, columns, rows, stats=False):
    """Starts twirl in a pane, lets the picture come, ends it with Esc and
    waits for the prompt; returns twirl's exit status."""
    status = os.path.join(directory, "status")
    # $0 is twirl, $1 the status file.
    script = ('echo "before twirl"; "$0" --terminal' + (' --stats' if stats else '') + '; s=$?; printf ' + PROMPT +
              '; echo "$s" > "$1.tmp"; mv "$1.tmp" "$1"; exec sleep 3600')
    command = ["env", "COLORTERM=truecolor", "sh", "-c", script, twirl, status]
    tmux.start(columns, rows, " ".join(shlex.quote(a) for a in command))
    wait_for("the picture", lambda: lit_picture(tmux.capture(escapes=True), "truecolor"))
    tmux.keys("Escape")

    def ended():
        try:
            return open(status).read().strip()
        except OSError:
            return None

    return int(wait_for("twirl to end and the prompt", ended))


def check_pane(tmux, exit_screen, columns, rows, stats=False):
    """The end screen's rows 0..22 right above the prompt, all of them in the
    pane, in their colours; the prompt at column 0. Returns the pane's text."""
    screen = end_screen_rows(exit_screen)
    if not any(text for text, _ in screen[:CURSOR_ROW + 1]):
        raise Failure("the end screen is blank; nothing to look for")
    plain = tmux.capture().split("\n")[:rows]
    coloured = tmux.capture(escapes=True).split("\n")[:rows]
    prompt_lines = [y for y, line in enumerate(plain) if PROMPT in line]
    if len(prompt_lines) != 1:
        raise Failure(f"{PROMPT} is on {len(prompt_lines)} lines of the pane, not one")
    y = prompt_lines[0]
    if not plain[y].startswith(PROMPT) or plain[y].rstrip(" ") != PROMPT:
        raise Failure(f"the prompt's line is {plain[y]!r}: {PROMPT} does not start at column 0 of a clean line")
    cursor = (int(tmux.show("#{cursor_x}")), int(tmux.show("#{cursor_y}")))
    if cursor != (len(PROMPT), y):
        raise Failure(f"cursor at {cursor}, not just after the prompt at {(len(PROMPT), y)}")
    if stats:
        # The --stats line, one line, between the end screen and the prompt.
        if y == 0 or not plain[y - 1].startswith("twirl: ") or " shown, " not in plain[y - 1]:
            raise Failure(f"the line above the prompt is {plain[y - 1] if y else None!r}, not the stats line")
        y -= 1
    # The stats line takes the place of the blank row above the cursor, so
    # that the whole logo stays in 24 rows.
    shown = CURSOR_ROW + (0 if stats else 1)
    if stats and screen[CURSOR_ROW][0]:
        raise Failure(f"end screen row {CURSOR_ROW} is not blank; nothing to leave out")
    top = y - shown
    if top < 0:
        raise Failure(f"the prompt is on line {y}: the end screen's top {-top} rows scrolled out of the pane")
    for row, (text, colours) in enumerate(screen[:shown]):
        line = plain[top + row]
        # A pane narrower than the screen shows each row cut at its edge.
        if line.rstrip(" ") != text[:columns].rstrip(" "):
            raise Failure(f"pane line {top + row} shows {line!r}, not end screen row {row} {text[:columns]!r}")
        if columns < 80:
            continue
        for colour in colours:
            rgb = ";".join(str(v) for v in VGA_RGB[colour])
            if f"38;2;{rgb}" not in coloured[top + row]:
                raise Failure(f"end screen row {row} lacks VGA colour {colour} ({rgb})")
    # The rows below the cursor's are blank, so none of them is missed.
    for row, (text, _) in enumerate(screen[CURSOR_ROW + 1:], start=CURSOR_ROW + 1):
        if text:
            raise Failure(f"end screen row {row} shows {text!r} but is below the cursor")
    if columns > 80 and any(line[80:].strip(" ") for line in plain[top:y]):
        raise Failure("the end screen's lines run past column 80")
    return plain


def scenario_size(columns, rows, stats=False):
    def scenario(tmux, args, directory):
        status = run_to_prompt(tmux, args.twirl, directory, columns, rows, stats)
        if status != 0:
            raise Failure(f"exit status {status}, not 0")
        if tmux.show("#{alternate_on}") != "0":
            raise Failure("the pane is still in the alternate screen")
        pane = check_pane(tmux, args.exit_screen, columns, rows, stats)
        if args.show:
            print("\n".join(f"{n:2} |{line.rstrip(' ')}" for n, line in enumerate(pane)))
    return scenario


SCENARIOS = {
    "80x24": scenario_size(80, 24),
    "100x30": scenario_size(100, 30),
    "60x24": scenario_size(60, 24),
    "80x24-stats": scenario_size(80, 24, stats=True),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--twirl", required=True)
    parser.add_argument("--exit-screen", required=True)
    parser.add_argument("--scenario", required=True, choices=sorted(SCENARIOS))
    parser.add_argument("--show", action="store_true", help="print the pane after the check")
    args = parser.parse_args()
    tmux_path = shutil.which("tmux")
    if tmux_path is None:
        print("tmux is not installed", file=sys.stderr)
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="twirl-end-screen-") as directory:
        tmux = Tmux(tmux_path, directory, f"twirl-end-screen-{os.getpid()}")
        try:
            SCENARIOS[args.scenario](tmux, args, directory)
        except Failure as failure:
            print(f"FAILED {args.scenario}: {failure}", file=sys.stderr)
            try:
                print("pane:\n" + tmux.capture(), file=sys.stderr)
            except Failure:
                pass
            return 1
        finally:
            tmux.close()
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
