#!/usr/bin/env python3
"""The include check against small trees, each with one include planted:
those that break a layer fail with the rule named, those that keep to the
layers pass.

    check_includes_test.py CHECK_SCRIPT
"""

import os
import subprocess
import sys
import tempfile

# A tree with one file of each kind the rules name.
TREE = {
    "src/platform/pc.h": '#include "platform/pc_types.h"\n#include "platform/far_memory.h"\n',
    "src/platform/pc_types.h": "",
    "src/platform/far_memory.h": '#include "target/far_memory.h"\n',
    "src/platform/virtual_pc/virtual_pc.h": '#include "platform/pc_types.h"\n',
    "src/platform/virtual_pc/virtual_pc.cpp": '#include "bios_keyboard.h"\n#include "platform/pc.h"\n',
    "src/platform/virtual_pc/private/bios_keyboard.h": "",
    "src/platform/virtual_pc/target/far_memory.h": "",
    "src/platform/dos/target/far_memory.h": "",
    "src/platform/dos/interrupt_entry.h": "",
    "src/platform/dos/start.cpp": '#include "demo/demo.h"\n#include "platform/dos/interrupt_entry.h"\n',
    "src/demo/demo.h": '#include "platform/pc.h"\n',
    "src/data/assets.cpp": '#include "palette.inc"\n#include "target/far_memory.h"\n',
    "src/hosts/common/host.h": '#include "platform/virtual_pc/virtual_pc.h"\n#include <chrono>\n',
    "src/hosts/common/runner.cpp": '#include "hosts/common/host.h"\n',
    "src/hosts/console/stop_signals.cpp": '#include "hosts/common/host.h"\n',
    "src/hosts/lab/trace.cpp": '#include "hosts/common/host.h"\n#include "platform/pc_types.h"\n',
    "src/hosts/terminal/terminal_host.h": '#include "hosts/console/stop_signals.cpp"\n#include "hosts/lab/trace.cpp"\n',
    "src/hosts/sdl/sdl_window.h": '#include "hosts/common/host.h"\n',
    "src/twirl/main.cpp": '#include "demo/demo.h"\n#include "hosts/lab/trace.cpp"\n',
    "src/hosts/web/CMakeLists.txt": "add_library(web web_host.cpp)  # not ${PROJECT_SOURCE_DIR}/tools/x.cpp\n",
    "tools/twirl-render/trace.h": '#include "hosts/common/host.h"\n',
    "tests/dos/emulated_pc.cpp": '#include "bios_keyboard.h"\n#include "trace.h"\n',
}

