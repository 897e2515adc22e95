#!/usr/bin/env python3
"""twirl.img booted on emulated PCs, with no DOS, against the host build.

--machine qemu-floppy, qemu-floppy-288, qemu-floppy-120, qemu-disk, qemu-disk-chs, bochs-floppy,
bochs-disk: boots the test build of the image (its loader reports on port
E9h, presses Esc through the keyboard controller in frame --esc-at, hands
the program garbage in the upper register halves from every int 10h and
int 16h, then shuts the emulator down) and checks
every reported frame buffer and palette and the end screen, cursor, frame
count and exit code against twirl-render's trace of the same keys, and that
the emulator ends by itself. qemu-disk-chs is a hard disk of another
geometry (16 heads, 63 sectors a track, as BIOSes give USB sticks) read by
CHS: the copy of the image has the boot sector's choice of LBA reads
replaced by no-ops, as on a BIOS without the extensions. qemu-floppy-288
and qemu-floppy-120 put the 1.44 MB floppy in a 2.88 MB and a 1.2 MB drive,
whose geometry (36 or 15 sectors a track) is what the BIOS reports for the
drive; every floppy must be read by CHS with its BPB's 18 sectors and 2
heads, and in a 1.2 MB drive SeaBIOS reads no sector past 15 of a track.

--machine qemu-short-disk, qemu-unreadable: the shipped image where the PC
cannot read it as it should, which must stop with the one line that says so:
cut short inside TWIRL.EXE and booted as a hard disk, and with the
program's first sector blank.

--machine qemu-shipped: boots the shipped image as a person would: waits for
mode 13h, presses Esc on QEMU's keyboard (the monitor's sendkey), checks the
end screen (rows 0-23 as the program left them, the loader's line on row 24,
the cursor), that it stays, and that one more key restarts the PC, which
boots the demo again.

--machine qemu-held-esc: boots the shipped image and holds Esc down from the
demo on, its press repeated as a keyboard repeats a held key (on QEMU's
machine protocol), through the fade-out and for seconds over the end screen,
which must stay; let go, Esc pressed again restarts the PC.

--machine qemu-probe: boots an image of the loader around boot_probe.asm's
program instead of TWIRL.EXE, and checks what that program found (PSP,
entry, stack, relocations) and that its call of a DOS function the loader
does not provide stopped the PC with one line on row 24.

--machine layout: no emulator; the image against what BIOSes and other
systems read in it: its size, the boot signature, one active partition that
is the whole disk, a FAT12 volume that fsck.fat finds clean and from which
mtools copies out a TWIRL.EXE equal to --exe; and the loader and TWIRL.EXE's
clusters only in sectors 1-15 of a track, with the clusters in 16-18 bad.

Exit status 0 passed, 1 failed, 77 skipped (the emulator is not installed).

Usage: boot_test.py --machine M --image IMG --render TWIRL-RENDER --assets DIR --out DIR
                    [--esc-at N] [--report-frames N]
"""

import argparse
import hashlib
import json
import os
import pty
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from twirl_e2e import SKIPPED, Failure, wait_for  # noqa: E402

FRAME_BYTES = 320 * 200
PALETTE_BYTES = 768
TEXT_BYTES = 80 * 25 * 2
ROW_BYTES = 160
SETTINGS_MARK = b"twirl-test-settings"
USE_PACKETS_INSTRUCTION = bytes([0xC6, 0x06, 0x00, 0x05, 0x01])  # mov byte [0500h], 1
BANNER = b"twirl-e9\n"
RUN_DEADLINE = 120.0
RESTART_LINE = "Press a key to restart the PC."


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def host_trace(render, esc_at, out):
    path = os.path.join(out, "host.jsonl")
    subprocess.run([render, "run", "--esc-at", str(esc_at), "--max-frames", "1000", "--trace", path], check=True)
    with open(path) as f:
        lines = [json.loads(line) for line in f if line.strip()]
    frames = {line["frame"]: line for line in lines if "frame" in line}
    end = [line["end"] for line in lines if "end" in line]
    if len(end) != 1:
        raise Failure("twirl-render's trace has no end line")
    return frames, end[0]


