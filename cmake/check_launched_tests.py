#!/usr/bin/python3
"""Every test of the suite runs under cor_test_launcher.

check_launched_tests.py CTEST BUILD_DIR

Lists the suite as CTest sees it (ctest --show-only=json-v1) and names each
test whose command is not the launcher's: such a test would have only
CTest's own limit, fixed when ctest starts, in place of one that follows
the machine's load while it runs. Ends 0 when there is none, 1 otherwise.
"""
import json
import os
import subprocess
import sys


def main():
    if len(sys.argv) != 3:
        print("usage: check_launched_tests.py CTEST BUILD_DIR", file=sys.stderr)
        return 2
    ctest, build = sys.argv[1], sys.argv[2]
    run = subprocess.run([ctest, "--show-only=json-v1"], cwd=build, capture_output=True, text=True)
    if run.returncode != 0:
        print(f"{ctest} --show-only in {build} ended {run.returncode}:\n{run.stderr}", file=sys.stderr)
        return 1
    tests = json.loads(run.stdout).get("tests", [])
    bare = [t["name"] for t in tests
            if not t.get("command") or os.path.basename(t["command"][0]) != "cor_test_launcher"]
    if not tests:
        print(f"ctest in {build} lists no tests", file=sys.stderr)
        return 1
    if bare:
        print(f"{len(bare)} of {len(tests)} tests do not run under cor_test_launcher "
              "(add them with cor_launched_test):", file=sys.stderr)
        for name in bare:
            print(f"  {name}", file=sys.stderr)
        return 1
    print(f"all {len(tests)} tests run under cor_test_launcher")
    return 0


if __name__ == "__main__":
    sys.exit(main())
