#!/usr/bin/env python3
"""TWIRL.EXE end to end in DOSBox, on a private X server.

For each cycle count: a generated config whose autoexec runs TWIRL.EXE from
a batch file that records the errorlevel; the test waits for the graphics
mode and full brightness, screenshots the picture, sends letters and
Ctrl+Alt+Del (the run must go on at full brightness), sends Esc, times the
whole fade-out to the end, screenshots the end screen and checks
it cell by cell against the stored image, and reads the exit code. Every wait
is for a condition, with a deadline.

Usage: dosbox_test.py --exe TWIRL.EXE --assets DIR --out DIR --fade-frames N [--cycles N]...
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from twirl_e2e import Failure, Xvfb, wait_for  # noqa: E402

GRAPHICS_SIZE = (320, 200)  # mode 13h, no scaler
TEXT_SIZE = (640, 400)  # 80x25 cells of 8x16
DEADLINE = 30.0

# The 16 text colours as DOSBox's VGA shows them.
TEXT_COLOURS = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170), (170, 85, 0),
    (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255), (255, 85, 85),
    (255, 85, 255), (255, 255, 85), (255, 255, 255),
]


def run(args, env, **kwargs):
    return subprocess.run(args, env=env, check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=kwargs.pop("text", True), **kwargs).stdout


class Screen:
    """The DOSBox window: its size and its pixels, through xdotool and ImageMagick's import."""

    def __init__(self, env, window):
        self.env = env
        self.window = window

    def size(self):
        out = run(["xdotool", "getwindowgeometry", self.window], self.env)
        for line in out.splitlines():
            if "Geometry:" in line:
                width, height = line.split()[-1].split("x")
                return int(width), int(height)
        return None

    def shot(self, path=None):
        """Returns (width, height, rgb bytes); keeps a PNG at path if given."""
        data = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], env=self.env, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        # P6, width, height, maximum, each followed by one blank, then the pixels.
        fields = data.split(maxsplit=4)
        if len(fields) < 5 or fields[0] != b"P6" or fields[3] != b"255":
            raise Failure("import gave no 8-bit PPM")
        width, height = int(fields[1]), int(fields[2])
        rgb = fields[4][:width * height * 3]
        if path:
            write_png(path, width, height, rgb)
        return width, height, rgb

    def key(self, *keys):
        run(["xdotool", "key", "--delay", "40"] + list(keys), self.env)


def write_png(path, width, height, rgb):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pixels(rgb):
    return [tuple(rgb[i:i + 3]) for i in range(0, len(rgb), 3)]


def dac_to_rgb(value):
    return (value << 2) | (value >> 4)


def check_running_picture(shot, palette):
    width, height, rgb = shot
    if (width, height) != GRAPHICS_SIZE:
        raise Failure("the running picture is %dx%d" % (width, height))
    colours = set(pixels(rgb))
    allowed = {tuple(dac_to_rgb(palette[i * 3 + c]) for c in range(3)) for i in range(256)}
    stray = colours - allowed
    if stray:
        raise Failure("the picture shows colours outside the stored palette: %s" % sorted(stray)[:5])
    if len(colours) < 16:
        raise Failure("the picture shows only %d colours" % len(colours))


def check_end_screen(shot, image):
    """Each 8x16 cell shows only its attribute's foreground and background."""
    width, height, rgb = shot
    if (width, height) != TEXT_SIZE:
        raise Failure("the end screen is %dx%d, not 80x25 text" % (width, height))
    shown = pixels(rgb)
    lit_cells = 0
    for row in range(25):
        for column in range(80):
            character = image[(row * 80 + column) * 2]
            attribute = image[(row * 80 + column) * 2 + 1]
            foreground = TEXT_COLOURS[attribute & 0x0F]
            background = TEXT_COLOURS[(attribute >> 4) & 0x07]
            cell = {shown[(row * 16 + y) * width + column * 8 + x] for y in range(16) for x in range(8)}
            if not cell <= {foreground, background}:
                raise Failure("cell %d,%d shows %s, attribute %02Xh" % (row, column, sorted(cell), attribute))
            blank = character in (0x00, 0x20, 0xFF)
            if not blank and foreground != background and foreground not in cell:
                raise Failure("cell %d,%d (%02Xh) shows no foreground" % (row, column, character))
            lit_cells += not blank
    return lit_cells