def patched_image(image, esc_at, report_frames, out, chs_only):
    with open(image, "rb") as f:
        data = bytearray(f.read())
    at = data.find(SETTINGS_MARK)
    if at < 0 or data.find(SETTINGS_MARK, at + 1) >= 0:
        raise Failure(image + " is not the test build of the image")
    struct.pack_into("<HH", data, at + len(SETTINGS_MARK), esc_at, report_frames)
    if chs_only:
        at = data.find(USE_PACKETS_INSTRUCTION, 0, 512)
        if at < 0 or data.find(USE_PACKETS_INSTRUCTION, at + 1, 512) >= 0:
            raise Failure("the boot sector's choice of LBA reads is not found")
        data[at:at + len(USE_PACKETS_INSTRUCTION)] = b"\x90" * len(USE_PACKETS_INSTRUCTION)
    path = os.path.join(out, "twirl-test.img")
    with open(path, "wb") as f:
        f.write(data)
    return path


def parse_report(stream):
    """The loader's records: (disk, frames as (palette, frame) pairs, end or None, failure or None)."""
    at = stream.find(BANNER)
    if at < 0:
        raise Failure("the loader never reported (no banner on port E9h)")
    at += len(BANNER)
    if stream[at:at + 1] != b"D" or len(stream) < at + 5:
        raise Failure("the report does not start with the disk record")
    drive, lba, sectors, heads = stream[at + 1:at + 5]
    disk = dict(drive=drive, lba=bool(lba), sectors=sectors, heads=heads)
    at += 5
    frames = []
    while at < len(stream):
        kind = stream[at:at + 1]
        at += 1
        if kind == b"F":
            palette = stream[at:at + PALETTE_BYTES]
            frame = stream[at + PALETTE_BYTES:at + PALETTE_BYTES + FRAME_BYTES]
            if len(frame) != FRAME_BYTES:
                raise Failure("the report breaks off in frame %d" % (len(frames) + 1))
            frames.append((palette, frame))
            at += PALETTE_BYTES + FRAME_BYTES
        elif kind == b"E":
            head = stream[at:at + 8]
            text = stream[at + 8:at + 8 + TEXT_BYTES]
            if len(text) != TEXT_BYTES:
                raise Failure("the end record breaks off")
            mode, row, column, crtc, exit_code, count = struct.unpack("<BBBHBH", head)
            return disk, frames, dict(video_mode=mode, cursor=[row, column], crtc_cursor=crtc, exit_code=exit_code,
                                frames=count, text=text), None
        elif kind == b"X":
            end = stream.find(b"\0", at)
            return disk, frames, None, stream[at:end if end >= 0 else len(stream)].decode("latin-1")
        else:
            raise Failure("unknown record %r at byte %d of the report" % (kind, at - 1))
    return disk, frames, None, None


def floppy_in_drive(image, drive_type):
    """The 1.44 MB image in a drive of another type, which the BIOS reports as the drive's geometry."""
    return ["-drive", "file=%s,format=raw,if=none,id=floppy,snapshot=on" % image,
            "-device", "floppy,drive=floppy,unit=0,drive-type=%s" % drive_type]


