#!/usr/bin/env python3
"""End-to-end runs of twirl as a user would start it, each on an X server of
its own (Xvfb): the picture as the window shows it, keys typed with xdotool,
the ways a run ends, and the end screen that the program leaves in the
terminal that started it.

    xvfb_end_to_end.py SCENARIO --twirl T --probe P --frames DIR --assets DIR --work DIR

Exit status 0 passed, 1 failed, 77 skipped (no Xvfb or xdotool, or for alt_enter
no xwininfo).
"""

import argparse
import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import termios
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from twirl_e2e import SKIPPED, Failure, Xvfb, check, wait_for  # noqa: E402

VGA_RGB = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
# What a VGA shows for the control codes 00h-1Fh, and for 7Fh.
LOW_GLYPHS = (" \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C"
              "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC")
END_CURSOR = (22, 79)


def log(message):
    print(message, flush=True)


# --- the expected end screen ---------------------------------------------

def glyph(code):
    if code < 0x20:
        return LOW_GLYPHS[code]
    if code == 0x7F:
        return "\u2302"
    if code == 0xFF:
        return "\u00A0"
    return bytes([code]).decode("cp437")


def expected_screen(assets):
    with open(os.path.join(assets, "exit_screen.bin"), "rb") as f:
        data = f.read()
    check(len(data) == 4000, "exit_screen.bin is not 4,000 bytes")
    return [[(glyph(data[(r * 80 + c) * 2]), data[(r * 80 + c) * 2 + 1]) for c in range(80)] for r in range(25)]


def ansi_index(vga):
    # VGA colour bits are blue, green, red from bit 0; SGR's red, green, blue.
    return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2)


def expected_colours(attribute, mode):
    fg, bg, blink = attribute & 0x0F, (attribute >> 4) & 0x07, bool(attribute & 0x80)
    if mode == "truecolor":
        return (("rgb",) + VGA_RGB[fg], ("rgb",) + VGA_RGB[bg], blink)
    return (("sgr", (90 if fg & 8 else 30) + ansi_index(fg & 7)), ("sgr", 40 + ansi_index(bg)), blink)


def parse_terminal_output(text):
    """Cells with the colours the SGR sequences gave them, row by row, and
    the cursor movements after the last row."""
    rows, row, moves = [], [], []
    fg = bg = None
    blink = False
    i = 0
    while i < len(text):
        ch = text[i]
        if ch == "\x1b":
            m = re.compile(r"\x1b\[([0-9;]*)([A-Za-z])").match(text, i)
            check(m is not None, "a malformed escape sequence at %d: %r" % (i, text[i:i + 12]))
            params, final = m.group(1), m.group(2)
            if final == "m":
                values = [int(v) for v in params.split(";")] if params else [0]
                j = 0
                while j < len(values):
                    v = values[j]
                    if v == 0:
                        fg = bg = None
                        blink = False
                    elif v == 5:
                        blink = True
                    elif v in (38, 48) and j + 4 < len(values) and values[j + 1] == 2:
                        colour = ("rgb",) + tuple(values[j + 2:j + 5])
                        if v == 38:
                            fg = colour
                        else:
                            bg = colour
                        j += 4
                    elif 30 <= v <= 37 or 90 <= v <= 97:
                        fg = ("sgr", v)
                    elif 40 <= v <= 47:
                        bg = ("sgr", v)
                    else:
                        raise Failure("an unexpected SGR parameter %d" % v)
                    j += 1
            else:
                check(not row, "a cursor movement inside a row")
                moves.append((final, int(params or "1")))
            i = m.end()
        elif ch == "\r":
            i += 1
        elif ch == "\n":
            rows.append(row)
            row = []
            i += 1
        else:
            check(not moves, "text after the cursor movement")
            row.append((ch, (fg, bg, blink)))
            i += 1
    check(not row, "a last row without its line end")
    return rows, moves


