#!/usr/bin/env python3
"""Checks what `cmake --install` and `cpack -G DEB` make of a build.

The installed tree and the .deb must hold the programs, the twirl(6) and
twirl-render(1) man pages (which must render and name every option of
--help), the desktop entry and its icon (the texture through the palette),
a DEP-5 copyright file with the licence and a Debian changelog. The .deb
keeps the programs in /usr/games, as a game's, and lintian finds neither
errors nor warnings in it. It is then installed with `apt-get install
./twirl_*.deb` in a root of its own (chroot) that holds only apt, dpkg and
the packages its Depends line names, and what those depend on, copied from
this system; there `twirl --version` and a headless `twirl-render run`
must work, and `apt-get remove` and `apt-get purge` must leave the root as
it was. Exits 77 (skipped) when a tool it needs is not installed.
"""

import argparse
import gzip
import hashlib
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from twirl_e2e import SKIPPED, Failure, check  # noqa: E402


TOOLS = {
    "cmake": "cmake",
    "cpack": "cmake",
    "dpkg": "dpkg",
    "dpkg-deb": "dpkg",
    "dpkg-query": "dpkg",
    "dpkg-shlibdeps": "dpkg-dev",
    "man": "man-db",
    "desktop-file-validate": "desktop-file-utils",
    "chroot": "coreutils",
    "lintian": "lintian",
    "apt-get": "apt",
}

PROGRAMS = ["twirl", "twirl-render"]
INSTALLED_FILES = [
    "share/man/man6/twirl.6.gz",
    "share/man/man1/twirl-render.1.gz",
    "share/applications/twirl.desktop",
    "share/icons/hicolor/256x256/apps/twirl.png",
    "share/doc/twirl/copyright",
    "share/doc/twirl/changelog.Debian.gz",
]
DEP5_FORMAT = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
CONTACT = re.compile(r"^[^<>@\s][^<>@]*<[^<>@\s]+@[^<>@\s]+\.[a-z]+>$")


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def run_ok(args, **kwargs):
    result = run(args, **kwargs)
    check(result.returncode == 0,
          f"{' '.join(args)} exited {result.returncode}:\n{result.stdout}{result.stderr}")
    return result


def dac_to_8bit(value):
    return ((value & 0x3F) * 255 + 31) // 63