def emulator_command(machine, image, out, report):
    if machine.startswith("qemu"):
        drive = {"qemu-floppy": ["-drive", "file=%s,format=raw,if=floppy" % image],
                 "qemu-floppy-288": floppy_in_drive(image, "288"),
                 "qemu-floppy-120": floppy_in_drive(image, "120"),
                 "qemu-disk": ["-drive", "file=%s,format=raw,if=ide,index=0,media=disk" % image],
                 "qemu-disk-chs": ["-drive", "file=%s,format=raw,if=none,id=disk" % image,
                                   "-device", "ide-hd,drive=disk,cyls=3,heads=16,secs=63"]}[machine]
        return ["qemu-system-i386", "-cpu", "486", "-m", "4", "-display", "none", "-no-reboot"] + drive + [
                "-boot", "a" if "floppy" in machine else "c",
                "-debugcon", "file:" + report, "-device", "isa-debug-exit,iobase=0xf4,iosize=4",
                "-monitor", "none", "-serial", "none", "-parallel", "none"]
    rc = os.path.join(out, "bochsrc")
    if machine == "bochs-floppy":
        disk = 'floppya: 1_44="%s", status=inserted' % image
    else:
        disk = 'ata0-master: type=disk, path="%s", mode=flat, cylinders=80, heads=2, spt=18, translation=none' % image
    with open(rc, "w") as f:
        f.write("\n".join([
            "megs: 16",
            "cpu: model=pentium, ips=100000000",
            "romimage: file=/usr/share/bochs/BIOS-bochs-latest",
            "vgaromimage: file=/usr/share/vgabios/vgabios.bin",
            disk,
            "boot: " + ("floppy" if machine == "bochs-floppy" else "disk"),
            # Debian's Bochs has no nogui library: the terminal one, on a
            # pseudo-terminal that nobody looks at.
            "display_library: term",
            "clock: sync=none",
            "port_e9_hack: enabled=1",
            "log: " + os.path.join(out, "bochs.log"),
            "panic: action=fatal",
            "error: action=report",
            "info: action=report",
            "debug: action=ignore",
            "",
        ]))
    # Debian's Bochs is built with its debugger, which waits for a command.
    commands = os.path.join(out, "bochs-commands")
    with open(commands, "w") as f:
        f.write("continue\nquit\n")
    return ["bochs", "-q", "-f", rc, "-rc", commands]


def drain(descriptor):
    try:
        while os.read(descriptor, 65536):
            pass
    except OSError:
        pass


def run_reporting(machine, image, out):
    report = os.path.join(out, "report.bin")
    if os.path.exists(report):
        os.remove(report)
    command = emulator_command(machine, image, out, report)
    started = time.monotonic()
    stdin = subprocess.DEVNULL
    report_file = subprocess.DEVNULL
    terminal = None
    if machine.startswith("bochs"):
        # Bochs writes port E9h to its standard output and draws on the
        # terminal, which is read and dropped so that it never blocks.
        report_file = open(report, "wb")
        terminal, stdin = pty.openpty()
        threading.Thread(target=drain, args=(terminal,), daemon=True).start()
    env = dict(os.environ, TERM="xterm")
    with open(os.path.join(out, "emulator.err"), "wb") as err:
        process = subprocess.Popen(command, stdin=stdin, stdout=report_file, stderr=err, env=env,
                                   start_new_session=True)
        if terminal is not None:
            os.close(stdin)
        try:
            status = process.wait(timeout=RUN_DEADLINE)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Failure("%s did not end within %.0f s" % (machine, RUN_DEADLINE))
    if terminal is not None:
        report_file.close()
    seconds = time.monotonic() - started
    with open(report, "rb") as f:
        return f.read(), status, seconds