def check_end_screen(output, mode, assets):
    expected = expected_screen(assets)
    text = output.decode("utf-8")
    if mode == "plain":
        check("\x1b" not in text, "escape sequences in output that is not a terminal")
        lines = text.split("\n")
        check(lines[-1] == "" and len(lines) == 26, "plain output has %d lines, not 25" % (len(lines) - 1))
        for r in range(25):
            want = "".join(c for c, _ in expected[r]).rstrip(" ")
            check(lines[r] == want, "row %d is %r, not %r" % (r, lines[r], want))
        return
    rows, moves = parse_terminal_output(text)
    # Rows 0 to the cursor's, each ending with a line break, and no cursor
    # movement: the prompt starts on the next line, at column 0, as DOS
    # starts it. The rows below are blank, so nothing is left out.
    printed = END_CURSOR[0] + 1
    check(len(rows) == printed, "the end screen has %d rows, not %d" % (len(rows), printed))
    for r in range(printed):
        check(len(rows[r]) == 80, "row %d has %d cells" % (r, len(rows[r])))
        for c in range(80):
            ch, colours = rows[r][c]
            want_ch, attribute = expected[r][c]
            check(ch == want_ch, "cell %d,%d is %r, not %r" % (r, c, ch, want_ch))
            check(colours == expected_colours(attribute, mode),
                  "cell %d,%d has colours %r, not those of attribute %02Xh" % (r, c, colours, attribute))
    for r in range(printed, 25):
        check(all(c in " \u00A0" and attribute & 0x70 == 0 for c, attribute in expected[r]),
              "row %d of the stored screen shows something but is not printed" % r)
    check(moves == [], "cursor movements %r after the block" % moves)


# --- processes ------------------------------------------------------------

def start_xvfb(size, work):
    xvfb = Xvfb(size, log=os.path.join(work, "xvfb.log"))
    log("Xvfb %s on %s" % (size, xvfb.display))
    return xvfb


class Twirl:
    """twirl started on the display, its stdout a pipe or a terminal."""

    def __init__(self, args, xvfb, arguments=(), stdout="pipe", env=None):
        self.stdout_mode = stdout
        self.output = bytearray()
        self.termios_before = None
        environment = xvfb.env(env)
        if stdout == "pty":
            self.master, slave = pty.openpty()
            self.termios_before = termios.tcgetattr(slave)
            self.slave = slave
            out = slave
        else:
            self.master, out = os.pipe()
            self.slave = None
        self.process = subprocess.Popen([args.twirl] + list(arguments), stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.PIPE, env=environment)
        if stdout != "pty":
            os.close(out)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        self.started = time.monotonic()

    def _read(self):
        while True:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                break
            if not chunk:
                break
            self.output.extend(chunk)

    def wait(self, timeout):
        """Waits for the end; returns (status, seconds, stderr)."""
        start = time.monotonic()
        try:
            _, err = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise Failure("twirl did not end within %.1f s" % timeout)
        seconds = time.monotonic() - start
        if self.slave is not None:
            check(termios.tcgetattr(self.slave) == self.termios_before, "the terminal's settings were changed")
            os.close(self.slave)
            self.slave = None
        self.reader.join(10)
        os.close(self.master)
        return self.process.returncode, seconds, err.decode("utf-8", "replace")

    def alive(self):
        return self.process.poll() is None

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


def run_tool(xvfb, command, timeout=30):
    result = subprocess.run(command, env=xvfb.env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            timeout=timeout)
    return result.returncode, result.stdout.decode(), result.stderr.decode()


def xdotool(xvfb, *words):
    status, out, err = run_tool(xvfb, ["xdotool"] + list(words))
    check(status == 0, "xdotool %s failed: %s" % (" ".join(words), err.strip()))
    return out


def wait_for_window(xvfb, twirl):
    # --sync waits for the window to be mapped; the timeout bounds the wait.
    try:
        out = xdotool(xvfb, "search", "--sync", "--onlyvisible", "--pid", str(twirl.process.pid))
    except subprocess.TimeoutExpired:
        raise Failure("no twirl window appeared")
    window = out.split()[0]
    log("window %s after %.2f s" % (window, time.monotonic() - twirl.started))
    return window