def end_screen_shown(screen, path, image, last_error):
    """The number of lit cells once the screen shows the image; None before."""
    try:
        return check_end_screen(screen.shot(path), image) or True
    except Failure as error:
        last_error[0] = str(error)
        return None


def brightest(shot):
    return max(shot[2]) if shot[2] else 0


def batch_file():
    # The errorlevel, read with the only test COMMAND.COM has: "at least".
    lines = ["@echo off", "echo started > STARTED.TXT", "TWIRL.EXE"]
    for level in range(255, -1, -1):
        lines.append("if errorlevel %d goto e%d" % (level, level))
    for level in range(255, -1, -1):
        lines += [":e%d" % level, "echo %d > RESULT.TXT" % level, "goto done"]
    lines += [":done", "pause > nul", "exit"]
    return "\r\n".join(lines) + "\r\n"


def config(cycles):
    return "\n".join([
        "[sdl]", "fullscreen=false", "output=surface", "autolock=false",
        "[render]", "frameskip=0", "aspect=false", "scaler=none",
        "[cpu]", "core=normal", "cputype=auto", "cycles=fixed %d" % cycles,
        "[mixer]", "nosound=true",
        "[speaker]", "pcspeaker=false", "tandy=off", "disney=false",
        "[sblaster]", "sbtype=none",
        "[gus]", "gus=false",
        "[midi]", "mpu401=none",
        "[joystick]", "joysticktype=none",
        "[serial]", "serial1=disabled", "serial2=disabled",
        "[dos]", "keyboardlayout=none",
        "[autoexec]", "mount c drive_c", "c:", "RUN.BAT", "",
    ])