def check_reporting(args):
    frames_expected, end_expected = host_trace(args.render, args.esc_at, args.out)
    image = patched_image(args.image, args.esc_at, args.report_frames, args.out, args.machine == "qemu-disk-chs")
    stream, status, seconds = run_reporting(args.machine, image, args.out)
    disk, frames, end, failure = parse_report(stream)
    if failure is not None:
        raise Failure("the run failed after %d frames: %s" % (len(frames), failure))
    if end is None:
        raise Failure("the run did not end (%d frames reported, emulator status %d)" % (len(frames), status))
    # The run ends by the loader's shutdown: QEMU's debug exit gives 1 for
    # the 0 written to it; Bochs logs its shutdown port's request.
    if args.machine.startswith("qemu") and status != 1:
        raise Failure("QEMU ended with status %d, not by the loader's shutdown" % status)
    if args.machine.startswith("bochs"):
        with open(os.path.join(args.out, "bochs.log"), errors="replace") as log:
            if "shutdown requested" not in log.read():
                raise Failure("Bochs ended with status %d, not by the loader's shutdown" % status)
    expected_drive = 0x00 if "floppy" in args.machine else 0x80
    if disk["drive"] != expected_drive:
        raise Failure("booted from drive %02Xh, not %02Xh" % (disk["drive"], expected_drive))
    # A floppy is read as its own BPB says, whatever the drive is.
    if expected_drive == 0x00 and (disk["lba"], disk["sectors"], disk["heads"]) != (False, 18, 2):
        raise Failure("the floppy was not read by CHS with the BPB's geometry: %r" % disk)
    if args.machine == "qemu-disk-chs" and (disk["lba"], disk["sectors"], disk["heads"]) != (False, 63, 16):
        raise Failure("the disk was not read by CHS with the BIOS's geometry: %r" % disk)
    wanted = min(args.report_frames, end_expected["frames"])
    if len(frames) != wanted:
        raise Failure("%d frames reported, %d expected" % (len(frames), wanted))
    for number, (palette, frame) in enumerate(frames, start=1):
        line = frames_expected[number]
        if sha256(frame) != line["frame_sha256"]:
            raise Failure("frame %d differs from the host build's" % number)
        if sha256(palette) != line["palette_sha256"]:
            raise Failure("the palette of frame %d differs from the host build's" % number)
    for key in ("frames", "video_mode", "cursor", "exit_code"):
        if end[key] != end_expected[key]:
            raise Failure("end %s: %r, the host build's %r" % (key, end[key], end_expected[key]))
    if sha256(end["text"]) != end_expected["text_sha256"]:
        raise Failure("the end screen differs from the host build's")
    row, column = end["cursor"]
    if end["crtc_cursor"] != row * 80 + column:
        raise Failure("the CRT controller's cursor is at %d, not row %d column %d" % (end["crtc_cursor"], row, column))
    print("%s: drive %02Xh read by %s (%d sectors a track, %d heads); %d frames, %d of them checked (frame buffer "
          "and palette), the end screen, cursor %d,%d and exit code %d equal the host build's; %.1f s"
          % (args.machine, disk["drive"], "LBA" if disk["lba"] else "CHS", disk["sectors"], disk["heads"],
             end["frames"], len(frames), row, column, end["exit_code"], seconds))


class Monitor:
    """QEMU's human monitor on a pipe."""

    def __init__(self, process):
        self.process = process

    def command(self, text):
        self.process.stdin.write((text + "\n").encode())
        self.process.stdin.flush()

    def memory(self, address, size, path):
        if os.path.exists(path):
            os.remove(path)
        self.command('pmemsave 0x%x %d "%s"' % (address, size, path))
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if os.path.exists(path) and os.path.getsize(path) == size:
                with open(path, "rb") as f:
                    return f.read()
            time.sleep(0.02)
        raise Failure("QEMU's monitor did not save memory")


class Keyboard:
    """QEMU's keyboard through its machine protocol (QMP) on a Unix socket,
    which presses and releases keys one event at a time, as a keyboard
    does: a key held is its press again and again, with no release."""

    def __init__(self, path):
        deadline = time.monotonic() + 10
        while True:
            try:
                self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                self.socket.connect(path)
                break
            except OSError:
                self.socket.close()
                if time.monotonic() > deadline:
                    raise Failure("QEMU's QMP socket does not answer")
                time.sleep(0.05)
        self.stream = self.socket.makefile("rwb")
        self.reply()  # the greeting
        self.execute({"execute": "qmp_capabilities"})

    def reply(self):
        while True:
            line = self.stream.readline()
            if not line:
                raise Failure("QEMU closed its QMP socket")
            message = json.loads(line)
            if "event" not in message:
                return message

    def execute(self, command):
        self.stream.write((json.dumps(command) + "\n").encode())
        self.stream.flush()
        answer = self.reply()
        if "return" not in answer:
            raise Failure("QMP refused %r: %r" % (command, answer))

    def key(self, name, down):
        self.execute({"execute": "input-send-event", "arguments": {"events": [
            {"type": "key", "data": {"down": down, "key": {"type": "qcode", "data": name}}}]}})

    def close(self):
        self.stream.close()
        self.socket.close()