def decode_png_rgb(path):
    """Width, height and RGB bytes of an 8-bit RGB, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check(depth == 8 and colour == 2 and interlace == 0, f"{path} is not 8-bit RGB, non-interlaced")
    raw = zlib.decompress(idat)
    stride = width * 3
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 3] if x >= 3 else 0
            b = previous[x]
            c = previous[x - 3] if x >= 3 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + predictor) & 0xFF
        out += line
        previous = line
    return width, height, bytes(out)


def check_installed_tree(prefix, source_dir, version):
    for name in INSTALLED_FILES + [f"bin/{program}" for program in PROGRAMS]:
        check(os.path.isfile(os.path.join(prefix, name)), f"the installed tree has no {name}")
    for name in PROGRAMS:
        check(os.access(os.path.join(prefix, "bin", name), os.X_OK), f"bin/{name} is not executable")
    documents = sorted(os.listdir(os.path.join(prefix, "share/doc/twirl")))
    check(documents == ["changelog.Debian.gz", "copyright"], f"share/doc/twirl holds {documents}")
    check(not os.path.exists(os.path.join(prefix, "share/lintian")), "lintian's overrides are installed outside the .deb")
    shown = run_ok([os.path.join(prefix, "bin/twirl"), "--version"]).stdout
    check(shown == f"twirl {version}\n", f"twirl --version says {shown!r}")

    desktop = os.path.join(prefix, "share/applications/twirl.desktop")
    run_ok(["desktop-file-validate", desktop])
    with open(desktop) as f:
        entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
    check(entry.get("Exec", "").split()[0] == "twirl", f"Exec is {entry.get('Exec')!r}")
    check(entry.get("Icon") == "twirl", f"Icon is {entry.get('Icon')!r}")
    check(entry.get("Terminal") == "false", "the desktop entry does not say Terminal=false")
    check("Game" in entry.get("Categories", "").split(";"), "the desktop entry is not in Game")

    width, height, rgb = decode_png_rgb(os.path.join(prefix, "share/icons/hicolor/256x256/apps/twirl.png"))
    check((width, height) == (256, 256), f"the icon is {width}x{height}")
    with open(os.path.join(source_dir, "assets/texture.raw"), "rb") as f:
        texture = f.read()
    with open(os.path.join(source_dir, "assets/palette.pal"), "rb") as f:
        palette = f.read()
    expected = bytes(dac_to_8bit(palette[3 * index + c]) for index in texture for c in range(3))
    check(rgb == expected, "the icon is not the texture through the palette")

    with open(os.path.join(source_dir, "LICENSE")) as f:
        licence = f.read()
    check(licence.startswith("MIT License") and "Copyright (c) 2026 the twirl authors" in licence,
          "LICENSE is not the MIT licence of the twirl authors")
    check_copyright(os.path.join(prefix, "share/doc/twirl/copyright"), licence)


def check_copyright(path, licence):
    """A DEP-5 file: every file under the Expat licence, whose text is LICENSE's."""
    with open(path) as f:
        text = f.read()
    paragraphs = text.strip("\n").split("\n\n")
    check(paragraphs[0].split("\n")[0] == DEP5_FORMAT, f"copyright starts {paragraphs[0][:80]!r}")
    files = dict(line.split(": ", 1) for line in paragraphs[1].split("\n"))
    check(files.get("Files") == "*" and files.get("License") == "Expat" and
          files.get("Copyright") == "2026 the twirl authors", f"copyright's Files paragraph: {paragraphs[1]!r}")
    lines = paragraphs[2].split("\n")
    check(lines[0] == "License: Expat", f"copyright's licence paragraph starts {lines[0]!r}")
    body = "\n".join("" if line == " ." else line[1:] for line in lines[1:])
    permission = licence[licence.index("Permission is hereby granted"):].strip()
    check(all(line.startswith(" ") for line in lines[1:]) and body == permission,
          "copyright's Expat text is not LICENSE's")


def check_changelog(path, version, maintainer):
    """The Debian changelog: its top entry is this version, signed by the Maintainer."""
    with gzip.open(path, "rt") as f:
        entry = f.read().split("\n\n")
    check(re.match(rf"twirl \({re.escape(version)}\) unstable; urgency=\w+$", entry[0]),
          f"the changelog starts {entry[0]!r}, not version {version}")
    signature = next((part for part in entry if part.startswith(" -- ")), "")
    check(signature.startswith(f" -- {maintainer}  "), f"the changelog is signed {signature!r}, not {maintainer!r}")

def check_man_page(page, program, section):
    env = dict(os.environ, MANWIDTH="80", LANG="C.UTF-8")
    env.pop("MANPAGER", None)
    env.pop("PAGER", None)
    result = run(["man", "--warnings", "-P", "cat", "-l", page], env=env)
    check(result.returncode == 0, f"man -l {page} exited {result.returncode}: {result.stderr}")
    check(result.stderr == "", f"man -l {page} warns:\n{result.stderr}")
    text = result.stdout
    name = os.path.basename(program)
    check(text.startswith(f"{name}({section})"), f"the man page starts {text[:40]!r}")
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "EXIT STATUS"):
        check(re.search(rf"^{heading}$", text, re.M), f"{name}({section}) has no {heading} section")
    # Every option that --help lists is in the man page.
    options = set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", run_ok([program, "--help"]).stdout))
    check(len(options) >= 5, f"{name} --help lists only {sorted(options)}")
    # Each has an entry of its own, under OPTIONS or the section of its
    # command: a heading line, indented less than the text under it.
    headings = set()
    for line in text.splitlines():
        if re.match(r"^ {7}-", line):
            headings |= set(re.findall(r"(?<![\w-])(--?[a-z][\w-]*)", line))
    for option in options:
        check(option in headings, f"{name}({section}) has no entry for {option} (entries: {sorted(headings)})")