def run_in_dosbox(exe, palette, image, display, cycles, out_dir):
    work = tempfile.mkdtemp(prefix="twirl-dosbox-")
    dosbox = None
    try:
        drive = os.path.join(work, "drive_c")
        os.mkdir(drive)
        shutil.copy(exe, os.path.join(drive, "TWIRL.EXE"))
        with open(os.path.join(drive, "RUN.BAT"), "w", newline="") as f:
            f.write(batch_file())
        with open(os.path.join(work, "dosbox.conf"), "w") as f:
            f.write(config(cycles))
        env = dict(os.environ, DISPLAY=display, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", HOME=work)
        log = open(os.path.join(work, "dosbox.log"), "w")
        dosbox = subprocess.Popen(["dosbox", "-conf", "dosbox.conf"], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                  stdout=log, stderr=subprocess.STDOUT)
        log.close()

        def dosbox_window():
            found = subprocess.run(["xdotool", "search", "--class", "dosbox"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True).stdout.split()
            return found[0] if found else None

        screen = Screen(env, wait_for("the DOSBox window", dosbox_window, interval=0.005))
        # Focus takes once the window is mapped.
        wait_for("the window's focus", lambda: subprocess.run(
            ["xdotool", "windowfocus", screen.window], env=env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL).returncode == 0, interval=0.05)
        started = os.path.join(drive, "STARTED.TXT")
        result = os.path.join(drive, "RESULT.TXT")
        wait_for("the batch file to start", lambda: os.path.exists(started), interval=0.005)
        wait_for("mode 13h", lambda: screen.size() == GRAPHICS_SIZE, interval=0.005)
        graphics_at = time.monotonic()
        # White, palette entry 0, reaches 255 only at full brightness.
        wait_for("full brightness", lambda: brightest(screen.shot()) == 255, interval=0.02)
        fade_in = time.monotonic() - graphics_at

        running = screen.shot(os.path.join(out_dir, "running-%d.png" % cycles))
        check_running_picture(running, palette)

        # Letters and Ctrl+Alt+Del: dropped by the filter, so no fade starts.
        # A fade would end the run within a fade's frames, as long as the fade-in
        # took; for twice that the run must go on, and the picture move.
        screen.key("a", "s", "d", "shift+a", "ctrl+alt+Delete")
        watch_until = time.monotonic() + 2 * fade_in + 0.5
        last = screen.shot()
        changes = 0
        while time.monotonic() < watch_until:
            now = screen.shot()
            if (now[0], now[1]) != GRAPHICS_SIZE or os.path.exists(result):
                raise Failure("the run ended after letters and Ctrl+Alt+Del")
            changes += now[2] != last[2]
            last = now
        if changes < 2:
            raise Failure("the picture stopped moving after letters and Ctrl+Alt+Del")

        screen.key("Escape")
        escape_at = time.monotonic()
        wait_for("the program's end", lambda: os.path.exists(result) and os.path.getsize(result) > 0,
                 interval=0.002)
        seconds = time.monotonic() - escape_at

        # The window shows the text mode at its next redraw.
        wait_for("80x25 text", lambda: screen.size() == TEXT_SIZE, interval=0.005)
        end_path = os.path.join(out_dir, "end-%d.png" % cycles)
        last_error = [""]
        try:
            lit = wait_for("the end screen", lambda: end_screen_shown(screen, end_path, image, last_error),
                           interval=0.05)
        except Failure as error:
            raise Failure("%s: %s" % (error, last_error[0]))
        with open(result) as f:
            exit_code = int(f.read().split()[0])
        if exit_code != 0:
            raise Failure("TWIRL.EXE exited with %d" % exit_code)

        screen.key("space")
        wait_for("DOSBox to close", lambda: dosbox.poll() is not None)
        return seconds, fade_in, lit
    except Failure as error:
        with open(os.path.join(work, "dosbox.log"), errors="replace") as f:
            lines = f.read().splitlines()[-5:]
        exited = "" if dosbox.poll() is None else " (DOSBox exited with %d)" % dosbox.returncode
        raise Failure("%s%s; DOSBox said: %s" % (error, exited, " | ".join(lines)))
    finally:
        if dosbox is not None and dosbox.poll() is None:
            dosbox.kill()
            dosbox.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--fade-frames", type=int, required=True, help="the frames of a whole fade")
    parser.add_argument("--cycles", type=int, action="append")
    args = parser.parse_args()
    for tool in ("Xvfb", "dosbox", "xdotool", "import"):
        if shutil.which(tool) is None:
            print("missing tool: " + tool)
            return 1
    with open(os.path.join(args.assets, "palette.pal"), "rb") as f:
        palette = f.read()
    with open(os.path.join(args.assets, "exit_screen.bin"), "rb") as f:
        image = f.read()
    os.makedirs(args.out, exist_ok=True)

    server = Xvfb("800x600", timeout=DEADLINE)
    failures = 0
    try:
        for cycles in args.cycles or [20000, 40000]:
            try:
                seconds, fade_in, lit = run_in_dosbox(args.exe, palette, image, server.display, cycles, args.out)
                print("cycles=fixed %d: Esc to the end %.3f s, %.1f frames per second (%d frames); fade-in "
                      "%.3f s; end screen matches the image in all 2000 cells (%d with a character); exit code 0"
                      % (cycles, seconds, args.fade_frames / seconds, args.fade_frames, fade_in, lit))
            except (Failure, subprocess.CalledProcessError) as error:
                failures += 1
                print("cycles=fixed %d: FAILED: %s" % (cycles, error))
    finally:
        server.stop()
    runs = len(args.cycles or [20000, 40000])
    print("%d passed, %d failed" % (runs - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
