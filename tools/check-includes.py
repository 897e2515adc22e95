#!/usr/bin/env python3
"""Checks that every #include of the tree keeps to the layers of
docs/ARCHITECTURE.md; prints each one that does not and exits 1.

    tools/check-includes.py [--no-known] [SOURCE_DIR]

--no-known checks without the KNOWN breaks below (for the check's own tests).

The build files under src/ (CMakeLists.txt, *.cmake) are read too: src/
takes no file from tools/, tests/, bench/ or fuzz/.

Each include is resolved to the file it names, as the compiler would find
it: beside the including file (quoted form), under src/, as a platform's
target/ header, in a private/ folder, or in a folder of tools/, tests/,
bench/ or fuzz/; so a relative path or a bare name reaches no further than
a full one.
"""

import os
import re
import sys
from pathlib import PurePosixPath

SYSTEM = ("demo", "render", "keyboard", "exit", "data")
SEAM = ("src/platform/pc.h", "src/platform/pc_types.h", "src/platform/far_memory.h")
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c", ".inc")
SCANNED = ("src", "tools", "bench", "fuzz")
OUTSIDE = ("tools", "tests", "bench", "fuzz")
# The host folders that a host folder may include besides its own: common
# is what every host shares and so reaches no host; the console plumbing
# and the lab build on common; any other host may take all three.
HOST_REACH = {"common": ("common",), "console": ("console", "common"), "lab": ("lab", "common")}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
BUILD_REACH = re.compile(r'(?:\$\{(?:PROJECT|CMAKE|CMAKE_CURRENT)_SOURCE_DIR\}|\.\.)/(?:\.\./)*((?:tools|tests|bench|fuzz)/[^\s)"]*)')

# Known breaks, each to be removed with the change that mends it: (the
# folder that reaches, the folder it reaches). One that no longer occurs is
# an error too, so that none outlives its reason.
KNOWN = []


def layer(path):
    """The layer of a repository path, and for a platform its folder."""
    parts = PurePosixPath(path).parts
    if len(parts) == 3 and parts[:2] == ("src", "platform"):
        return "seam", None
    if len(parts) >= 2 and parts[0] == "src":
        if parts[1] in SYSTEM:
            return "system", None
        if parts[1] == "platform" and len(parts) >= 4:
            return "platform", "/".join(parts[:3])
        if parts[1] == "hosts":
            return "host", None
        if parts[1] == "twirl":
            return "program", None
        return "src", None
    if parts and parts[0] in ("tests", "fuzz"):
        return "test", None
    if parts and parts[0] in ("tools", "bench"):
        return parts[0], None
    return "other", None


def host_folder(path):
    """The folder of src/hosts that path lies in ("" for src/hosts itself)."""
    parts = PurePosixPath(path).parts
    return parts[2] if len(parts) >= 4 and parts[:2] == ("src", "hosts") else ""


def host_reach(folder):
    """The host folders that a file of that host folder may include."""
    return HOST_REACH.get(folder, (folder, "common", "console", "lab"))


def private_owner(path):
    """The library folder whose private/ folder holds path, or None."""
    parts = PurePosixPath(path).parts
    if "private" in parts[:-1]:
        return "/".join(parts[: parts.index("private")])
    return None


def is_public_virtual_pc(path):
    return (path.startswith("src/platform/virtual_pc/") and private_owner(path) is None
            and not path.startswith("src/platform/virtual_pc/target/"))


def broken_rule(source, target):
    """Why source may not include target, or None when it may."""
    src_layer, src_platform = layer(source)
    dst_layer, dst_platform = layer(target)
    owner = private_owner(target)
    if owner and src_layer != "test" and not source.startswith(owner + "/"):
        return f"{owner}/private/ is that library's own (and its tests')"
    if source.startswith("src/") and PurePosixPath(target).parts[0] in OUTSIDE:
        return "src/ reaches nothing outside it"
    if src_layer == "system":
        if dst_layer == "system" or target in SEAM:
            return None
        if dst_layer == "platform" and target.startswith(dst_platform + "/target/"):
            return None
        return "the system includes only itself, platform/pc.h, pc_types.h, far_memory.h and target/"
    if src_layer == "seam":
        if dst_layer == "seam" or (dst_layer == "platform" and target.startswith(dst_platform + "/target/")):
            return None
        return "the seam includes only itself and target/"
    if src_layer == "platform":
        if dst_layer in ("seam", "system") or dst_platform == src_platform:
            return None
        return "a platform includes only itself, the seam and the system it starts"
    if src_layer == "host":
        if target == "src/platform/pc_types.h" or is_public_virtual_pc(target):
            return None
        if dst_layer == "host":
            reach = host_reach(host_folder(source))
            if host_folder(target) in reach:
                return None
            return f"hosts/{host_folder(source)} includes only the host folders {', '.join(reach)}"
        return "a host includes only hosts, platform/pc_types.h and the virtual PC's public headers"
    if src_layer == "program":
        if dst_layer in ("program", "host", "seam", "system") or is_public_virtual_pc(target):
            return None
        return "a program includes only its own, the hosts, the seam, the system and the virtual PC's public headers"
    return None