# (file, its text, the rule it breaks, or None when it keeps to the layers)
CASES = [
    ("src/demo/x.cpp", '#include "hosts/common/host.h"\n', "the system includes only"),
    ("src/render/x.cpp", '#include "platform/virtual_pc/virtual_pc.h"\n', "the system includes only"),
    ("src/exit/x.cpp", '#include "../hosts/common/host.h"\n', "the system includes only"),
    ("src/data/x.cpp", '#include "platform/dos/interrupt_entry.h"\n', "the system includes only"),
    ("src/keyboard/x.cpp", '#include "platform/pc.h"\n#include "target/far_memory.h"\n', None),
    ("src/platform/x.h", '#include "hosts/common/host.h"\n', "the seam includes only"),
    ("src/platform/virtual_pc/x.cpp", '#include "hosts/common/host.h"\n', "a platform includes only"),
    ("src/platform/dos/x.cpp", '#include "platform/virtual_pc/virtual_pc.h"\n', "a platform includes only"),
    ("src/hosts/sdl/x.cpp", '#include "demo/demo.h"\n', "a host includes only"),
    ("src/hosts/sdl/x.cpp", '#include "platform/pc.h"\n', "a host includes only"),
    ("src/hosts/sdl/x.cpp", '#include "target/far_memory.h"\n', "a host includes only"),
    ("src/hosts/common/x.cpp", '#include "bios_keyboard.h"\n', "private/ is that library's own"),
    ("src/hosts/common/x.cpp", '#include <platform/virtual_pc/private/bios_keyboard.h>\n', "private/ is that library's own"),
    ("src/hosts/lab/x.cpp", '#include "hosts/lab/trace.cpp"\n#include "platform/virtual_pc/virtual_pc.h"\n', None),
    # What every host shares reaches no host; the console and the lab reach
    # only common; a host reaches those three and no other host.
    ("src/hosts/common/runner.cpp", '#include "hosts/terminal/terminal_host.h"\n',
     "hosts/common includes only the host folders common"),
    ("src/hosts/common/x.cpp", '#include "hosts/lab/trace.cpp"\n', "hosts/common includes only"),
    ("src/hosts/common/x.cpp", '#include "hosts/console/stop_signals.cpp"\n', "hosts/common includes only"),
    ("src/hosts/common/x.cpp", '#include "../sdl/sdl_window.h"\n', "hosts/common includes only"),
    ("src/hosts/lab/x.cpp", '#include "hosts/terminal/terminal_host.h"\n', "hosts/lab includes only"),
    ("src/hosts/lab/x.cpp", '#include "hosts/console/stop_signals.cpp"\n', "hosts/lab includes only"),
    ("src/hosts/console/x.cpp", '#include "hosts/sdl/sdl_window.h"\n', "hosts/console includes only"),
    ("src/hosts/console/x.cpp", '#include "hosts/lab/trace.cpp"\n', "hosts/console includes only"),
    ("src/hosts/sdl/x.cpp", '#include "hosts/terminal/terminal_host.h"\n', "hosts/sdl includes only"),
    ("src/hosts/web/x.cpp", '#include "hosts/lab/trace.cpp"\n#include "hosts/console/stop_signals.cpp"\n'
     '#include "hosts/common/runner.cpp"\n', None),
    ("src/twirl/x.cpp", '#include "hosts/terminal/terminal_host.h"\n#include "hosts/sdl/sdl_window.h"\n', None),
    ("src/hosts/web/x.cpp", '#include "trace.h"\n', "src/ reaches nothing outside it"),
    ("src/hosts/web/CMakeLists.txt", "add_library(w ${PROJECT_SOURCE_DIR}/tools/twirl-render/trace.cpp)\n",
     "src/ reaches nothing outside it"),
    ("src/hosts/web/CMakeLists.txt", "target_include_directories(w PRIVATE ../../../tests/dos)\n",
     "src/ reaches nothing outside it"),
    ("src/twirl/x.cpp", '#include "bios_keyboard.h"\n', "private/ is that library's own"),
    ("src/twirl/x.cpp", '#include "platform/dos/interrupt_entry.h"\n', "a program includes only"),
    ("src/hosts/sdl/x.cpp", '#include "sdl_window_missing.h"\n', "which is no file of the tree"),
    ("bench/x.cpp", '#include "bios_keyboard.h"\n', "private/ is that library's own"),
    ("fuzz/x.cpp", '#include "bios_keyboard.h"\n#include "demo/demo.h"\n', None),
]


def run(check, tree):
    with tempfile.TemporaryDirectory() as root:
        for path, text in tree.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as out:
                out.write(text)
        done = subprocess.run([sys.executable, check, "--no-known", root], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr


def main():
    check = sys.argv[1]
    failures = []
    status, output = run(check, TREE)
    if status != 0:
        failures.append(f"the plain tree fails (status {status}):\n{output}")
    for path, text, rule in CASES:
        status, output = run(check, {**TREE, path: text})
        if rule is None and status != 0:
            failures.append(f"{path} {text.strip()!r} should pass, status {status}:\n{output}")
        if rule is not None and (status != 1 or f"{path}:" not in output or rule not in output):
            failures.append(f"{path} {text.strip()!r} should fail with '{rule}', status {status}:\n{output}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES) + 1 - len(failures)} of {len(CASES) + 1} trees judged right")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
