#!/usr/bin/env python3
"""The page's program within its budget: twirl.wasm at most 100,000 bytes,
and at most 41,000 gzipped (by the gzip program, at its default level).

    wasm_size.py SITE_DIR

The size rests on how much of the program Asyncify instruments: a name in
its remove list that stops matching (a function renamed) adds kilobytes.
"""

import os
import subprocess
import sys

BUDGET = 100_000
GZIPPED_BUDGET = 41_000


def main():
    if len(sys.argv) != 2:
        print("usage: wasm_size.py SITE_DIR", file=sys.stderr)
        return 2
    path = os.path.join(sys.argv[1], "twirl.wasm")
    with open(path, "rb") as f:
        data = f.read()
    gzipped = len(subprocess.run(["gzip", "-c", "-n"], input=data, stdout=subprocess.PIPE, check=True).stdout)
    print("twirl.wasm: %d bytes (budget %d), %d gzipped (budget %d)" % (len(data), BUDGET, gzipped, GZIPPED_BUDGET))
    failed = False
    if len(data) > BUDGET:
        print("FAILED: twirl.wasm is %d bytes over its budget" % (len(data) - BUDGET))
        failed = True
    if gzipped > GZIPPED_BUDGET:
        print("FAILED: twirl.wasm gzipped is %d bytes over its budget" % (gzipped - GZIPPED_BUDGET))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
