#!/usr/bin/env python3
"""Checks what `cmake --install` and the Debian source package make.

The installed tree must hold the programs, the twirl(6) and twirl-render(1)
man pages (which must render and name every option of --help), the desktop
entry, its icons and the AppStream metainfo. `dpkg-buildpackage -us -uc`,
run on a copy of the sources, must make the source package, the twirl and
twirl-render packages and their dbgsym packages; `lintian --pedantic` must
print nothing (overrides, each with its reason, are in debian/), and
hardening-check must pass both programs. twirl holds the game (in
/usr/games) with its man page, desktop entry, icons with alpha at every
size and metainfo; twirl-render the lab tool (in /usr/bin); each depends on
the libraries it links only. Both are then installed with `apt-get install`
in a root of its own (chroot) that holds only apt, dpkg and the packages
their Depends lines name, and what those depend on, copied from this
system; there `twirl --version` and a headless `twirl-render run` must
work, and `apt-get remove` and `apt-get purge` must leave the root as it
was. The package is built with nocheck (the tests it would run are this
suite's own) and JOBS parallel jobs. Exits 77 (skipped) when a tool it
needs is not installed.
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
    "dpkg-buildpackage": "dpkg-dev",
    "dh": "debhelper",
    "hardening-check": "devscripts",
    "appstreamcli": "appstream",
    "dpkg": "dpkg",
    "dpkg-deb": "dpkg",
    "dpkg-query": "dpkg",
    "man": "man-db",
    "desktop-file-validate": "desktop-file-utils",
    "chroot": "coreutils",
    "lintian": "lintian",
    "apt-get": "apt",
}

PROGRAMS = ["twirl", "twirl-render"]
ICON_SIZES = [16, 32, 48, 64, 128, 256]
METAINFO = "share/metainfo/org.example.twirl.metainfo.xml"
# What each package holds under /usr, beside its folders and its
# /usr/share/doc/PACKAGE: exactly these.
PACKAGE_FILES = {
    "twirl": {"games/twirl", "share/man/man6/twirl.6.gz", "share/applications/twirl.desktop", METAINFO} |
    {f"share/icons/hicolor/{n}x{n}/apps/twirl.png" for n in ICON_SIZES},
    "twirl-render": {"bin/twirl-render", "share/man/man1/twirl-render.1.gz"},
}
# The libraries each links, and those it must not depend on.
LINKED = {"twirl": (["libsdl2", "zlib1g"], ["libpng", "libgif"]),
          "twirl-render": (["libpng", "libgif"], ["libsdl2"])}
SECTIONS = {"twirl": "games", "twirl-render": "graphics"}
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


def decode_png_rgba(path):
    """Width, height and RGBA bytes of an 8-bit RGBA, non-interlaced PNG."""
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
    check(depth == 8 and colour == 6 and interlace == 0, f"{path} is not 8-bit RGBA, non-interlaced")
    raw = zlib.decompress(idat)
    stride = width * 4
    out = bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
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


def check_installed_tree(prefix, version):
    """What `cmake --install` puts under a prefix of the user's own."""
    files = {path.replace("games/", "bin/") for path in PACKAGE_FILES["twirl"] | PACKAGE_FILES["twirl-render"]}
    for name in sorted(files):
        check(os.path.isfile(os.path.join(prefix, name)), f"the installed tree has no {name}")
    for name in PROGRAMS:
        check(os.access(os.path.join(prefix, "bin", name), os.X_OK), f"bin/{name} is not executable")
    shown = run_ok([os.path.join(prefix, "bin/twirl"), "--version"]).stdout
    check(shown == f"twirl {version}\n", f"twirl --version says {shown!r}")