def wait_for_picture(args, xvfb, twirl, name, window=None, since=None, advance=0, timeout=30, extra=()):
    """Waits until the screen shows a frame after the fade-in, as twirl-render
    draws it, scaled to 4:3 with black around it; returns its number."""
    # The reference frames: one whole cycle, from the first after the fade-in.
    first, last = args.fade_frames + 1, args.fade_frames + args.cycle_frames
    command = [args.probe, "match", "--frames", args.frames, "--first", str(first),
               "--last", str(last), "--timeout", str(timeout), "--pid", str(twirl.process.pid),
               "--save", os.path.join(args.work, name + ".png")]
    if window:
        command += ["--window", window]
    if since is not None:
        command += ["--since", str(since), "--advance", str(advance)]
    command += list(extra)
    status, out, err = run_tool(xvfb, command, timeout=timeout + 60)
    log("probe: " + (out.strip() or err.strip()))
    check(status == 0, "the screen did not show the picture (%s)" % (out.strip() or err.strip()))
    return int(out.split()[1])


def end_with(twirl, action, timeout):
    action()
    status, seconds, err = twirl.wait(timeout)
    log("ended %.3f s after the request, status %d" % (seconds, status))
    check(status == 0, "exit status %d, stderr: %s" % (status, err.strip()))
    check(err == "", "stderr not empty: %r" % err)
    return seconds


# --- scenarios ------------------------------------------------------------

def no_display_env():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"):
        env.pop(name, None)
    return env


def scenario_arguments(args):
    def run(*arguments):
        result = subprocess.run([args.twirl] + list(arguments), stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=no_display_env(), timeout=30)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    status, out, err = run("--help")
    check(status == 0 and out.startswith("Usage: twirl") and err == "", "--help: %d %r %r" % (status, out, err))
    status, out, err = run("--version")
    check(status == 0 and re.fullmatch(r"twirl \S+\n", out) and err == "", "--version: %d %r" % (status, out))
    # --terminal with stdin and stdout that are not a terminal is refused too.
    for bad in (["--bogus"], ["-x"], ["--windowed", "--terminal"], ["", "--help"], ["\x1b[2J\nboom"],
                ["--terminal"]):
        status, out, err = run(*bad)
        check(status == 2, "%r: exit status %d, not 2" % (bad, status))
        check(out == "", "%r: wrote to stdout: %r" % (bad, out))
        check(err.count("\n") == 1 and err.endswith("\n") and err.startswith("twirl: "),
              "%r: not one line on stderr: %r" % (bad, err))
        check("\x1b" not in err, "%r: an escape reached stderr" % bad)
    log("arguments: help, version and six refused command lines as expected")


def scenario_no_display(args):
    start = time.monotonic()
    result = subprocess.run([args.twirl], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            env=no_display_env(), timeout=30)
    err = result.stderr.decode()
    log("no display: status %d after %.2f s: %s" % (result.returncode, time.monotonic() - start, err.strip()))
    check(result.returncode == 2, "exit status %d, not 2" % result.returncode)
    check(result.stdout == b"", "wrote to stdout: %r" % result.stdout)
    check(err.count("\n") == 1 and err.startswith("twirl: ") and "display" in err, "not one clear line: %r" % err)
    # Each display tried is named with why it did not open.
    runtime = os.path.join(args.work, "runtime")
    os.makedirs(runtime, exist_ok=True)
    for extra, wanted in (({}, ["X11: DISPLAY is not set"]),
                          ({"DISPLAY": ":64999"}, ["X11 display :64999: cannot connect"]),
                          ({"WAYLAND_DISPLAY": "gone-0", "XDG_RUNTIME_DIR": runtime},
                           ["Wayland display gone-0: no socket at " + os.path.join(runtime, "gone-0")]),
                          ({"WAYLAND_DISPLAY": "gone-0", "DISPLAY": ":64999", "XDG_RUNTIME_DIR": ""},
                           ["Wayland display gone-0: XDG_RUNTIME_DIR is not set",
                            "X11 display :64999: cannot connect"])):
        env = no_display_env()
        env.pop("XDG_RUNTIME_DIR", None)
        env.update(extra)
        result = subprocess.run([args.twirl, "--windowed"], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=env, timeout=30)
        err = result.stderr.decode()
        check(result.returncode == 2 and err.count("\n") == 1, "%r: status %d, %r" % (extra, result.returncode, err))
        for words in wanted:
            check(words in err, "%r: %r does not say %r" % (extra, err, words))
    log("each display tried is named, with its reason")