def source_files(root, tops):
    for top in tops:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("node_modules", "corpus") and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def search_roots(root):
    """The folders, after the includer's own and src/, that a name may be found in."""
    private, outside = [], []
    for path in source_files(root, ("src",) + OUTSIDE):
        folder = str(PurePosixPath(path).parent)
        if private_owner(path) and folder.endswith("/private") and folder not in private:
            private.append(folder)
        elif PurePosixPath(path).parts[0] in OUTSIDE and folder not in outside:
            outside.append(folder)
    platforms = sorted(
        f"src/platform/{d}" for d in os.listdir(os.path.join(root, "src/platform"))
        if os.path.isdir(os.path.join(root, "src/platform", d, "target")))
    return platforms, private, outside


def resolve(root, source, kind, name, roots):
    platforms, private, outside = roots
    candidates = []
    if kind == '"':
        candidates.append(str(PurePosixPath(source).parent))
    candidates.append("src")
    if name.startswith("target/"):
        candidates += platforms
    candidates += private + outside
    for folder in candidates:
        path = os.path.normpath(os.path.join(folder, name)).replace(os.sep, "/")
        if not path.startswith("../") and os.path.isfile(os.path.join(root, path)):
            return path
    return None


def build_files(root):
    for folder, dirs, files in os.walk(os.path.join(root, "src")):
        dirs.sort()
        for name in sorted(files):
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def check(root):
    roots = search_roots(root)
    problems, files, includes = [], 0, 0
    for build in build_files(root):
        with open(os.path.join(root, build), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                for reached in BUILD_REACH.findall(line.split("#", 1)[0]):
                    problems.append((build, reached, f"{build}:{number}: takes {reached}: src/ reaches nothing outside it"))
    for source in source_files(root, SCANNED):
        files += 1
        with open(os.path.join(root, source), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                includes += 1
                kind, name = match.groups()
                target = resolve(root, source, kind, name, roots)
                if target is None:
                    # Generated files (the stored assets) are not in the tree.
                    if source.startswith("src/") and kind == '"' and not name.endswith(".inc"):
                        problems.append((source, "", f'{source}:{number}: includes "{name}", which is no file of the tree'))
                    continue
                rule = broken_rule(source, target)
                if rule:
                    problems.append((source, target, f"{source}:{number}: includes {kind}{name}"
                                                     f"{'>' if kind == '<' else kind} ({target}): {rule}"))
    return problems, files, includes


def without_known(problems, known):
    """The problems that no KNOWN entry covers, then the KNOWN entries that cover none."""
    def covers(entry, problem):
        return problem[0].startswith(entry[0]) and (problem[1].rstrip("/") + "/").startswith(entry[1])

    left = [p for p in problems if not any(covers(k, p) for k in known)]
    stale = [f"check-includes: the known break {k[0]} -> {k[1]} no longer occurs: remove it from KNOWN"
             for k in known if not any(covers(k, p) for p in problems)]
    return [p[2] for p in left] + stale


def main():
    args = sys.argv[1:]
    known = KNOWN
    if args and args[0] == "--no-known":
        known, args = [], args[1:]
    root = args[0] if args else os.path.join(os.path.dirname(__file__), "..")
    if not os.path.isdir(os.path.join(root, "src", "platform")):
        print(f"check-includes: {root} is not a twirl source tree", file=sys.stderr)
        return 2
    found, files, includes = check(root)
    problems = without_known(found, known)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-includes: {len(problems)} break{'s' if len(problems) > 1 else ''} of the layers of"
              f" docs/ARCHITECTURE.md ({includes} includes in {files} files)")
        return 1
    print(f"check-includes: {includes} includes in {files} files, all within the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