def check_desktop_files(usr, source_dir):
    """The desktop entry, the metainfo and the icons of an unpacked twirl."""
    desktop = os.path.join(usr, "share/applications/twirl.desktop")
    run_ok(["desktop-file-validate", desktop])
    with open(desktop) as f:
        entry = dict(line.strip().split("=", 1) for line in f if "=" in line)
    check(entry.get("Exec", "").split()[0] == "twirl", f"Exec is {entry.get('Exec')!r}")
    check(entry.get("Icon") == "twirl", f"Icon is {entry.get('Icon')!r}")
    check(entry.get("Terminal") == "false", "the desktop entry does not say Terminal=false")
    check("Game" in entry.get("Categories", "").split(";"), "the desktop entry is not in Game")
    # The project has no site yet, so its addresses are not fetched.
    run_ok(["appstreamcli", "validate", "--pedantic", "--no-net", os.path.join(usr, METAINFO)])
    with open(os.path.join(usr, METAINFO)) as f:
        metainfo = f.read()
    check("<launchable type=\"desktop-id\">twirl.desktop</launchable>" in metainfo, "the metainfo launches no twirl.desktop")
    check("<screenshot" in metainfo, "the metainfo has no screenshot")

    with open(os.path.join(source_dir, "assets/texture.raw"), "rb") as f:
        texture = f.read()
    with open(os.path.join(source_dir, "assets/palette.pal"), "rb") as f:
        palette = f.read()
    for size in ICON_SIZES:
        width, height, rgba = decode_png_rgba(os.path.join(usr, f"share/icons/hicolor/{size}x{size}/apps/twirl.png"))
        check((width, height) == (size, size), f"the {size}px icon is {width}x{height}")
        alphas = rgba[3::4]
        check(alphas[0] == 0 and alphas[-1] == 0, f"the {size}px icon's corners are not transparent")
        check(sum(1 for a in alphas if a == 255) > size * size // 4, f"the {size}px icon is mostly transparent")
    # At full size each opaque pixel is the texel through the palette, and
    # the transparent ones are all of the corner texel's colour.
    _, _, rgba = decode_png_rgba(os.path.join(usr, "share/icons/hicolor/256x256/apps/twirl.png"))
    for i, index in enumerate(texture):
        alpha = rgba[4 * i + 3]
        check(alpha in (0, 255), f"icon pixel {i} is neither opaque nor transparent")
        if alpha == 255:
            expected = bytes(dac_to_8bit(palette[3 * index + c]) for c in range(3))
            check(rgba[4 * i:4 * i + 3] == expected, f"icon pixel {i} is not texel {index} through the palette")
        else:
            check(index == texture[0], f"icon pixel {i} (texel {index}) is transparent, not background")


def check_copyright(path, licence):
    """A DEP-5 file: every file under the Expat licence, whose text is LICENSE's."""
    with open(path) as f:
        text = f.read()
    paragraphs = text.strip("\n").split("\n\n")
    check(paragraphs[0].split("\n")[0] == DEP5_FORMAT, f"copyright starts {paragraphs[0][:80]!r}")
    files = dict(line.split(": ", 1) for line in paragraphs[1].split("\n"))
    check(files.get("Files") == "*" and files.get("License") == "Expat" and
          files.get("Copyright") == "2026 the twirl authors", f"copyright's Files paragraph: {paragraphs[1]!r}")
    expat = [p for p in paragraphs if p.startswith("License: Expat\n")]
    check(len(expat) == 1, "copyright has no licence paragraph for Expat")
    lines = expat[0].split("\n")
    body = "\n".join("" if line == " ." else line[1:] for line in lines[1:])
    permission = licence[licence.index("Permission is hereby granted"):].strip()
    check(all(line.startswith(" ") for line in lines[1:]) and body == permission,
          "copyright's Expat text is not LICENSE's")


def check_changelog(path, version, maintainer):
    """The changelog: its top entry is this version, signed by the Maintainer."""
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


def check_deb_contents(deb, package, version):
    listing = run_ok(["dpkg-deb", "-c", deb]).stdout
    paths = {line.split()[-1] for line in listing.splitlines() if line.strip()}
    files = {path[len("./usr/"):] for path in paths if not path.endswith("/")}
    documents = {f"share/doc/{package}/copyright", f"share/doc/{package}/changelog.gz"}
    check(files == PACKAGE_FILES[package] | documents,
          f"{package} holds {sorted(files - PACKAGE_FILES[package] - documents)} more and "
          f"{sorted(PACKAGE_FILES[package] | documents - files)} less than it should")
    for path in paths:
        check(path.startswith("./usr/") or path == "./", f"{package} holds {path}, outside /usr")
    fields = dict(line.split(": ", 1) for line in run_ok(
        ["dpkg-deb", "-f", deb, "Package", "Section", "Version", "Maintainer"]).stdout.strip().split("\n"))
    check(fields["Package"] == package and fields["Section"] == SECTIONS[package], f"{package}'s fields: {fields}")
    check(fields["Version"] == version, f"{package} is version {fields['Version']}, not {version}")
    check(CONTACT.match(fields["Maintainer"]), f"Maintainer {fields['Maintainer']!r} is not a name and an address")
    depends = depends_of(deb)
    linked, unlinked = LINKED[package]
    for library in linked:
        check(re.search(rf"(^|, ){library}", depends), f"{package}'s Depends names no {library}*: {depends}")
    for library in unlinked:
        check(not re.search(rf"(^|, ){library}", depends), f"{package} depends on {library}*, which it does not link")
    return fields


def check_lintian(changes):
    """lintian --pedantic on the .changes (its .dsc and .debs too) prints nothing."""
    found = run(["lintian", "--pedantic", "--display-info", changes])
    report = "\n".join(line for line in (found.stdout + found.stderr).splitlines()
                       if "running with root privileges" not in line)
    check(found.returncode == 0 and not report.strip(), f"lintian --pedantic:\n{report}")


def build_debian_packages(source_dir, work, jobs):
    """dpkg-buildpackage -us -uc on a copy of the sources: the files it made."""
    tree = os.path.join(work, "twirl")
    listed = run(["git", "-C", source_dir, "ls-files", "-z", "--cached", "--others", "--exclude-standard"])
    if listed.returncode == 0:
        for name in filter(None, listed.stdout.split("\0")):
            if os.path.isfile(os.path.join(source_dir, name)):
                os.makedirs(os.path.dirname(os.path.join(tree, name)), exist_ok=True)
                shutil.copy2(os.path.join(source_dir, name), os.path.join(tree, name))
    else:
        shutil.copytree(source_dir, tree, symlinks=True, ignore=shutil.ignore_patterns("build", ".git"))
    env = dict(os.environ, DEB_BUILD_OPTIONS=f"nocheck parallel={jobs}", DEB_BUILD_PROFILES="nocheck")
    run_ok(["dpkg-buildpackage", "-us", "-uc"], cwd=tree, env=env)
    return sorted(name for name in os.listdir(work) if os.path.isfile(os.path.join(work, name)))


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


def check_clean_root_install(debs, root, version, build_render):
    installed = InstalledPackages()
    needed = installed.closure(", ".join(depends_of(deb) for deb in debs) + ", " + PACKAGE_TOOLS)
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
    for deb in debs:
        shutil.copy(deb, os.path.join(root, FILES))
    deb_paths = [f"/{FILES}/{os.path.basename(deb)}" for deb in debs]
    # apt resolves the Depends lines against the root's own packages: no
    # index, no network, nothing forced.
    apt_in(root, "install", *deb_paths)
    for program in ("games/twirl", "bin/twirl-render"):
        check(os.path.isfile(os.path.join(root, "usr", program)), f"/usr/{program} is not installed")
    shown = run_ok(["chroot", root, "twirl", "--version"], env=dict(os.environ, PATH="/usr/sbin:/usr/bin:/sbin:/bin:/usr/games")).stdout
    check(shown == f"twirl {version}\n", f"twirl --version in the root says {shown!r}")
    run_ok(["chroot", root, "/usr/bin/twirl-render", "run", "--esc-at", "70", "--trace", f"/{FILES}/trace.jsonl"])
    with open(os.path.join(root, FILES, "trace.jsonl")) as f:
        in_root = f.read()
    outside = os.path.join(root, "..", "build-trace.jsonl")
    run_ok([build_render, "run", "--esc-at", "70", "--trace", outside])
    with open(outside) as f:
        check(in_root == f.read(), "the packaged twirl-render's trace differs from the build's")
    run_ok(["chroot", root, "/usr/bin/twirl-render", "record", "--esc-at", "5", "-o", f"/{FILES}/run.gif"])
    check(os.path.getsize(os.path.join(root, FILES, "run.gif")) > 0, "the packaged twirl-render made an empty GIF")

    apt_in(root, "remove", *PROGRAMS)
    check_unchanged(before, root, "apt-get remove twirl twirl-render")
    # Installed anew, purged this time.
    apt_in(root, "install", *deb_paths)
    apt_in(root, "purge", *PROGRAMS)
    check_unchanged(before, root, "apt-get purge twirl twirl-render")
    for package in PROGRAMS:
        status = run(["chroot", root, "dpkg-query", "-W", "-f=${db:Status-Abbrev}", package]).stdout.strip()
        check(status in ("", "un"), f"dpkg in the root still knows {package} as {status!r}")
    kept = [name for name in os.listdir(os.path.join(root, "var/lib/dpkg/info")) if name.startswith("twirl")]
    check(not kept, f"dpkg in the root keeps {kept}")
    return len(needed)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--twirl-render", required=True)
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("JOBS", "4")))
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
        check_installed_tree(prefix, args.version)
        check_man_page(os.path.join(prefix, "share/man/man6/twirl.6.gz"), os.path.join(prefix, "bin/twirl"), 6)
        check_man_page(os.path.join(prefix, "share/man/man1/twirl-render.1.gz"),
                       os.path.join(prefix, "bin/twirl-render"), 1)
        print("installed tree: ok")

        packages = os.path.join(work, "packages")
        os.makedirs(packages)
        made = build_debian_packages(args.source_dir, packages, args.jobs)
        arch = run_ok(["dpkg-architecture", "-qDEB_HOST_ARCH"]).stdout.strip()
        version = args.version
        expected = [f"twirl-dbgsym_{version}_{arch}.deb", f"twirl-render-dbgsym_{version}_{arch}.deb",
                    f"twirl-render_{version}_{arch}.deb", f"twirl_{version}.dsc", f"twirl_{version}.tar.xz",
                    f"twirl_{version}_{arch}.buildinfo", f"twirl_{version}_{arch}.changes",
                    f"twirl_{version}_{arch}.deb"]
        check(made == sorted(expected), f"dpkg-buildpackage made {made}")
        check_lintian(os.path.join(packages, f"twirl_{version}_{arch}.changes"))
        print("lintian --pedantic: nothing to say")

        with open(os.path.join(args.source_dir, "LICENSE")) as f:
            licence = f.read()
        check(licence.startswith("MIT License") and "Copyright (c) 2026 the twirl authors" in licence,
              "LICENSE is not the MIT licence of the twirl authors")
        debs = []
        for package in PROGRAMS:
            deb = os.path.join(packages, f"{package}_{version}_{arch}.deb")
            fields = check_deb_contents(deb, package, version)
            unpacked = os.path.join(work, "unpacked", package)
            os.makedirs(unpacked)
            run_ok(["dpkg-deb", "-x", deb, unpacked])
            usr = os.path.join(unpacked, "usr")
            check_copyright(os.path.join(usr, f"share/doc/{package}/copyright"), licence)
            check_changelog(os.path.join(usr, f"share/doc/{package}/changelog.gz"), version, fields["Maintainer"])
            print(f"{os.path.basename(deb)}: {os.path.getsize(deb)} bytes, Depends: {depends_of(deb)}")
            debs.append(deb)
        programs = [os.path.join(work, "unpacked/twirl/usr/games/twirl"),
                    os.path.join(work, "unpacked/twirl-render/usr/bin/twirl-render")]
        # Bookworm's dpkg-buildflags asks for no control-flow protection.
        run_ok(["hardening-check", "--nocfprotection", *programs])
        print("hardening-check: PIE, stack protector, fortify, RELRO and bindnow on both programs")
        check_desktop_files(os.path.join(work, "unpacked/twirl/usr"), args.source_dir)
        print("desktop entry, metainfo and icons at " + ", ".join(map(str, ICON_SIZES)) + " px: ok")

        count = check_clean_root_install(debs, os.path.join(work, "root"), version, args.twirl_render)
        print(f"installed with apt-get into a root of its {count} packages; twirl --version and twirl-render "
              "run and record work there; apt-get remove and purge leave the root as it was")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failure as failure:
        print(f"FAIL: {failure}")
        sys.exit(1)