def picture_scenario(args, size, stdout, colour_env, windowed=False, renderer=None):
    xvfb = start_xvfb(size, args.work)
    twirl = None
    try:
        env = {"COLORTERM": colour_env} if colour_env else {"COLORTERM": ""}
        if renderer and "SDL_RENDER_DRIVER" not in os.environ:
            env["SDL_RENDER_DRIVER"] = renderer
        twirl = Twirl(args, xvfb, ["--windowed"] if windowed else [], stdout=stdout, env=env)
        window = wait_for_window(xvfb, twirl)
        if windowed:
            geometry = xdotool(xvfb, "getwindowgeometry", window)
            log(geometry.strip().replace("\n", "; "))
        wait_for_picture(args, xvfb, twirl, "picture-" + size, window=window if windowed else None)
        xdotool(xvfb, "windowfocus", "--sync", window)
        end_with(twirl, lambda: xdotool(xvfb, "key", "Escape"), timeout=10)
        mode = "plain" if stdout == "pipe" else ("truecolor" if colour_env in ("truecolor", "24bit") else "ansi16")
        check_end_screen(bytes(twirl.output), mode, args.assets)
        log("end screen as expected (%s)" % mode)
    finally:
        if twirl:
            twirl.kill()
        xvfb.stop()


def scenario_keys_ignored(args):
    xvfb = start_xvfb("1024x768", args.work)
    twirl = None
    try:
        twirl = Twirl(args, xvfb, stdout="pty", env={"COLORTERM": "truecolor"})
        window = wait_for_window(xvfb, twirl)
        before = wait_for_picture(args, xvfb, twirl, "keys-before")
        xdotool(xvfb, "windowfocus", "--sync", window)
        xdotool(xvfb, "type", "--delay", "15", "hello, world")
        for chord in ("ctrl+c", "ctrl+alt+Delete", "ctrl+alt+KP_Delete", "ctrl+Pause", "Pause", "Print",
                      "alt+Print", "shift+a", "F1", "Up", "KP_Enter", "Return", "space", "Tab", "ctrl+break"):
            xdotool(xvfb, "key", chord)
        xdotool(xvfb, "keydown", "x")
        xdotool(xvfb, "keyup", "x")
        check(twirl.alive(), "twirl ended after the keys")
        # A key that reached the program would fade it out within a fade's
        # frames; well past them it still shows the picture at full brightness.
        after = wait_for_picture(args, xvfb, twirl, "keys-after", since=before, advance=args.fade_frames + 76)
        check(twirl.alive(), "twirl ended after the keys")
        log("still running at full brightness: frame %d, then %d" % (before, after))
        end_with(twirl, lambda: xdotool(xvfb, "key", "Escape"), timeout=10)
        check_end_screen(bytes(twirl.output), "truecolor", args.assets)
        log("end screen as expected (truecolor)")
    finally:
        if twirl:
            twirl.kill()
        xvfb.stop()


def window_box(xvfb, window):
    """(x, y, width, height) of the window on the screen, as X has it."""
    out = run_tool(xvfb, ["xwininfo", "-id", window])[1]
    fields = dict(re.findall(r"^\s*(Absolute upper-left X|Absolute upper-left Y|Width|Height):\s*(-?\d+)", out,
                             re.MULTILINE))
    check(len(fields) == 4, "xwininfo gave no geometry: %r" % out)
    return tuple(int(fields[k]) for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))


def wait_for_box(xvfb, window, box, what, timeout=10):
    deadline = time.monotonic() + timeout
    while window_box(xvfb, window) != box:
        check(time.monotonic() < deadline, "the window is at %r, not %s %r" % (window_box(xvfb, window), what, box))
        time.sleep(0.05)
    log("window %s: %r" % (what, box))