def depends_of(deb):
    return run_ok(["dpkg-deb", "-f", deb, "Depends"]).stdout.strip()


def check_deb_contents(deb):
    listing = run_ok(["dpkg-deb", "-c", deb]).stdout
    paths = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    for name in INSTALLED_FILES + [f"games/{program}" for program in PROGRAMS] + ["share/lintian/overrides/twirl"]:
        check(f"./usr/{name}" in paths, f"the .deb has no /usr/{name}")
    for path in paths:
        check(path.startswith("./usr/") or path == "./", f"the .deb holds {path}, outside /usr")
        check(not path.startswith("./usr/bin"), f"the .deb holds {path}: a game's programs are in /usr/games")
        check(not re.search(r"README|LICENSE", path), f"the .deb holds {path}, not documentation of the package")
    fields = run_ok(["dpkg-deb", "-f", deb, "Package", "Section", "Architecture"]).stdout
    check("Package: twirl\n" in fields and "Section: games\n" in fields, f"control fields:\n{fields}")
    depends = depends_of(deb)
    for library in ("libsdl2", "libpng", "libgif"):
        check(re.search(rf"(^|, ){library}", depends), f"Depends names no {library}*: {depends}")
    info = run_ok(["dpkg-deb", "-I", deb]).stdout
    check("Depends: " + depends in info, "dpkg-deb -I does not show the Depends line")


class InstalledPackages:
    """The packages installed on this system, with what each provides."""

    def __init__(self):
        listing = run_ok(["dpkg-query", "-W", "-f=${Package}\t${Provides}\t${db:Status-Abbrev}\n"]).stdout
        self.installed = set()
        self.providers = {}
        for line in listing.splitlines():
            name, provides, status = line.split("\t")
            if not status.startswith("ii"):
                continue
            self.installed.add(name)
            for provided in provides.split(","):
                provided = provided.strip().split(" ")[0]
                if provided:
                    self.providers.setdefault(provided, name)

    def resolve(self, group):
        """The installed package that satisfies one of the alternatives."""
        for alternative in group.split("|"):
            name = alternative.strip().split(" ")[0].split(":")[0]
            if name in self.installed:
                return name
            if name in self.providers:
                return self.providers[name]
        raise Failure(f"no installed package satisfies {group.strip()!r}")

    def closure(self, depends):
        todo = [self.resolve(group) for group in depends.split(",") if group.strip()]
        seen = set()
        while todo:
            name = todo.pop()
            if name in seen:
                continue
            seen.add(name)
            fields = run_ok(["dpkg-query", "-W", "-f=${Depends}, ${Pre-Depends}", name]).stdout
            todo += [self.resolve(group) for group in fields.split(",") if group.strip()]
        return seen


def copy_package_files(package, root):
    for path in run_ok(["dpkg", "-L", package]).stdout.splitlines():
        if not path.startswith("/") or path.startswith(("/usr/share/doc", "/usr/share/man", "/usr/share/locale")):
            continue
        target = root + path
        if os.path.islink(path):
            if os.path.isdir(path):
                # A merged /usr: /lib64 and the like are links to folders.
                os.makedirs(root + os.path.realpath(path), exist_ok=True)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if not os.path.lexists(target):
                os.symlink(os.readlink(path), target)
        elif os.path.isdir(path):
            os.makedirs(target, exist_ok=True)
        elif os.path.isfile(path):
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(path, target)


def make_root_with(packages, root):
    """A root holding these packages' files and a dpkg database that lists them."""
    admin = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, folder), exist_ok=True)
    open(os.path.join(admin, "available"), "w").close()
    stanzas = []
    for package in sorted(packages):
        copy_package_files(package, root)
        stanzas.append(run_ok(["dpkg-query", "-s", package]).stdout.strip() + "\n")
        listed = run_ok(["dpkg-query", "-W", "-f=${binary:Package}", package]).stdout
        with open(os.path.join(admin, "info", listed + ".list"), "w") as f:
            f.write(run_ok(["dpkg", "-L", package]).stdout)
    with open(os.path.join(admin, "status"), "w") as f:
        f.write("\n".join(stanzas))