PROBE_LINE = "probe: psp ok entry ok stack ok relocations ok"
UNPROVIDED_LINE = "twirl stopped: DOS function 09h is not provided here."


def text_line(screen, row):
    return bytes(screen[row * ROW_BYTES:(row + 1) * ROW_BYTES][0::2]).decode("cp437").rstrip()


def start_qemu_with_monitor(image, out, drive=None, qmp=None, boot="a"):
    drive = drive or ["-drive", "file=%s,format=raw,if=floppy,snapshot=on" % image]
    command = ["qemu-system-i386", "-cpu", "486", "-m", "4", "-display", "none"] + drive + ["-boot", boot,
               "-monitor", "stdio", "-serial", "none", "-parallel", "none"]
    if qmp:
        command += ["-qmp", "unix:%s,server=on,wait=off" % qmp]
    log = open(os.path.join(out, "qemu.out"), "wb")
    process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    return process


def stop_qemu(process):
    if process.poll() is None:
        process.kill()
        process.wait()


DISK_ERROR_LINE = "twirl: disk read error"
SHORT_DISK_SECTORS = 64
UNREADABLE_LINE = "twirl: this disk could not be read (no program where TWIRL.EXE should be)."


def check_stops(args):
    """A disk the PC cannot read as it should: one line that says so, never one that blames the program."""
    with open(args.image, "rb") as f:
        data = bytearray(f.read())
    drive = None
    boot = "a"
    if args.machine == "qemu-short-disk":
        # A hard disk that ends inside TWIRL.EXE, as an image whose writing
        # stopped there: its header reads, the rest of it cannot.
        expected = DISK_ERROR_LINE
        path = os.path.join(args.out, "short.img")
        with open(path, "wb") as f:
            f.write(data[:SHORT_DISK_SECTORS * 512])
        drive = ["-drive", "file=%s,format=raw,if=ide,index=0,media=disk,snapshot=on" % path]
        boot = "c"
    else:
        # The program's first sector reads as blank, as from a disk written wrongly.
        expected = UNREADABLE_LINE
        at = next((n for n in range(0, len(data), 512) if data[n:n + 2] == b"MZ"), None)
        if at is None:
            raise Failure("no MZ header on a sector boundary of " + args.image)
        data[at:at + 512] = bytes(512)
        path = os.path.join(args.out, "unreadable.img")
        with open(path, "wb") as f:
            f.write(data)
        args.image = path
    process = start_qemu_with_monitor(args.image, args.out, drive, boot=boot)
    try:
        monitor = Monitor(process)
        dump = os.path.join(args.out, "memory.bin")
        lines = lambda: [text_line(monitor.memory(0xB8000, TEXT_BYTES, dump), row) for row in range(25)]
        said = lambda: [line for line in lines() if line.startswith("twirl")]
        wait_for("a line from twirl", said, timeout=RUN_DEADLINE)
        time.sleep(0.5)  # the whole line, and nothing after it
        said = said()
        if said != [expected]:
            raise Failure("the PC says %r, not %r" % (said, expected))
        print("%s: the PC stops with %r" % (args.machine, expected))
    finally:
        stop_qemu(process)