def scenario_alt_enter(args):
    screen = (0, 0, 1280, 1024)
    windowed = (160, 152, 960, 720)  # 960x720, centred
    xvfb = start_xvfb("%dx%d" % screen[2:], args.work)
    twirl = None
    try:
        twirl = Twirl(args, xvfb, stdout="pty", env={"COLORTERM": "truecolor"})
        window = wait_for_window(xvfb, twirl)
        shown = wait_for_picture(args, xvfb, twirl, "alt-enter-full")
        check(window_box(xvfb, window) == screen, "the window is at %r, not the whole screen" % (window_box(xvfb, window),))
        xdotool(xvfb, "windowfocus", "--sync", window)
        # The picture is looked for in the window alone when it is one, on
        # the whole screen when it covers it. Alt and Enter also reach the
        # machine, whose filter drops them: 140 frames on (more than a
        # fade-out), the picture is still at full brightness.
        for name, box, in_window in (("windowed", windowed, True), ("full screen again", screen, False)):
            xdotool(xvfb, "key", "alt+Return")
            wait_for_box(xvfb, window, box, name)
            shown = wait_for_picture(args, xvfb, twirl, "alt-enter-" + name.replace(" ", "-"),
                                     window=window if in_window else None, since=shown, advance=140)
            check(twirl.alive(), "twirl ended after Alt+Enter")
        end_with(twirl, lambda: xdotool(xvfb, "key", "Escape"), timeout=10)
        check_end_screen(bytes(twirl.output), "truecolor", args.assets)
        log("end screen as expected (truecolor)")
    finally:
        if twirl:
            twirl.kill()
        xvfb.stop()


def stop_scenario(args, name, stop):
    xvfb = start_xvfb("1024x768", args.work)
    twirl = None
    try:
        twirl = Twirl(args, xvfb, stdout="pipe")
        window = wait_for_window(xvfb, twirl)
        wait_for_picture(args, xvfb, twirl, name)
        seconds = end_with(twirl, lambda: stop(xvfb, twirl, window), timeout=10)
        # Paced, a whole fade-out alone would take 0.9 s.
        check(seconds < 2.0, "took %.2f s to end" % seconds)
        check_end_screen(bytes(twirl.output), "plain", args.assets)
        log("end screen as expected (plain)")
    finally:
        if twirl:
            twirl.kill()
        xvfb.stop()


def send_signal(number):
    return lambda xvfb, twirl, window: twirl.process.send_signal(number)


def close_window(args):
    def close(xvfb, twirl, window):
        status, _, err = run_tool(xvfb, [args.probe, "close", "--window", window])
        check(status == 0, "closing the window failed: %s" % err)
    return close


def check_hidden_stats(err, started, hidden_seconds):
    """From twirl's --stats line: frames kept their pace over the whole run,
    and most of those while hidden were not drawn."""
    m = re.search(r"twirl: (\d+) run, (\d+) shown", err)
    check(m is not None, "no stats line: %r" % err)
    run, shown = int(m.group(1)), int(m.group(2))
    elapsed = time.monotonic() - started
    log("%d frames run, %d shown in %.2f s, %.1f s of them hidden" % (run, shown, elapsed, hidden_seconds))
    # Ended with Esc, so the fade-out's frames are shown too.
    check(run >= 0.9 * 70.086 * (elapsed - 1.0), "the demo fell behind: %d frames in %.2f s" % (run, elapsed))
    check(run - shown >= 0.8 * 70.086 * hidden_seconds,
          "%d of %d frames shown, although %.1f s were hidden" % (shown, run, hidden_seconds))


