#!/usr/bin/env python3
"""--help and --version written to a full device: one line naming the
error and status 1, as the standard tools do; to a device that takes
them, status 0.

    full_output_test.py PROGRAM ARGUMENT [PROGRAM ARGUMENT ...]
"""

import subprocess
import sys


def main():
    pairs = list(zip(sys.argv[1::2], sys.argv[2::2]))
    if not pairs or len(sys.argv) % 2 == 0:
        print(__doc__, file=sys.stderr)
        return 2
    failures = []
    for program, argument in pairs:
        name = f"{program.rsplit('/', 1)[-1]} {argument}"
        with open("/dev/null", "wb") as sink:
            taken = subprocess.run([program, argument], stdout=sink, stderr=subprocess.PIPE, timeout=30)
        if taken.returncode != 0 or taken.stderr:
            failures.append(f"{name} > /dev/null: status {taken.returncode}, stderr {taken.stderr!r}")
        with open("/dev/full", "wb") as full:
            refused = subprocess.run([program, argument], stdout=full, stderr=subprocess.PIPE, timeout=30)
        err = refused.stderr.decode(errors="replace")
        if refused.returncode != 1:
            failures.append(f"{name} > /dev/full: status {refused.returncode}, not 1")
        elif err.count("\n") != 1 or "write error: No space left on device" not in err:
            failures.append(f"{name} > /dev/full: not one line naming the error: {err!r}")
        else:
            print(f"{name} > /dev/full: {err.strip()}")
    for failure in failures:
        print("FAILED " + failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
