#!/usr/bin/env python3
"""What a recording costs: twirl-render record's time, speed, file size and
peak memory (twirl-render and the ffmpeg it runs, summed as they run), for
each output given; and with --signals, the time from a signal to no process
of the recording left.

  bench/record_cost.py --render build/release/tools/twirl-render/twirl-render \
      [--seconds 30] [--signals] -- "-o x.mp4" "--scale 4 -o x.mp4" ...

Each output is twirl-render record's options after the run script. The run
is --esc-at N for a recording of the seconds given at 70.086 frames a second
(N and the fade-out after it, as a traced run of twirl-render counts them),
or --max-frames N with --frames N.
"""
import argparse
import json
import os
import shlex
import signal
import subprocess
import tempfile
import time

FRAME_RATE = 125875 / 1796


def tree(pid):
    """pid and its descendants, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        todo.extend(children.get(current, []))
    return found


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(render, script, options, folder):
    args = [render, "record", *script, *shlex.split(options)]
    args = [a.replace("@", folder + "/") for a in args]
    output = args[args.index("-o") + 1]
    start = time.monotonic()
    process = subprocess.Popen(args, stderr=subprocess.PIPE)
    peak = 0
    while process.poll() is None:
        peak = max(peak, sum(resident_kib(p) for p in tree(process.pid)))
        time.sleep(0.01)
    seconds = time.monotonic() - start
    error = process.stderr.read().decode().strip()
    size = os.path.getsize(output) if os.path.exists(output) else 0
    if os.path.exists(output):
        os.remove(output)
    return process.returncode, seconds, size, peak, error


def signal_time(render, options, folder, number, delay):
    """Milliseconds from the signal to no process of the recording left."""
    args = [render, "record", "--max-frames", "100000000", *shlex.split(options)]
    args = [a.replace("@", folder + "/") for a in args]
    process = subprocess.Popen(args, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    pids = tree(process.pid)
    sent = time.monotonic()
    os.kill(process.pid, number)
    process.wait()
    while any(os.path.exists(f"/proc/{p}") and not zombie(p) for p in pids):
        time.sleep(0.0005)
    elapsed = (time.monotonic() - sent) * 1000
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    return elapsed, len(pids)


def zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def traced_frames(render, script, folder):
    """The frames of a run of the script, from the end of its trace."""
    path = os.path.join(folder, "trace.jsonl")
    subprocess.run([render, "run", *script, "--trace", path], check=True)
    with open(path) as trace:
        return json.loads(trace.read().splitlines()[-1])["end"]["frames"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--render", required=True)
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--frames", type=int, help="--max-frames N instead of a run of --seconds")
    parser.add_argument("--signals", action="store_true")
    parser.add_argument("outputs", nargs="+", help='record options, "@" for the scratch folder')
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        if args.signals:
            print(f"{'output':36} {'signal':8} {'after':>6} {'to nothing left':>16}")
            for options in args.outputs:
                for number in (signal.SIGTERM, signal.SIGINT, signal.SIGSEGV, signal.SIGKILL):
                    for delay in (0.0, 0.05, 1.0):
                        ms, _ = signal_time(args.render, options, folder, number, delay)
                        print(f"{options:36} {number.name:8} {delay:5.2f}s {ms:13.1f} ms", flush=True)
            return
        if args.frames:
            script = ["--max-frames", str(args.frames)]
            frames = args.frames
        else:
            # The Esc as many frames before the end as the fade-out takes.
            wanted = round(args.seconds * FRAME_RATE)
            fade_out = traced_frames(args.render, ["--esc-at", str(wanted)], folder) - wanted
            esc_at = wanted - fade_out
            script = ["--esc-at", str(esc_at)]
            frames = traced_frames(args.render, script, folder)
        print(f"{frames} frames, {frames / FRAME_RATE:.1f} s of run")
        print(f"{'output':36} {'status':>6} {'time':>8} {'frames/s':>9} {'x real':>7} {'size':>10} {'peak memory':>12}")
        for options in args.outputs:
            status, seconds, size, peak, error = measure(args.render, script, options, folder)
            print(f"{options:36} {status:6} {seconds:7.1f}s {frames / seconds:9.1f} "
                  f"{frames / FRAME_RATE / seconds:6.2f}x {size / 1e6:8.2f}MB {peak / 1024:9.0f} MiB"
                  + (f"  {error}" if status not in (0, 3) else ""), flush=True)


if __name__ == "__main__":
    main()