# What apt needs in the root to install a .deb, beside the package's own
# dependencies: dpkg and the programs dpkg runs.
PACKAGE_TOOLS = "apt, dpkg, dash, coreutils, libc-bin, tar, diffutils, findutils, sed, grep"
# The package tools' own state and logs, which installing is meant to change,
# and the devices (where mknod is not allowed, apt makes a plain dev/null).
TOOL_STATE = ("var/lib/dpkg", "var/lib/apt", "var/cache/apt", "var/cache/debconf", "var/log", "tmp", "dev",
              "test-files")
# Where the test puts the .deb and what the programs write, in the root.
FILES = "test-files"


def snapshot(root):
    """Every path in the root outside TOOL_STATE: its type, mode and contents."""
    seen = {}
    for folder, folders, files in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative.startswith(TOOL_STATE):
            folders[:] = []
            continue
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            if os.path.islink(path):
                seen[os.path.join(relative, name)] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                seen[os.path.join(relative, name)] = ("folder", info.st_mode)
            else:
                with open(path, "rb") as f:
                    seen[os.path.join(relative, name)] = ("file", info.st_mode, hashlib.sha256(f.read()).hexdigest())
    return seen


def check_unchanged(before, root, what):
    after = snapshot(root)
    left = sorted(set(after) - set(before))
    gone = sorted(set(before) - set(after))
    changed = sorted(path for path in set(before) & set(after) if before[path] != after[path])
    check(not left and not gone and not changed,
          f"{what} left {left[:10]}, took away {gone[:10]}, changed {changed[:10]}")


def apt_in(root, *args):
    # The root has no user _apt to fetch with; the .deb is read as root.
    return run_ok(["chroot", root, "apt-get", "-y", "-q", "-o", "APT::Sandbox::User=root", *args],
                  env=dict(os.environ, DEBIAN_FRONTEND="noninteractive", PATH="/usr/sbin:/usr/bin:/sbin:/bin"))