def check_layout(args):
    with open(args.image, "rb") as f:
        image = f.read()
    if len(image) != 1474560:
        raise Failure("the image is %d bytes" % len(image))
    if image[510:512] != b"\x55\xaa":
        raise Failure("no boot signature")
    entries = [image[0x1BE + 16 * n:0x1BE + 16 * (n + 1)] for n in range(4)]
    status, kind = entries[0][0], entries[0][4]
    first, count = struct.unpack("<II", entries[0][8:16])
    if (status, kind, first, count) != (0x80, 0x01, 0, 2880) or any(any(entry) for entry in entries[1:]):
        raise Failure("the partition table is not one active FAT12 partition of the whole disk")
    fsck = subprocess.run(["fsck.fat", "-n", args.image], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if fsck.returncode != 0:
        raise Failure("fsck.fat finds the volume damaged:\n" + fsck.stdout)
    copy = os.path.join(args.out, "TWIRL.EXE")
    if os.path.exists(copy):
        os.remove(copy)
    subprocess.run(["mcopy", "-n", "-i", args.image, "::TWIRL.EXE", copy], check=True)
    with open(copy, "rb") as f, open(args.exe, "rb") as g:
        if f.read() != g.read():
            raise Failure("TWIRL.EXE on the volume differs from " + args.exe)
    reserved, skipped = check_read_sectors(image)
    print("layout: 1,474,560 bytes, one active partition of the whole disk, a clean FAT12 volume holding TWIRL.EXE "
          "byte for byte; the boot sector, the %d sectors after it and TWIRL.EXE's clusters in sectors 1-%d of their "
          "tracks, %d sectors of the file's span skipped" % (reserved - 1, READ_SECTORS, skipped))


TRACK_SECTORS = 18  # a 1.44 MB floppy's
READ_SECTORS = 15  # of each track: a 1.2 MB drive's BIOS reads no more
FAT12_BAD = 0xFF7


def check_read_sectors(image):
    """What the boot sector and the loader read (the reserved sectors and
    TWIRL.EXE's clusters) lies in sectors 1-15 of their tracks, and every
    cluster in sectors 16-18 is marked bad. Returns the reserved sectors and
    the sectors skipped inside the file's span."""
    (_, cluster_sectors, reserved, fats, root_entries, total, _, fat_sectors, track, heads) = struct.unpack_from(
        "<HBHBHHBHHH", image, 11)
    if (track, heads, cluster_sectors) != (TRACK_SECTORS, 2, 1):
        raise Failure("the BPB gives %d sectors a track, %d heads, %d sectors a cluster"
                      % (track, heads, cluster_sectors))
    read = lambda sector: sector % TRACK_SECTORS < READ_SECTORS
    if not all(read(sector) for sector in range(reserved)):
        raise Failure("the loader's sectors reach past sector %d of the track" % READ_SECTORS)
    fat_bytes = fat_sectors * 512
    copies = [image[(reserved + n * fat_sectors) * 512:][:fat_bytes] for n in range(fats)]
    if any(copy != copies[0] for copy in copies):
        raise Failure("the FAT's copies differ")
    fat = copies[0]
    entry = lambda n: (struct.unpack_from("<H", fat, n * 3 // 2)[0] >> (4 * (n & 1))) & 0xFFF
    root = (reserved + fats * fat_sectors) * 512
    first_data = reserved + fats * fat_sectors + root_entries * 32 // 512
    sector_of = lambda cluster: first_data + cluster - 2
    clusters = range(2, 2 + total - first_data)
    unmarked = [n for n in clusters if not read(sector_of(n)) and entry(n) != FAT12_BAD]
    if unmarked:
        raise Failure("%d clusters in sectors a 1.2 MB drive cannot read are not marked bad, the first %d"
                      % (len(unmarked), unmarked[0]))
    names = [image[root + 32 * n:root + 32 * n + 11] for n in range(root_entries)]
    if b"TWIRL   EXE" not in names:
        raise Failure("no TWIRL.EXE in the root directory")
    at = root + 32 * names.index(b"TWIRL   EXE")
    cluster = struct.unpack_from("<H", image, at + 26)[0]
    chain = []
    while cluster < 0xFF8:
        if cluster not in clusters or cluster in chain:
            raise Failure("TWIRL.EXE's chain leaves the volume at cluster %d" % cluster)
        if not read(sector_of(cluster)):
            raise Failure("TWIRL.EXE's cluster %d lies in sector %d of its track"
                          % (cluster, sector_of(cluster) % TRACK_SECTORS + 1))
        chain.append(cluster)
        cluster = entry(cluster)
    return reserved, chain[-1] - chain[0] + 1 - len(chain)


def check_probe(args):
    process = start_qemu_with_monitor(args.image, args.out)
    try:
        monitor = Monitor(process)
        dump = os.path.join(args.out, "memory.bin")
        screen = lambda: monitor.memory(0xB8000, TEXT_BYTES, dump)
        stopped = wait_for("the loader's line on row 24",
                           lambda: (lambda s: s if text_line(s, 24) == UNPROVIDED_LINE else None)(screen()),
                           timeout=RUN_DEADLINE)
        if text_line(stopped, 0) != PROBE_LINE:
            raise Failure("the probe found: %r" % text_line(stopped, 0))
        time.sleep(0.5)
        if text_line(screen(), 1) != "":
            raise Failure("the program ran on after the DOS call: %r" % text_line(screen(), 1))
        print("qemu-probe: %r; %r" % (PROBE_LINE, UNPROVIDED_LINE))
    finally:
        stop_qemu(process)


def check_shipped(args):
    with open(args.image, "rb") as f:
        if f.read().find(SETTINGS_MARK) >= 0:
            raise Failure(args.image + " holds the test hooks")
    with open(os.path.join(args.assets, "exit_screen.bin"), "rb") as f:
        stored_screen = f.read()
    dump = os.path.join(args.out, "memory.bin")
    process = start_qemu_with_monitor(args.image, args.out)
    try:
        monitor = Monitor(process)
        bda = lambda: monitor.memory(0x449, 1, dump)[0]  # the BIOS's video mode
        wait_for("mode 13h", lambda: bda() == 0x13, timeout=RUN_DEADLINE)
        time.sleep(1.0)  # well into the animation
        # A loaded host's QEMU may lose a key typed into the monitor: Esc
        # again while the demo still runs, seconds apart, so that a second
        # one can only land in the fade-out, where the loader drops it.
        pressed = 0.0
        def ended():
            nonlocal pressed
            if bda() == 0x13:
                if time.monotonic() - pressed > 5.0:
                    monitor.command("sendkey esc")
                    pressed = time.monotonic()
                return None
            s = monitor.memory(0xB8000, TEXT_BYTES, dump)
            return s if bda() == 3 and text_line(s, 24) == RESTART_LINE else None
        text_row = lambda screen, n: screen[n * ROW_BYTES:(n + 1) * ROW_BYTES]
        screen = wait_for("the end screen and the loader's line", ended, timeout=RUN_DEADLINE)
        if screen[:24 * ROW_BYTES] != stored_screen[:24 * ROW_BYTES]:
            raise Failure("rows 0-23 of the end screen differ from the stored end screen")
        if any(attribute != 0x07 for attribute in text_row(screen, 24)[1::2]):
            raise Failure("the loader's line is not light grey on black")
        column, row = monitor.memory(0x450, 2, dump)
        if (row, column) != (22, 79):
            raise Failure("the cursor is at row %d, column %d" % (row, column))
        # Nothing happens until a key: then the PC restarts, boots the
        # image again and the demo is back in mode 13h.
        time.sleep(0.5)
        if bda() != 3 or text_line(monitor.memory(0xB8000, TEXT_BYTES, dump), 24) != RESTART_LINE:
            raise Failure("the end screen did not stay")
        started = time.monotonic()
        monitor.command("sendkey spc")
        wait_for("the restart and the demo again", lambda: bda() == 0x13, timeout=60)
        print("qemu-shipped: Esc ended the demo, the end screen stayed with the loader's line on row 24, and a key "
              "restarted the PC, which booted the demo again %.2f s later" % (time.monotonic() - started))
    finally:
        stop_qemu(process)


TYPEMATIC_DELAY = 0.5  # a keyboard's default: 500 ms, then
TYPEMATIC_PERIOD = 1 / 30.0  # 30 presses a second


def check_held_esc(args):
    """Esc held down from the demo, through the fade-out and on over the end
    screen: its repeated presses do not restart the PC; a key pressed after
    it is let go does."""
    dump = os.path.join(args.out, "memory.bin")
    qmp = os.path.join(args.out, "qmp.socket")
    if os.path.exists(qmp):
        os.remove(qmp)
    process = start_qemu_with_monitor(args.image, args.out, qmp=qmp)
    keyboard = None
    try:
        monitor = Monitor(process)
        keyboard = Keyboard(qmp)
        bda = lambda: monitor.memory(0x449, 1, dump)[0]  # the BIOS's video mode
        end_screen = lambda: bda() == 3 and text_line(monitor.memory(0xB8000, TEXT_BYTES, dump), 24) == RESTART_LINE
        wait_for("mode 13h", lambda: bda() == 0x13, timeout=RUN_DEADLINE)
        time.sleep(1.0)  # well into the animation
        keyboard.key("esc", True)
        time.sleep(TYPEMATIC_DELAY)
        # Repeats until the end screen has stood for this long under them.
        held_over_end = 3.0
        repeats = 0
        shown_at = None
        deadline = time.monotonic() + RUN_DEADLINE
        while shown_at is None or time.monotonic() - shown_at < held_over_end:
            if time.monotonic() > deadline:
                raise Failure("the end screen never came while Esc was held")
            keyboard.key("esc", True)
            repeats += 1
            if repeats % 6 == 0:
                on_end_screen = end_screen()
                if shown_at is None and on_end_screen:
                    shown_at = time.monotonic()
                elif shown_at is not None and not on_end_screen:
                    raise Failure("Esc held %.1f s over the end screen restarted the PC (mode %02Xh)"
                                  % (time.monotonic() - shown_at, bda()))
            time.sleep(TYPEMATIC_PERIOD)
        keyboard.key("esc", False)
        time.sleep(0.5)
        if not end_screen():
            raise Failure("letting Esc go restarted the PC")
        # The held key pressed anew counts.
        keyboard.key("esc", True)
        keyboard.key("esc", False)
        wait_for("the restart and the demo again", lambda: bda() == 0x13, timeout=60)
        print("qemu-held-esc: Esc held, %d repeats of its press, %.1f s of them over the end screen, which stayed; "
              "let go and pressed again, it restarted the PC" % (repeats, held_over_end))
    finally:
        if keyboard is not None:
            keyboard.close()
        stop_qemu(process)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--machine", required=True, choices=["qemu-floppy", "qemu-floppy-288", "qemu-floppy-120", "qemu-disk", "qemu-disk-chs", "bochs-floppy", "bochs-disk", "qemu-shipped", "qemu-held-esc", "qemu-probe", "qemu-unreadable", "qemu-short-disk", "layout"])
    parser.add_argument("--image", required=True)
    parser.add_argument("--render")
    parser.add_argument("--assets")
    parser.add_argument("--exe")
    parser.add_argument("--out", required=True)
    parser.add_argument("--esc-at", type=int, default=3)
    parser.add_argument("--report-frames", type=int, default=0xFFFF)
    args = parser.parse_args()
    if args.machine == "layout":
        needed = ["fsck.fat", "mcopy"]
    else:
        needed = ["bochs" if args.machine.startswith("bochs") else "qemu-system-i386"]
    for program in needed:
        if shutil.which(program) is None:
            print("SKIPPED: %s is not installed" % program)
            return SKIPPED
    os.makedirs(args.out, exist_ok=True)
    try:
        if args.machine == "qemu-shipped":
            check_shipped(args)
        elif args.machine == "qemu-held-esc":
            check_held_esc(args)
        elif args.machine in ("qemu-short-disk", "qemu-unreadable"):
            check_stops(args)
        elif args.machine == "qemu-probe":
            check_probe(args)
        elif args.machine == "layout":
            check_layout(args)
        else:
            check_reporting(args)
    except (Failure, subprocess.CalledProcessError) as error:
        print("FAILED: %s" % error)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