def scenario_hidden(args):
    xvfb = start_xvfb("1024x768", args.work)
    twirl = None
    try:
        twirl = Twirl(args, xvfb, ["--stats"], stdout="pipe")
        window = wait_for_window(xvfb, twirl)
        shown = wait_for_picture(args, xvfb, twirl, "hidden-before")
        xdotool(xvfb, "windowunmap", "--sync", window)
        time.sleep(2.0)
        xdotool(xvfb, "windowmap", "--sync", window)
        # Drawn whole again, bars and all, and on.
        wait_for_picture(args, xvfb, twirl, "hidden-after", since=shown, advance=140)
        xdotool(xvfb, "windowfocus", "--sync", window)
        xdotool(xvfb, "key", "Escape")
        status, _, err = twirl.wait(10)
        check(status == 0, "exit status %d: %s" % (status, err.strip()))
        check_hidden_stats(err, twirl.started, 2.0)
    finally:
        if twirl:
            twirl.kill()
        xvfb.stop()


def start_window_manager(xvfb, wm, work):
    """openbox with a tint2 panel on the display, once it manages windows."""
    log_file = open(os.path.join(work, wm + ".log"), "wb")
    processes = [subprocess.Popen([wm], env=xvfb.env(), stdin=subprocess.DEVNULL, stdout=log_file,
                                  stderr=subprocess.STDOUT)]
    wait_for(wm, lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in run_tool(
        xvfb, ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"])[1], timeout=20)
    if shutil.which("tint2"):
        processes.append(subprocess.Popen(["tint2"], env=xvfb.env(), stdin=subprocess.DEVNULL, stdout=log_file,
                                          stderr=subprocess.STDOUT))
    return processes


def scenario_two_monitors(args, wm=None):
    """Two monitors side by side on one X screen: full screen covers the one
    with the pointer, exactly; Alt+Enter's window is centred on it."""
    for pointer, monitor in (((2500, 500), (1920, 0, 1920, 1080)), ((100, 900), (0, 0, 1920, 1080))):
        xvfb = start_xvfb("3840x1080", args.work)
        twirl = None
        helpers = []
        try:
            for name, geometry, output in (("left", "1920/508x1080/286+0+0", "screen"),
                                           ("right", "1920/508x1080/286+1920+0", "none")):
                status, _, err = run_tool(xvfb, ["xrandr", "--setmonitor", name, geometry, output])
                check(status == 0, "xrandr --setmonitor failed: %s" % err.strip())
            if wm:
                helpers = start_window_manager(xvfb, wm, args.work)
            xdotool(xvfb, "mousemove", str(pointer[0]), str(pointer[1]))
            twirl = Twirl(args, xvfb, stdout="pipe")
            window = wait_for_window(xvfb, twirl)
            wait_for_box(xvfb, window, monitor, "covering the monitor with the pointer")
            shown = wait_for_picture(args, xvfb, twirl, "monitor-full", window=window)
            xdotool(xvfb, "windowfocus", "--sync", window)
            xdotool(xvfb, "key", "alt+Return")

            def centred():
                x, y, width, height = window_box(xvfb, window)
                # A window manager's frame may move it by its border and title.
                inside = x >= monitor[0] and x + width <= monitor[0] + monitor[2] and y >= 0
                return (width, height) == (960, 720) and inside and \
                    abs(x + width / 2 - (monitor[0] + monitor[2] / 2)) <= 2 and \
                    abs(y + height / 2 - (monitor[1] + monitor[3] / 2)) <= 24
            wait_for("a 960x720 window centred on the monitor", centred, timeout=10)
            log("windowed: %r" % (window_box(xvfb, window),))
            shown = wait_for_picture(args, xvfb, twirl, "monitor-windowed", window=window, since=shown,
                                     advance=140)
            xdotool(xvfb, "key", "alt+Return")
            wait_for_box(xvfb, window, monitor, "covering the monitor again")
            wait_for_picture(args, xvfb, twirl, "monitor-full-again", window=window, since=shown, advance=140)
            end_with(twirl, lambda: xdotool(xvfb, "key", "Escape"), timeout=10)
            check_end_screen(bytes(twirl.output), "plain", args.assets)
        finally:
            if twirl:
                twirl.kill()
            for helper in helpers:
                helper.terminate()
                helper.wait(10)
            xvfb.stop()


def scenario_dpi(args):
    """The first window is 960x720 in the desktop's own pixels: twice that
    at 192 dpi, from Xft.dpi or else from the monitor's size."""
    for resources, monitor_size, size in (("Xft.dpi: 192\n", None, (1920, 1440)),
                                          (None, "3840/508x2160/286+0+0", (1920, 1440)),
                                          ("Xft.dpi: 96\n", "3840/508x2160/286+0+0", (960, 720)),
                                          (None, None, (960, 720))):
        xvfb = start_xvfb("3840x2160", args.work)
        twirl = None
        try:
            if resources:
                subprocess.run(["xrdb", "-merge"], input=resources.encode(), env=xvfb.env(), timeout=20, check=True)
            if monitor_size:
                status, _, err = run_tool(xvfb, ["xrandr", "--setmonitor", "big", monitor_size, "screen"])
                check(status == 0, "xrandr --setmonitor failed: %s" % err.strip())
            twirl = Twirl(args, xvfb, ["--windowed"], stdout="pipe")
            window = wait_for_window(xvfb, twirl)
            box = (1920 - size[0] // 2, 1080 - size[1] // 2) + size
            wait_for_box(xvfb, window, box, "for %r, %r" % (resources, monitor_size))
            wait_for_picture(args, xvfb, twirl, "dpi-%d" % size[0], window=window)
            end_with(twirl, lambda: twirl.process.send_signal(signal.SIGTERM), timeout=10)
        finally:
            if twirl:
                twirl.kill()
            xvfb.stop()


def read_icons(xvfb, window):
    """_NET_WM_ICON of the window, as xprop reads it: {size: [0xAARRGGBB, ...]}."""
    status, out, err = run_tool(xvfb, ["xprop", "-len", "4000000", "-id", window, "-notype", "32c", "_NET_WM_ICON"])
    check(status == 0 and "=" in out, "no _NET_WM_ICON: %r %r" % (out[:200], err))
    values = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]
    icons = {}
    while values:
        width, height = values[0], values[1]
        check(width == height and len(values) >= 2 + width * height, "a malformed icon %dx%d" % (width, height))
        icons[width] = values[2:2 + width * height]
        values = values[2 + width * height:]
    return icons


def mean_rgb(pixels):
    return [sum((p >> shift) & 0xFF for p in pixels) / len(pixels) for shift in (16, 8, 0)]


def scenario_icon(args):
    xvfb = start_xvfb("1280x1024", args.work)
    twirl = None
    try:
        twirl = Twirl(args, xvfb, ["--windowed"], stdout="pipe")
        window = wait_for_window(xvfb, twirl)
        icons = read_icons(xvfb, window)
        log("icon sizes %s" % sorted(icons))
        for size in (16, 24, 32, 48, 64, 128, 256):
            check(size in icons, "no %dx%d icon among %s" % (size, size, sorted(icons)))
        # The largest is the package's icon file, pixel for pixel, alpha too.
        rgba = subprocess.run(["convert", args.icon, "-depth", "8", "rgba:-"], stdout=subprocess.PIPE,
                              timeout=30).stdout
        check(len(rgba) == 256 * 256 * 4, "the icon file is not 256x256")
        package = [(rgba[4 * i + 3] << 24) | (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2]
                   for i in range(256 * 256)]
        check(icons[256] == package, "the 256x256 icon is not the package's icon")
        # And that is the stored texture through the stored palette, where
        # it is not the transparent background.
        with open(os.path.join(args.assets, "texture.raw"), "rb") as f:
            texture = f.read()
        with open(os.path.join(args.assets, "palette.pal"), "rb") as f:
            palette = [((c & 0x3F) * 255 + 31) // 63 for c in f.read()]
        stored = [(palette[3 * t] << 16) | (palette[3 * t + 1] << 8) | palette[3 * t + 2] for t in texture]
        opaque = [i for i, p in enumerate(package) if p >> 24 == 0xFF]
        check(all(p >> 24 in (0, 0xFF) for p in package), "the full-size icon has a partly transparent pixel")
        check(len(opaque) > len(package) // 2, "most of the icon is transparent")
        check(all(package[i] & 0xFFFFFF == stored[i] for i in opaque), "the icon is not the texture through the palette")
        # Each smaller one is that picture shrunk: the same colours on average.
        whole = mean_rgb(icons[256])
        for size in (16, 32, 48):
            mean = mean_rgb(icons[size])
            check(all(abs(a - b) < 2 for a, b in zip(mean, whole)),
                  "the %dx%d icon's mean colour %r is not the picture's %r" % (size, size, mean, whole))
        end_with(twirl, lambda: twirl.process.send_signal(signal.SIGTERM), timeout=10)
    finally:
        if twirl:
            twirl.kill()
        xvfb.stop()


SCENARIOS = {
    "icon": scenario_icon,
    "dpi": scenario_dpi,
    "two_monitors": scenario_two_monitors,
    "two_monitors_openbox": lambda a: scenario_two_monitors(a, wm="openbox"),
    "hidden": scenario_hidden,
    "arguments": scenario_arguments,
    "no_display": scenario_no_display,
    "picture_4x3": lambda a: picture_scenario(a, "1024x768", "pty", "truecolor"),
    "picture_wide": lambda a: picture_scenario(a, "1280x720", "pipe", None),
    "picture_tall": lambda a: picture_scenario(a, "768x1024", "pty", None),
    "picture_4k": lambda a: picture_scenario(a, "3840x2160", "pipe", None),
    "windowed": lambda a: picture_scenario(a, "1280x1024", "pty", "24bit", windowed=True),
    # Where there is no graphics hardware twirl draws with SDL's own
    # blitter; this one asks for OpenGL (Mesa's software one on Xvfb).
    "picture_opengl": lambda a: picture_scenario(a, "1920x1080", "pipe", None, renderer="opengl"),
    "keys_ignored": scenario_keys_ignored,
    "alt_enter": scenario_alt_enter,
    "sigint": lambda a: stop_scenario(a, "sigint", send_signal(signal.SIGINT)),
    "sigterm": lambda a: stop_scenario(a, "sigterm", send_signal(signal.SIGTERM)),
    "sighup": lambda a: stop_scenario(a, "sighup", send_signal(signal.SIGHUP)),
    "window_close": lambda a: stop_scenario(a, "window_close", close_window(a)),
}
NEEDS_X = {"icon", "dpi", "hidden", "two_monitors", "two_monitors_openbox", "picture_4x3", "picture_wide", "picture_tall", "picture_4k", "windowed", "picture_opengl", "keys_ignored", "alt_enter",
           "sigint", "sigterm", "sighup", "window_close"}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    parser.add_argument("--twirl", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--frames", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--fade-frames", type=int, required=True, help="the frames of a whole fade")
    parser.add_argument("--cycle-frames", type=int, required=True, help="the frames of the motion's cycle")
    parser.add_argument("--icon", help="the package's icon file, for the icon scenario")
    args = parser.parse_args()
    args.work = os.path.join(args.work, args.scenario)
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    if args.scenario in NEEDS_X:
        tools = {"alt_enter": ("Xvfb", "xdotool", "xwininfo"),
                 "icon": ("Xvfb", "xdotool", "xprop", "convert"),
                 "two_monitors": ("Xvfb", "xdotool", "xwininfo", "xrandr"),
                 "dpi": ("Xvfb", "xdotool", "xwininfo", "xrandr", "xrdb"),
                 "two_monitors_openbox": ("Xvfb", "xdotool", "xwininfo", "xrandr", "xprop", "openbox"),
                 }.get(args.scenario, ("Xvfb", "xdotool"))
        missing = [tool for tool in tools if shutil.which(tool) is None]
        if missing:
            print("skipped: %s not installed" % " and ".join(missing))
            return SKIPPED
    return run_scenario(SCENARIOS[args.scenario], args)


def run_scenario(scenario, args):
    """Runs it and says how it went; the exit status."""
    try:
        scenario(args)
    except (Failure, subprocess.TimeoutExpired) as failure:
        print("FAILED: %s" % failure)
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