def check_clean_root_install(deb, root, version, build_render):
    installed = InstalledPackages()
    needed = installed.closure(depends_of(deb) + ", " + PACKAGE_TOOLS)
    make_root_with(needed, root)
    for folder in ("tmp", "dev", "var/lib/apt/lists/partial", "var/cache/apt/archives/partial", "var/log/apt"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    os.chmod(os.path.join(root, "tmp"), 0o1777)
    try:
        os.mknod(os.path.join(root, "dev/null"), 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.chmod(os.path.join(root, "dev/null"), 0o666)
    except PermissionError:
        pass  # a container without CAP_MKNOD: apt and dpkg do without it
    if not os.path.lexists(os.path.join(root, "bin/sh")):
        os.symlink("dash", os.path.join(root, "bin/sh"))
    os.makedirs(os.path.join(root, FILES))
    before = snapshot(root)
    shutil.copy(deb, os.path.join(root, FILES))
    # apt resolves the Depends line against the root's own packages: no
    # index, no network, nothing forced.
    apt_in(root, "install", f"/{FILES}/{os.path.basename(deb)}")
    for program in PROGRAMS:
        check(os.path.isfile(os.path.join(root, "usr/games", program)), f"/usr/games/{program} is not installed")
    shown = run_ok(["chroot", root, "twirl", "--version"], env=dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin:/usr/games")).stdout
    check(shown == f"twirl {version}\n", f"twirl --version in the root says {shown!r}")
    run_ok(["chroot", root, "/usr/games/twirl-render", "run", "--esc-at", "70", "--trace", f"/{FILES}/trace.jsonl"])
    with open(os.path.join(root, FILES, "trace.jsonl")) as f:
        in_root = f.read()
    outside = os.path.join(root, "..", "build-trace.jsonl")
    run_ok([build_render, "run", "--esc-at", "70", "--trace", outside])
    with open(outside) as f:
        check(in_root == f.read(), "the packaged twirl-render's trace differs from the build's")
    run_ok(["chroot", root, "/usr/games/twirl-render", "record", "--esc-at", "5", "-o", f"/{FILES}/run.gif"])
    check(os.path.getsize(os.path.join(root, FILES, "run.gif")) > 0, "the packaged twirl-render made an empty GIF")

    apt_in(root, "remove", "twirl")
    check_unchanged(before, root, "apt-get remove twirl")
    # Installed anew, purged this time.
    apt_in(root, "install", f"/{FILES}/{os.path.basename(deb)}")
    apt_in(root, "purge", "twirl")
    check_unchanged(before, root, "apt-get purge twirl")
    status = run(["chroot", root, "dpkg-query", "-W", "-f=${db:Status-Abbrev}", "twirl"]).stdout.strip()
    check(status in ("", "un"), f"dpkg in the root still knows twirl as {status!r}")
    kept = [name for name in os.listdir(os.path.join(root, "var/lib/dpkg/info")) if name.startswith("twirl.")]
    check(not kept, f"dpkg in the root keeps {kept}")
    return len(needed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--twirl-render", required=True)
    args = parser.parse_args()

    missing = sorted({package for tool, package in TOOLS.items() if shutil.which(tool) is None})
    if missing:
        print(f"SKIP: needs the Debian packages {', '.join(missing)}")
        return SKIPPED
    if os.geteuid() != 0:
        print("SKIP: installing into a root of its own (chroot) needs root")
        return SKIPPED

    with tempfile.TemporaryDirectory(prefix="twirl-package-test-") as work:
        prefix = os.path.join(work, "installed")
        run_ok(["cmake", "--install", args.build_dir, "--prefix", prefix])
        check_installed_tree(prefix, args.source_dir, args.version)
        check_man_page(os.path.join(prefix, "share/man/man6/twirl.6.gz"), os.path.join(prefix, "bin/twirl"), 6)
        check_man_page(os.path.join(prefix, "share/man/man1/twirl-render.1.gz"),
                       os.path.join(prefix, "bin/twirl-render"), 1)
        print("installed tree: ok")

        packages = os.path.join(work, "packages")
        run_ok(["cpack", "-G", "DEB", "-B", packages, "--config", os.path.join(args.build_dir, "CPackConfig.cmake")])
        debs = [name for name in os.listdir(packages) if name.endswith(".deb")]
        check(len(debs) == 1, f"cpack made {debs}")
        deb = os.path.join(packages, debs[0])
        check_deb_contents(deb)
        fields = dict(line.split(": ", 1) for line in
                      run_ok(["dpkg-deb", "-f", deb, "Version", "Maintainer"]).stdout.strip().split("\n"))
        check(fields["Version"].startswith(args.version + "-"), f"Version {fields['Version']} has no Debian revision")
        check(CONTACT.match(fields["Maintainer"]), f"Maintainer {fields['Maintainer']!r} is not a name and an address")
        check_changelog(os.path.join(prefix, "share/doc/twirl/changelog.Debian.gz"), fields["Version"],
                        fields["Maintainer"])
        print(f"{debs[0]}: {os.path.getsize(deb)} bytes, Depends: {depends_of(deb)}")
        # Overrides, each with its reason, are in the package itself.
        found = run(["lintian", "--fail-on", "error,warning", deb])
        report = "\n".join(line for line in (found.stdout + found.stderr).splitlines()
                           if "running with root privileges" not in line)
        check(found.returncode == 0 and not report.strip(), f"lintian:\n{report}")
        print("lintian: no errors, no warnings")

        count = check_clean_root_install(deb, os.path.join(work, "root"), args.version, args.twirl_render)
        print(f"installed with apt-get into a root of its {count} packages; twirl --version and twirl-render "
              "run and record work there; apt-get remove and purge leave the root as it was")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
