#!/usr/bin/python3
"""Compiles source files of the build with clang 15 (the fuzz build's compiler),
each with its own flags from the build's compile database, checking syntax and
meaning only. Exit 77 (skipped) when clang++-15 is not installed.

    compile_with_clang15.py BUILD_DIR SOURCE...
"""
import json
import os
import shlex
import shutil
import subprocess
import sys

# GCC's own options that clang does not know.
GCC_ONLY = ("-fconcepts-diagnostics-depth", "-fno-semantic-interposition", "-Wno-stringop", "-Wno-maybe-uninitialized",
            "-Wno-class-memaccess", "-fmax-errors")


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    clang = shutil.which("clang++-15")
    if clang is None:
        print("clang++-15 is not installed (scripts/install-fuzz-deps.sh)")
        return 77
    build, sources = sys.argv[1], [os.path.realpath(s) for s in sys.argv[2:]]
    with open(os.path.join(build, "compile_commands.json")) as f:
        database = json.load(f)
    failed = 0
    for source in sources:
        entries = [e for e in database if os.path.realpath(os.path.join(e["directory"], e["file"])) == source]
        if not entries:
            print(f"{source}: not in the compile database")
            failed += 1
            continue
        entry = entries[0]
        args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
        # Past the launcher (ccache) and the compiler, up to the output.
        start = next(i for i, a in enumerate(args) if not a.endswith("ccache")) + 1
        flags = []
        skip = False
        for a in args[start:]:
            if skip:
                skip = False
                continue
            if a in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
                continue
            if a in ("-c", "-MD", "-MMD") or a.startswith(GCC_ONLY) or os.path.realpath(
                    os.path.join(entry["directory"], a)) == source:
                continue
            flags.append(a)
        result = subprocess.run([clang, "-fsyntax-only"] + flags + [source], cwd=entry["directory"],
                                capture_output=True, text=True)
        if result.returncode != 0:
            print(f"{source}: clang 15 stops:\n{result.stderr}")
            failed += 1
        else:
            print(f"{source}: compiles with clang 15")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
