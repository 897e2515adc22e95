"""What the end-to-end tests and the bench scripts share: the failure they
report, polling until something holds, the frame count a key leads to, and
an X server of their own, on a display it finds free itself. Beside it:
pty_run.py (a program on a pty the test reads) and tmux_pane.py (a tmux pane
and what its captures show).

A script finds this module from its own place in the tree:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

(from tests/NAME/; "..", "tests", "support" from bench/).
"""

import os
import select
import subprocess
import time

# The exit status CTest takes for "skipped" (SKIP_RETURN_CODE).
SKIPPED = 77


class Failure(Exception):
    """A check that did not hold; the message says what was seen."""


def last_frame_after_key(n, fade_frames):
    """The last frame of a run whose first key is counted in frame n (1 for a
    key typed ahead), as src/demo/frame_loop.h has it; fade_frames is that
    header's, which the build passes to each test (--fade-frames)."""
    return n + min(n, fade_frames)


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, condition, timeout=30.0, interval=0.05):
    """Polls condition() until it returns something true, and returns that;
    Failure after timeout seconds."""
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(interval)


def end_process(process, timeout=10):
    """Ends a server the test started: asked to, then made to after timeout."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class Xvfb:
    """An X server of its own at WIDTHxHEIGHT, 24-bit, on the first free
    display; its output goes to log (a path) or is thrown away."""

    def __init__(self, size, log=None, timeout=20.0):
        self.size = size
        self.log = open(log, "wb") if log else None
        read_end, write_end = os.pipe()
        # -noreset: a server that resets when its last client leaves refuses
        # the clients that connect during the reset (the next program, xdotool).
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL,
            stdout=self.log or subprocess.DEVNULL, stderr=subprocess.STDOUT)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + timeout
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                os.close(read_end)
                self.stop()
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.pid = self.process.pid

    def env(self, extra=None):
        """This environment with DISPLAY on this server and no Wayland."""
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = self.display
        env.update(extra or {})
        return env

    def stop(self):
        end_process(self.process)
        if self.log:
            self.log.close()
            self.log = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
