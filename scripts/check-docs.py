#!/usr/bin/python3
"""Checks the root README and the module guides against the tree.

  check-docs.py guides --root SRC --build BUILD --ctest CTEST --program PATH...
  check-docs.py help --program PATH...

"guides" reads README.md and every module guide and checks that what they
name exists: paths (in the tree, or in the build folder for build/...),
linked files, programs (among the built programs), options (in that
program's --help), ctest labels (among the labels ctest lists), test and
benchmark targets (declared in the CMake files), build options and
environment variables (named in the CMake files or the scripts), classes
and their members (`ns::Class`, `Class::member`, `CamelCase`: each part an
identifier of the code); that no blank line splits a table; that every
module folder has a guide and the root README links it; that the Layout
table names every top folder once; that the table of programs names
every program under tools/; that no file under src/, deps/ or
corplugin/ includes a header kept under tools/, and none under deps/rir/ a
header kept under deps/duz/.

Every module guide also has a "## How it works" section (how data flows
through the module), and names no goal and no date outside a code block (a
benchmark's printed output goes in one); a module guide (not the root README
nor tools/README.md) is at most two pages, 1,300 words as `wc -w` counts them.
No guide of the tree (every README.md, the root one and cmake/'s among them)
ties a figure to a machine or its load outside a code block ("on a quiet
machine", "a busy machine", "with 15 processors", "loads of 13 to 33"),
read across a paragraph's wrapped lines.

"rows" holds that rule to a table of lines it must and must not find.

"help" runs every program with --help (without a display) and checks that
it exits 0 and prints a usage line, its options and its exit codes.

"display" starts the programs that draw (each command of theirs that does)
where no display can be opened, DISPLAY unset and naming no server, and
checks that each ends with the status the tools guide's table of exit codes
gives for no display and a message that names the display, not with Qt's
abort; every program whose --help names that status for no display is among
them.

"inputs" runs every program under tools/ and the importer's programs with a
missing input (each command that reads one) and checks that each ends with
the status the tools guide's table gives for a missing or unreadable input
and a message on standard error that names the input, with nothing on
standard output. Run it where a
display opens (CTest gives it an X server of its own), so that the programs
that draw reach their inputs.

"args" runs every program under tools/ and the importer's programs with bad
arguments (without a display) and checks that each ends with status 2 and
its usage on standard error: an unknown option, an unknown option after a
file, each option of its --help that takes a value given without one, and
each command of its usage lines with an unknown option and with nothing
after it.

Every failure is listed, one line each, as FILE:LINE: what is missing.
"""
import argparse
import glob
import os
import re
import subprocess
import sys
import tempfile

SKIP_DIRS = {".git", "build", "node_modules", "exports"}
CODE_EXTENSIONS = (".h", ".hpp", ".cpp", ".c", ".cmake", ".sh", ".py", ".qml", ".json", ".txt", ".md",
                   ".ui", ".qrc", ".glsl", ".vert", ".frag", ".comp", ".cu", ".cl")
# Folders that run.sh makes; named in the guides without being in the tree.
MADE_BY_RUN = ("exports",)
# Environment variables of the system and its tools rather than of this tree.
OUTSIDE_VARIABLES = {"ASAN_OPTIONS", "TSAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "DISPLAY", "WAYLAND_DISPLAY",
                     "HOME", "CC", "CXX", "LP_NUM_THREADS", "QT_QPA_PLATFORM"}


def run_help(path):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    try:
        p = subprocess.run([path, "--help"], capture_output=True, text=True, timeout=120, env=env)
    except (OSError, subprocess.TimeoutExpired) as e:
        return None, "", str(e)
    return p.returncode, p.stdout, p.stderr


def help_problems(name, rc, out, err):
    problems = []
    if rc != 0:
        problems.append(f"{name} --help exits {rc}, not 0" + (f" ({err.strip().splitlines()[-1]})" if err.strip() else ""))
    first = next((line for line in out.splitlines() if line.strip()), "")
    if not first.startswith(f"usage: {name}"):
        problems.append(f"{name} --help does not begin with the line 'usage: {name} ...' (it begins {first!r})")
    for section in ("options:", "exit codes:"):
        if f"\n{section}\n" not in out:
            problems.append(f"{name} --help has no '{section}' section")
    return problems


def cmd_help(args):
    problems = []
    for path in args.program + args.other_program:
        name = os.path.basename(path)
        if not os.access(path, os.X_OK):
            problems.append(f"{name}: not built ({path})")
            continue
        rc, out, err = run_help(path)
        problems += help_problems(name, rc, out, err)
    return report(problems, f"{len(args.program) + len(args.other_program)} programs answer --help")


BAD_OPTION = "--no-such-option"
VALUE_OPTION = re.compile(r"^  (--[a-z][a-z0-9-]*) [A-Z]", re.M)


def commands_of(name, help_text):
    """The commands a program's usage lines name ("usage: prog COMMAND ..." and the lines below it)."""
    commands = []
    for line in help_text.split("\noptions:\n")[0].splitlines():
        m = re.match(rf"^(?:usage:)?\s*{re.escape(name)}\s+([a-z][a-z0-9_-]*)\b", line)
        if m and m.group(1) not in commands:
            commands.append(m.group(1))
    return commands


def bad_argument_cases(name, help_text):
    """(what, arguments) for every bad command line a program must refuse."""
    cases = [("an unknown option", [BAD_OPTION]),
             ("an unknown option after a file", ["missing-input.file", BAD_OPTION])]
    for option in VALUE_OPTION.findall(help_text.split("\noptions:\n", 1)[-1]):
        cases.append((f"{option} without its value", [option]))
    for command in commands_of(name, help_text):
        cases.append((f"the command {command} with an unknown option", [command, BAD_OPTION]))
        cases.append((f"the command {command} with nothing after it", [command]))
    return cases


def run_case(path, argv, env, work, problems, what, timeout=120):
    """The finished run of a program on a command line, or None (and a problem) when it did not run or end."""
    try:
        return subprocess.run([path] + argv, capture_output=True, text=True, timeout=timeout, env=env,
                              stdin=subprocess.DEVNULL, cwd=work)
    except (OSError, subprocess.TimeoutExpired) as e:
        problems.append(f"{os.path.basename(path)} {' '.join(argv)} ({what}): {e}")
        return None


def cmd_args(args):
    problems = []
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    count = 0
    for path in args.program + args.other_program:
        name = os.path.basename(path)
        if name == "CorvanaAtelier":
            continue
        if not os.access(path, os.X_OK):
            problems.append(f"{name}: not built ({path})")
            continue
        rc, out, err = run_help(path)
        for what, argv in bad_argument_cases(name, out):
            count += 1
            p = run_case(path, argv, env, args.work, problems, what)
            if p is None:
                continue
            if p.returncode != 2 or "usage:" not in p.stderr:
                last = p.stderr.strip().splitlines()[-1] if p.stderr.strip() else ""
                problems.append(f"{name} {' '.join(argv)} ({what}) exits {p.returncode}"
                                + ("" if "usage:" in p.stderr else " without its usage on standard error")
                                + (f" ({last})" if last else ""))
    return report(problems, f"{count} bad command lines of {len(args.program) + len(args.other_program)} programs "
                            "end with status 2 and the usage")


def exit_codes(root):
    """The status the tools guide's table of exit codes gives a missing or unreadable input and no display."""
    text = read(os.path.join(root, "tools", "README.md"))
    table = section(text, "Exit codes")
    codes = {}
    for line in first_table(table or "").splitlines()[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        if len(cells) < 2 or not cells[0].strip("`").isdigit():
            continue
        if "missing or unreadable input" in cells[1]:
            codes["input"] = int(cells[0].strip("`"))
        if "no display" in cells[1]:
            codes["display"] = int(cells[0].strip("`"))
    return codes


# Each program's command lines that read an input that is not there (files
# relative to the folder it runs in, which holds none of them). None: the
# program reads no input file (with the reason).
MISSING = "missing-input"
INPUT_ARGUMENTS = {
    # Its log file in a folder that is not there cannot be opened.
    "cor_demo": [[f"{MISSING}-folder/demo.log"]],
    "corv_sample": [["dump", f"{MISSING}.corv"], ["video", "out.corv", "--block", f"7:{MISSING}.bin"]],
    "synthcam": [["--offset", "2_480.000_480.000_480.000_0.000_0.000_0.000_480.000_1440.000_480.000_0.000_0.000_180.000"
                  "_1920_960_528", "--out", "out", "--scene", f"{MISSING}.png"]],
    "importer_host": [[f"{MISSING}.so", f"{MISSING}.corv"]],
    "gyrostab_probe": [[f"{MISSING}.corv"]],
    "stab_probe": [[f"{MISSING}.corv"]],
    "cor_preview": [[f"{MISSING}.corv"]],
    "cor_stitch": [["--offset-file", f"{MISSING}.txt", f"{MISSING}.png", "out.png"],
                   ["--offset", "2_1", f"{MISSING}.png", "out.png"]],
    "cor_transcode": [[f"{MISSING}.corv", "out.mp4"]],
    "cor_export": [[f"{MISSING}.corv", "out.mp4"]],
    "cor_render": [[f"{MISSING}.corv", "out.png"]],
    "cor_live": [[f"{MISSING}.corv", "--frames", "1", "out.y4m"]],
    "cor_filter": [[f"{MISSING}.png", "out.png", "--filter", "LutFilter"]],
    "cor_dng": [["info", f"{MISSING}.dng"], ["rewrite", f"{MISSING}.dng", "out.dng"]],
    "cor_effects": [[f"{MISSING}.png", "out.png", "--cartoon"]],
    "cor_single_hdr": [[f"{MISSING}.png", "out.png"]],
    "cor_fusion": [[f"{MISSING}-left.png", f"{MISSING}-right.png", "out-left.png", "out-right.png"]],
    "cor_footage": [["meta", f"{MISSING}.corv"], ["import", f"{MISSING}.corv"], ["recalibrate", f"{MISSING}.corv"],
                    ["thumb", f"{MISSING}.corv", "out.png"], ["export", f"{MISSING}.corv", "out.mp4"],
                    ["farsight", f"{MISSING}.corv"]],
    "cor_night": [["denoise", f"{MISSING}.mkv", "out.mkv"], ["video", f"{MISSING}.mkv", "out.mkv"],
                  ["photo", "out.png"] + [f"{MISSING}-{i}.png" for i in range(1, 10)]],
    # (A model that does not load answers with its network's code, 20 and up.)
    "cor_vision": [["detect", f"{MISSING}.mnn", f"{MISSING}.png"], ["staple", f"{MISSING}.mp4", "1,1,4,4"],
                   ["subject", f"{MISSING}.mp4", "1,1,4,4"],
                   ["lut", f"{MISSING}.ilut", f"{MISSING}.png", "out.png"],
                   ["airaw", f"{MISSING}.dng", f"{MISSING}.mnn", f"{MISSING}.ilut", "out.jpg"]],
    # A clip path it cannot read is answered by its queries (the plug-in's
    # callers ask that of it); the library is its input.
    "cormedia_client": [[f"{MISSING}.so", f"{MISSING}.corv"]],
    "ImporterMenu": [[f"{MISSING}.json"]],
    "CorvanaAtelier": None,  # the window tells of a file it cannot import in the window
}


def cmd_inputs(args):
    problems = []
    codes = exit_codes(args.root)
    if "input" not in codes:
        return report(["tools/README.md: the table of exit codes has no row for a missing or unreadable input"], "")
    env = dict(os.environ)
    env["HOME"] = args.work
    count = 0
    for path in args.program + args.other_program:
        name = os.path.basename(path)
        if name not in INPUT_ARGUMENTS:
            problems.append(f"{name}: no missing-input case in scripts/check-docs.py (INPUT_ARGUMENTS)")
            continue
        for argv in INPUT_ARGUMENTS[name] or []:
            count += 1
            p = run_case(path, argv, env, args.work, problems, "a missing input", timeout=300)
            if p is None:
                continue
            text = p.stderr.strip()
            if p.returncode != codes["input"] or not text:
                problems.append(f"{name} {' '.join(argv)} (a missing input) exits {p.returncode}, not "
                                f"{codes['input']}" + (f" ({text.splitlines()[-1]})" if text else " without a message"))
            elif MISSING not in text:
                problems.append(f"{name} {' '.join(argv)} (a missing input): the message does not name the "
                                f"input ({text.splitlines()[-1]})")
            # Standard output holds a program's results: a refusal leaves it empty.
            if p.stdout.strip():
                problems.append(f"{name} {' '.join(argv)} (a missing input) prints on standard output: "
                                f"{p.stdout.strip().splitlines()[0]}")
    return report(problems, f"{count} command lines with a missing input end with status {codes['input']} "
                            "and print nothing on standard output")


# The command lines of each program that draws, on an input that is there
# (whose content does not matter: the display is asked for first).
PRESENT = "present-input"
DISPLAY_ARGUMENTS = {
    "cor_export": [[f"{PRESENT}.corv", "out.mp4"]],
    "cor_render": [[f"{PRESENT}.corv", "out.png"]],
    "cor_live": [[f"{PRESENT}.corv", "--frames", "1", "out.y4m"]],
    "cor_filter": [[f"{PRESENT}.png", "out.png", "--filter", "LutFilter"]],
    "cor_effects": [[f"{PRESENT}.png", "--tune"]],
    "cor_footage": [["thumb", f"{PRESENT}.corv", "out.png"], ["export", f"{PRESENT}.corv", "out.mp4"],
                    ["farsight", f"{PRESENT}.corv"]],
    "ImporterMenu": [[f"{PRESENT}.json"]],
    "CorvanaAtelier": [[]],
}


def free_display():
    """An X display number no server listens on."""
    number = 987
    while os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
        number += 1
    return f":{number}"


def cmd_display(args):
    problems = []
    codes = exit_codes(args.root)
    if "display" not in codes:
        return report(["tools/README.md: the table of exit codes has no row for no display"], "")
    status = codes["display"]
    base = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE")}
    base["HOME"] = args.work
    for extension in ("corv", "png", "json"):
        with open(os.path.join(args.work, f"{PRESENT}.{extension}"), "wb") as f:
            f.write(b"not a picture")
    cases = [("DISPLAY unset", {}), ("DISPLAY names no server", {"DISPLAY": free_display()})]
    count = 0
    for path in args.program + args.other_program:
        name = os.path.basename(path)
        if name not in DISPLAY_ARGUMENTS:
            rc, out, err = run_help(path)
            if re.search(rf"^  {status} .*display", out.split("\nexit codes:\n", 1)[-1], re.M):
                problems.append(f"{name}: its --help names status {status} for no display but "
                                "scripts/check-docs.py (DISPLAY_ARGUMENTS) starts it nowhere without one")
            continue
        for argv in DISPLAY_ARGUMENTS[name]:
            for what, extra in cases:
                count += 1
                p = run_case(path, argv, {**base, **extra}, args.work, problems, what)
                if p is None:
                    continue
                text = p.stderr.strip()
                if p.returncode != status or "display" not in text or "could not connect to display" in text:
                    problems.append(f"{name} {' '.join(argv)} ({what}) exits {p.returncode}: "
                                    f"{text.splitlines()[-1] if text else 'no message'}")
    return report(problems, f"{count} starts without a display end with status {status} and their message")


def report(problems, ok_text):
    if problems:
        print(f"{len(problems)} problem(s):")
        for p in problems:
            print("  " + p)
        return 1
    print(ok_text)
    return 0


class Tree:
    def __init__(self, root, build, ctest, programs):
        self.root = root
        self.build = build
        self.programs = {}  # name -> path
        for path in programs:
            self.programs[os.path.basename(path)] = path
        self._helps = {}
        self.cmake_text, self.script_text = self._read_build_files()
        # ctest lists the labels of the tests it has discovered; a test program
        # that is not built yet adds the labels its cor_test call declares.
        self.ctest_labels = self._labels(ctest)
        self.labels = self.ctest_labels | self._declared_labels()
        self.targets = set(re.findall(
            r"\b(?:cor_test|cor_bench|cor_fuzz|add_executable|add_library|add_custom_target|cor_module|"
            r"cor_area_library|function|macro)\(\s*([A-Za-z0-9_]+)", self.cmake_text))
        # A target made by a function of the tree's own (its first argument).
        functions = set(re.findall(r"\b(?:function|macro)\(\s*([A-Za-z0-9_]+)", self.cmake_text))
        for name in functions:
            self.targets.update(re.findall(rf"\b{name}\(\s*([A-Za-z0-9_]+)", self.cmake_text))
        self._names = None
        self._under = {}
        self._identifiers = None
        self._environment = None

    def _labels(self, ctest):
        p = subprocess.run([ctest, "--test-dir", self.build, "-N", "--print-labels"], capture_output=True,
                           text=True)
        labels = set()
        started = False
        for line in p.stdout.splitlines():
            if line.startswith("All Labels:"):
                started = True
            elif started and line.strip():
                labels.add(line.strip())
        return labels

    def _declared_labels(self):
        labels = set()
        keywords = {"SOURCES", "LIBS", "ENV", "SERIAL", "TIMEOUT", "NO_MAIN", "OWN_DISPLAY", "WRAP"}
        for m in re.finditer(r"\bcor_test\((.*?)\)", self.cmake_text, re.S):
            words = m.group(1).split()
            if "MODULE" in words:
                for w in words[words.index("MODULE") + 1:]:
                    if w in keywords:
                        break
                    if re.fullmatch(r"[A-Za-z0-9_]+", w):
                        labels.add(w)
        for m in re.finditer(r"\bLABELS\s+\"?([A-Za-z0-9_;]+)", self.cmake_text):
            labels.update(m.group(1).split(";"))
        return labels

    def _read_build_files(self):
        cmake, scripts = [], []
        for d, dirs, files in os.walk(self.root):
            dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
            for f in files:
                path = os.path.join(d, f)
                if f == "CMakeLists.txt" or f.endswith(".cmake") or os.path.relpath(d, self.root).startswith("cmake"):
                    cmake.append(read(path))
                elif f.endswith(".sh") or f.endswith(".py"):
                    scripts.append(read(path))
        return "\n".join(cmake), "\n".join(scripts)

    def names(self):
        """Every file and folder name in the tree, for names given without a folder."""
        if self._names is None:
            self._names = {}
            for d, dirs, files in os.walk(self.root):
                dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
                for f in files + dirs:
                    self._names.setdefault(f, []).append(os.path.join(d, f))
        return self._names

    def paths_under(self, folder):
        if folder not in self._under:
            found = []
            for d, dirs, files in os.walk(folder):
                dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
                found += [os.path.join(d, f) for f in files + dirs]
            self._under[folder] = found
        return self._under[folder]

    def defines(self, folder, name):
        """Whether a header under the folder defines the macro."""
        for path in self.paths_under(folder):
            if path.endswith((".h", ".hpp")) and re.search(rf"#\s*define\s+{name}\b", read(path)):
                return True
        return False

    def code_files(self):
        """The paths of the tree's own files, the build folders left out."""
        for d, dirs, files in os.walk(self.root):
            dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
            for f in files:
                yield os.path.join(d, f)

    def environment_names(self):
        """The environment variables the tree's code reads by name (getenv and Qt's forms of it)."""
        if self._environment is None:
            self._environment = set()
            for path in self.code_files():
                if path.endswith((".h", ".hpp", ".cpp", ".cc", ".c")):
                    self._environment.update(
                        re.findall(r'(?:getenv|qgetenv|qEnvironmentVariable\w*)\(\s*"([A-Z][A-Z0-9_]+)"', read(path)))
        return self._environment

    def identifiers(self):
        """Every identifier written in the tree's code (sources, headers, shaders, scripts, CMake files)."""
        if self._identifiers is None:
            self._identifiers = set()
            for path in self.code_files():
                f = os.path.basename(path)
                if f.endswith(CODE_EXTENSIONS) and not f.endswith((".md", ".txt", ".json")) or f == "CMakeLists.txt":
                    self._identifiers.update(IDENTIFIER.findall(read(path)))
        return self._identifiers

    def help_of(self, program):
        if program not in self._helps:
            path = self.programs.get(program)
            self._helps[program] = run_help(path)[1] if path and os.access(path, os.X_OK) else None
        return self._helps[program]


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def module_folders(root):
    """The folders that must have a guide: every module the build lists and the tree holds, the library
    folders under deps/, each area of src/, and tools/."""
    folders = set()
    text = read(os.path.join(root, "CMakeLists.txt"))
    m = re.search(r"set\(COR_MODULE_DIRS(.*?)\)", text, re.S)
    listed = m.group(1).split() if m else []
    for entry in listed:
        if entry.endswith(".cmake"):
            continue
        if os.path.isdir(os.path.join(root, entry)):
            folders.add(entry)
    for pattern in ("deps/duz/*", "deps/rir/modules/*", "corplugin/*"):
        for d in glob.glob(os.path.join(root, pattern)):
            if os.path.isdir(d):
                folders.add(os.path.relpath(d, root))
    if "src" in folders:
        folders.discard("src")
        for d in sorted(glob.glob(os.path.join(root, "src", "*"))):
            if os.path.isdir(d) and any(os.path.exists(os.path.join(d, f))
                                        for f in ("sources.cmake", "tests.cmake", "include")):
                folders.add(os.path.relpath(d, root))
    folders.discard("deps/rir/modules")
    return sorted(folders)


def every_guide(root):
    """Every README.md of the tree, outside the build folders."""
    found = []
    for d, dirs, files in os.walk(root):
        dirs[:] = sorted(x for x in dirs if x not in SKIP_DIRS and not x.startswith("build") and x not in MADE_BY_RUN)
        if "README.md" in files:
            found.append(os.path.join(d, "README.md"))
    return found


def top_folders(root):
    out = []
    for name in sorted(os.listdir(root)):
        if name.startswith(".") or name.startswith("build") or name in SKIP_DIRS or name in MADE_BY_RUN:
            continue
        if os.path.isdir(os.path.join(root, name)):
            out.append(name)
    return out


def tool_programs(tree):
    """The programs built from tools/ (among the ones the test was given)."""
    return sorted(n for n in tree.tools if n != "CorvanaAtelier")


SPAN = re.compile(r"`([^`\n]+)`")
LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
OPTION = re.compile(r"(?<![\w-])(--?[a-z][a-z0-9-]*)")
PATHLIKE = re.compile(r"^[A-Za-z0-9_.+*\-/]+$")
IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
# A class (or a member of one) as a guide names it: `ns::Name`, `Name::member`, or one CamelCase word.
CLASS_NAME = re.compile(r"^(?:[A-Za-z_]\w*::)+[A-Za-z_]\w*$|^[A-Z][a-z0-9]+[A-Z]\w*$")


def blocks(text):
    """(line number, text, block number, in_code) for every line; a block is a paragraph, a list item, a table
    row or a code block."""
    block = 0
    fence = None
    out = []
    for number, line in enumerate(text.splitlines(), 1):
        stripped = line.strip()
        if stripped.startswith("```"):
            if fence is None:
                fence = stripped[3:].strip() or "text"
            else:
                fence = None
            block += 1
            continue
        if fence is None and (not stripped or stripped.startswith("|") or re.match(r"^[-*] |^\d+\. |^#", stripped)):
            block += 1
        out.append((number, line, block, fence))
        if fence is None and stripped.startswith("|"):
            block += 1
    return out


class Checker:
    def __init__(self, tree):
        self.tree = tree
        self.problems = []

    def problem(self, where, text):
        self.problems.append(f"{where}: {text}")

    # Paths ---------------------------------------------------------------
    def path_exists(self, guide_dir, token):
        token = token.rstrip(".,;:")
        if token.startswith("build/"):
            rest = token[len("build/"):]
            # In the build folder, or a folder a test makes there as its CMake file names it.
            return os.path.exists(os.path.join(self.tree.build, rest)) or bool(
                glob.glob(os.path.join(self.tree.build, rest))) or (
                "${CMAKE_BINARY_DIR}/" + rest.rstrip("/")) in self.tree.cmake_text
        first = token.split("/")[0]
        if first in MADE_BY_RUN:
            return first in read(os.path.join(self.tree.root, "run.sh"))
        bases = [guide_dir, self.tree.root]
        bases += glob.glob(os.path.join(guide_dir, "include"))
        bases += glob.glob(os.path.join(guide_dir, "**", "include"), recursive=True)
        for base in bases:
            candidate = os.path.join(base, token)
            if os.path.exists(candidate) or ("*" in token and glob.glob(candidate)):
                return True
        # A file or folder of the module named by its tail (an area's header under its include/ folder,
        # a class named without its extension).
        tail = os.sep + token.strip("/")
        for path in self.tree.paths_under(guide_dir):
            if path.endswith(tail) or os.path.splitext(path)[0].endswith(tail):
                return True
        return False

    def name_exists(self, guide_dir, token):
        paths = self.tree.names().get(token, [])
        if guide_dir == self.tree.root:
            return bool(paths)
        return any(p.startswith(guide_dir + os.sep) for p in paths) or bool(paths)

    # One inline code span ---------------------------------------------------
    def span(self, where, guide_dir, text, context):
        words = text.split()
        if not words or text.startswith(("~", "/", "$")):
            return context
        first = words[0]
        program = None
        stem = first[2:] if first.startswith("./") else first
        base = os.path.basename(stem)
        if base in self.tree.programs and (stem == base or stem.startswith("tools/") or stem.startswith("build/")):
            program = base
        elif stem.startswith("tools/") and stem.count("/") == 1 and stem != "tools/":
            name = stem.split("/")[1].rstrip("/")
            if not os.path.isdir(os.path.join(self.tree.root, "tools", name)):
                self.problem(where, f"no folder tools/{name}")
            elif name in self.tree.programs:
                program = name
            elif name not in ("common",) and not os.path.isdir(os.path.join(self.tree.root, "tools", name, "include")):
                self.problem(where, f"tools/{name} builds no program named {name}")
            words = words[1:]
        if program:
            if not os.access(self.tree.programs[program], os.X_OK):
                self.problem(where, f"program {program} is not built")
            context = program
            self.options(where, program, text)
            return context
        if first in ("ctest", "./test.sh", "test.sh") or "-L" in words:
            self.labels(where, words)
        if first in ("./run.sh", "./test.sh") and not os.path.exists(os.path.join(self.tree.root, first[2:])):
            self.problem(where, f"no file {first[2:]}")
        if first.startswith("-") and first.startswith("--") and len(words) >= 1 and first != "--test-dir":
            self.options(where, context, text)
            return context
        for token in words:
            self.token(where, guide_dir, token)
        if len(words) == 1:
            self.class_name(where, words[0].strip(",;:()").split("(")[0])
        if len(words) == 1:
            word = words[0].strip(".,;:")
            if re.fullmatch(r"[a-z][a-z0-9_]*_(tests|bench|fuzz|fuzzer)", word) and word not in self.tree.targets:
                self.problem(where, f"no target {word} in the CMake files")
        return context

    def token(self, where, guide_dir, token):
        t = token.strip(",;:()[]")
        define = re.fullmatch(r"-D([A-Z][A-Z0-9_]+)=\S*", t)
        if define or re.fullmatch(r"[A-Z][A-Z0-9_]{2,}(=\S*)?", t):
            name = define.group(1) if define else t.split("=")[0]
            if (name not in OUTSIDE_VARIABLES and not re.search(rf"\b{name}\b", self.tree.cmake_text + self.tree.script_text)
                    and not self.tree.defines(guide_dir, name) and name not in self.tree.environment_names()):
                self.problem(where, f"no build option, variable or macro {name} in the CMake files, scripts or headers, "
                                    "nor an environment variable the code reads")
            return
        if "://" in t or t.startswith(("~", "/", "$", "-", ".", "<")) or "<" in t or "=" in t:
            return
        if re.fullmatch(r"[A-Za-z0-9_.+-]+/", t):
            # One folder name: a folder of the guide's module (or of the tree, for the root README).
            if not self.path_exists(guide_dir, t) and not (guide_dir == self.tree.root and t[:-1] in self.tree.names()):
                self.problem(where, f"no folder {t}")
        elif "/" in t and PATHLIKE.match(t):
            if not self.path_exists(guide_dir, t):
                self.problem(where, f"no path {t}")
        elif PATHLIKE.match(t) and t.endswith(CODE_EXTENSIONS) and "*" not in t:
            if not self.name_exists(guide_dir, t):
                self.problem(where, f"no file named {t}")

    def class_name(self, where, name):
        """Every part of a class or member name a guide gives is an identifier of the code."""
        if not CLASS_NAME.match(name):
            return
        for part in name.split("::"):
            if part and part not in self.tree.identifiers():
                self.problem(where, f"no {part} in the code (named as {name})")
                return

    def options(self, where, program, text):
        wanted = [o for o in OPTION.findall(text) if o not in ("-h",)]
        if not wanted:
            return
        helps = [self.tree.help_of(program)] if program else [self.tree.help_of(p) for p in self.tree.programs]
        helps = [h for h in helps if h]
        if not helps:
            return
        for option in wanted:
            if option in ("-L", "-j", "-D"):
                continue
            if not any(re.search(rf"(?<![\w-]){re.escape(option)}(?![\w-])", h) for h in helps):
                self.problem(where, f"option {option} is not in the --help of {program or 'any program'}")

    def labels(self, where, words):
        for i, w in enumerate(words):
            label = None
            if w == "-L" and i + 1 < len(words):
                label = words[i + 1]
            elif w.startswith("-L") and len(w) > 2:
                label = w[2:]
            if label:
                label = label.strip(",;:)")
                if label not in self.tree.labels:
                    self.problem(where, f"no ctest label {label}")

    def guide(self, path):
        guide_dir = os.path.dirname(path)
        rel = os.path.relpath(path, self.tree.root)
        text = read(path)
        context_of = {}
        pending = None  # a code span cut by a line break
        lines = text.splitlines()
        for i in range(1, len(lines) - 1):
            if (not lines[i].strip() and lines[i - 1].startswith("|") and lines[i + 1].startswith("|")
                    and not (i + 2 < len(lines) and re.match(r"^\|\s*-", lines[i + 2]))):
                self.problem(f"{rel}:{i + 1}", "a blank line splits a table (its rows below have no header)")
        for number, line, block, fence in blocks(text):
            where = f"{rel}:{number}"
            context = context_of.get(block)
            if fence is not None:
                if fence in ("sh", "bash", "console", "shell"):
                    command = line.split(" #")[0].strip()
                    if command:
                        context_of[block] = self.span(where, guide_dir, command, context)
                continue
            for target in LINK.findall(line):
                if "://" in target or target.startswith(("#", "mailto:")):
                    continue
                file_part = target.split("#")[0]
                if file_part and not os.path.exists(os.path.join(guide_dir, file_part)):
                    self.problem(where, f"link to a missing file {file_part}")
            if pending is not None:
                end = line.find("`")
                if end < 0:
                    pending += " " + line.strip()
                    continue
                context = self.span(where, guide_dir, pending + " " + line[:end].strip(), context)
                line = line[end + 1:]
                pending = None
            for m in SPAN.finditer(line):
                context = self.span(where, guide_dir, m.group(1), context)
            rest = SPAN.sub("", line)
            if rest.count("`") == 1:
                pending = rest[rest.index("`") + 1:].strip()
            context_of[block] = context
        return text


def section(text, title):
    m = re.search(rf"^##+ {re.escape(title)}\s*$(.*?)(?=^#|\Z)", text, re.S | re.M)
    return m.group(1) if m else None


def first_table(text):
    """The lines of the first table of a text."""
    lines = text.splitlines()
    start = next((i for i, line in enumerate(lines) if line.startswith("|")), len(lines))
    end = next((i for i in range(start, len(lines)) if not lines[i].startswith("|")), len(lines))
    return "\n".join(lines[start:end])


def first_cells(table_text):
    cells = []
    for line in table_text.splitlines():
        if line.startswith("|") and not re.match(r"^\|\s*-", line):
            cells.append(line.split("|")[1].strip())
    return cells[1:]  # without the header row


GOAL = re.compile(r"\bgoals?\b", re.I)
# Two pages: a module guide says what the module is for, its entry points, how data flows and how to test it.
GUIDE_WORDS = 1300
DATE = re.compile(r"\b20[0-9]{2}-[01][0-9]-[0-3][0-9]\b")


# The words of one line of the README's limits.
LIMIT_WORDS = 80

# A figure that keeps the machine or the moment it was taken on, where a guide gives what a command prints:
# the machine itself, its load or its processors.
MACHINE_FIGURE = re.compile(r"\bthis machine\b|\bat a load\b|\ba load (?:average )?of\b|\bload average\b|"
                            r"\bloads? (?:of )?\d+ ?(?:to|-) ?\d+|\b(?:on|with) \d+ (?:processors|cores)\b|"
                            r"\bon an? (?:quiet|idle|loaded|busy) machine\b|\ba busy machine\b", re.I)


def machine_figure_problems(rel, text):
    """Each paragraph, list item or table row outside a code block that ties a figure to a machine or its load
    (MACHINE_FIGURE), read across its wrapped lines: (rel:line, what) at the line where the wording starts."""
    problems = []
    by_block = {}
    for number, line, block, fence in blocks(text):
        if fence is None:
            by_block.setdefault(block, []).append((number, SPAN.sub("", line)))
    for lines in by_block.values():
        joined, starts = "", []
        for number, prose in lines:
            starts.append((len(joined), number))
            joined += " ".join(prose.split()) + " "
        for m in MACHINE_FIGURE.finditer(joined):
            number = [n for at, n in starts if at <= m.start()][-1]
            problems.append(f"{rel}:{number}: a figure tied to a machine or its load ({m.group(0)}): give the "
                            "command that prints it")
    return problems


def guide_shape_problems(rel, text, length_bound=True, labels=None, entry_points=None):
    """A module guide has a "How it works" section; outside a code block (a benchmark's printed output) it
    names no goal, no date and no load or machine: it gives the figures a benchmark prints, not a log of its
    runs. It is at most two pages (GUIDE_WORDS words, counted as wc -w counts them) unless length_bound is
    false. Given the tree's ctest labels and programs, it names at least one label and one entry point (a
    header or a program)."""
    problems = []
    spans = SPAN.findall(text)
    if labels is not None and not any(word in labels for span in spans for word in re.split(r"[\s,|]+", span)):
        problems.append(f"{rel}: names no ctest label (`ctest -L LABEL`: how its tests are run)")
    # A program's command lines stand in its code blocks.
    commands = re.findall(r"^(?: {4}|\t)\s*(\S+)", text, re.M)
    if entry_points is not None and not any(
            span.split() and (re.search(r"\.(?:h|hpp)$|^[A-Za-z_]\w*::[A-Za-z_]\w*", span.split()[0])
                              or span.split()[0] in entry_points)
            for span in spans) and not any(os.path.basename(c) in entry_points for c in commands):
        problems.append(f"{rel}: names no entry point (the header, class or program a caller starts from)")
    words = len(text.split())
    if length_bound and words > GUIDE_WORDS:
        problems.append(f"{rel}:1: {words} words, more than two pages ({GUIDE_WORDS}): say what the module is for, "
                        "its entry points, how data flows and how to test it")
    if not re.search(r"^## How it works\s*$", text, re.M):
        problems.append(f"{rel}: no '## How it works' section (how data flows through the module)")
    for number, line, _block, fence in blocks(text):
        if fence is not None:
            continue
        prose = SPAN.sub("", line)
        if GOAL.search(prose):
            problems.append(f"{rel}:{number}: the word 'goal' (give what the benchmark prints and its peer)")
        if DATE.search(prose):
            problems.append(f"{rel}:{number}: a dated figure or log line ({DATE.search(prose).group(0)})")
    problems += machine_figure_problems(rel, text)
    return problems


HEADER_EXTENSIONS = (".h", ".hpp", ".hh", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)


def climbing_includes(root, lower, upper, tests_may=()):
    """The includes of files under the folders `lower` that can only mean a header kept under the folders
    `upper` (a folder the Layout puts above them): (file, line, include) for each. An include that a header
    outside `upper` also answers is taken to mean that one; a test's include of a header under one of the
    folders `tests_may` is allowed."""
    def headers(tops, skip=()):
        found = {}
        for top in tops:
            for d, dirs, files in os.walk(os.path.join(root, top)):
                dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")
                           and os.path.relpath(os.path.join(d, x), root) not in skip]
                for f in files:
                    if f.endswith(HEADER_EXTENSIONS):
                        found.setdefault(f, []).append(os.path.relpath(os.path.join(d, f), root))
        return found
    kept_above = headers(upper)
    elsewhere = headers(["."], skip=set(upper))
    hits = []
    for top in lower:
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = [x for x in dirs if x not in SKIP_DIRS and not x.startswith("build")]
            for f in files:
                if not f.endswith(HEADER_EXTENSIONS + (".cpp", ".cc", ".c", ".cu")):
                    continue
                path = os.path.join(d, f)
                text = read(path)
                for m in INCLUDE.finditer(text):
                    name = m.group(1)
                    base = os.path.basename(name)
                    if base not in kept_above or os.path.exists(os.path.join(d, name)):
                        continue
                    ends = lambda p: p == name or p.endswith("/" + name)
                    meant = [p for p in kept_above[base] if ends(p)]
                    if not meant or any(ends(p) for p in elsewhere.get(base, [])):
                        continue
                    rel = os.path.relpath(path, root)
                    if "/tests/" in f"/{rel}" and all(p.startswith(tuple(t + "/" for t in tests_may)) for p in meant):
                        continue
                    hits.append((rel, text.count("\n", 0, m.start()) + 1, name))
    return hits


# Folders whose files never include from a folder the Layout puts above them: (lower, upper, what tests may
# include there, why). Test programs may draw with the engine core.
CLIMBS = [
    (["src", "deps", "corplugin"], ["tools"], [],
     "a header kept under tools/ (the programs' folder stands above every module: move what a module needs below it)"),
    (["deps/rir"], ["deps/duz"], ["deps/duz/orxoryol"],
     "a header kept under deps/duz/ (the image and compute modules stand below the framework: what both need "
     "lives in the foundation, deps/rir/modules/foundation)"),
]


def cmd_guides(args):
    tree = Tree(os.path.abspath(args.root), os.path.abspath(args.build), args.ctest, args.program + args.other_program)
    tree.tools = {os.path.basename(p) for p in args.program}
    checker = Checker(tree)
    root_readme = os.path.join(tree.root, "README.md")
    root_text = checker.guide(root_readme)
    modules = module_folders(tree.root)
    guides = []
    for folder in modules:
        guide = os.path.join(tree.root, folder, "README.md")
        if not os.path.isfile(guide):
            checker.problem(folder, "the module folder has no README.md")
            continue
        guides.append(guide)
        link = f"({folder}/README.md)"
        if link not in root_text:
            checker.problem("README.md", f"the Layout table does not link {folder}/README.md")
    # The guides of a module's parts (a program's page under tools/, an area's) are held to the same rules.
    for folder in modules:
        for guide in sorted(glob.glob(os.path.join(tree.root, folder, "**", "README.md"), recursive=True)):
            if guide not in guides and not any(part.startswith("build") for part in os.path.relpath(guide, tree.root).split(os.sep)):
                guides.append(guide)
    benchmarks = set(re.findall(r"\bcor_bench\(\s*([A-Za-z0-9_]+)", tree.cmake_text))
    entry_points = set(tree.programs) | {os.path.basename(d.rstrip(os.sep)) for d in glob.glob(os.path.join(tree.root, "tools", "*", ""))}
    for guide in guides:
        rel = os.path.relpath(guide, tree.root)
        # The tools guide holds the table of every program and their exit codes: it is not one module's guide.
        whole = rel != os.path.join("tools", "README.md")
        # A benchmarks' guide names its benchmark programs; benchmarks carry no ctest label.
        bench = os.path.basename(os.path.dirname(guide)) == "bench"
        checker.problems += guide_shape_problems(rel, checker.guide(guide), length_bound=whole,
                                                 labels=tree.labels if whole and not bench else None,
                                                 entry_points=entry_points | benchmarks if whole else None)
    # The limits are a line each: what the program does not do, not how well it does the rest.
    limits = section(root_text, "What it does not do yet")
    for line in (limits or "").splitlines():
        if line.startswith("- ") and len(line.split()) > LIMIT_WORDS:
            checker.problem("README.md", f"a limit of {len(line.split())} words (at most {LIMIT_WORDS}): "
                            f"{' '.join(line.split()[1:8])} ...")
    layout = section(root_text, "Layout")
    if layout is None:
        checker.problem("README.md", "no '## Layout' section")
    else:
        named = [c.strip("`").rstrip("/") for c in first_cells(layout)]
        for folder in top_folders(tree.root):
            count = named.count(folder)
            if count != 1:
                checker.problem("README.md", f"the Layout table names the top folder {folder}/ {count} times, not once")
    # Every other guide in the tree (this README, the cmake guide, ...) keeps no figure tied to a machine either.
    for guide in every_guide(tree.root):
        if guide not in guides:
            rel = os.path.relpath(guide, tree.root)
            checker.problems += machine_figure_problems(rel, read(guide))
    for lower, upper, tests_may, why in CLIMBS:
        for path, line, name in climbing_includes(tree.root, lower, upper, tests_may):
            checker.problem(f"{path}:{line}", f"includes {name}, {why}")
    tools_text = section(root_text, "Using the program")
    if tools_text is None:
        checker.problem("README.md", "no '## Using the program' section")
    else:
        named = {c.strip("`").split()[0] for c in first_cells(tools_text) if c.strip("`")}
        for program in tool_programs(tree):
            if program not in named:
                checker.problem("README.md", f"the table of programs has no row for {program}")
    tools_guide = os.path.join(tree.root, "tools", "README.md")
    if os.path.isfile(tools_guide):
        named = {c.strip("`").split()[0] for c in first_cells(first_table(read(tools_guide))) if c.strip("`")}
        for program in tool_programs(tree):
            if program not in named:
                checker.problem("tools/README.md", f"the table of programs has no row for {program}")
    return report(checker.problems,
                  f"README.md and {len(guides)} module guides name only what exists ({len(tree.labels)} labels, "
                  f"{len(tree.ctest_labels)} of them listed by ctest, "
                  f"{len(tree.programs)} programs)")


# The rows of the guides' rules held to what they find: (a guide's text, whether the machine-figure rule
# finds a line in it).
MACHINE_FIGURE_ROWS = [
    ("Medians of 3 on a quiet machine.\n", True),
    ("The ratio is 1.1 on a busy machine.\n", True),
    ("Medians of 3 on a busy\nmachine, 1.2 to 1.4.\n", True),
    ("- about 0.1 with 15 processors on llvmpipe\n", True),
    ("On 15 processors a whole build takes about 40 minutes.\n", True),
    ("median 1.17, in eight runs at one-minute loads of 13 to 33\n", True),
    ("| 1920 x 960 | 0.07 s at loads 5 to 9 |\n", True),
    ("A test's wait limit is written for a quiet machine and stretched by its load.\n", False),
    ("```\nBM_Export 1.17 on a quiet machine\n```\n", False),
    ("The job uses every processor; `nproc` prints how many.\n", False),
]


def cmd_rows(args):
    problems = []
    for text, flagged in MACHINE_FIGURE_ROWS:
        found = machine_figure_problems("row", text)
        if bool(found) != flagged:
            problems.append(f"the machine-figure rule {'misses' if flagged else 'flags'} {text.strip()!r}"
                            + (f" ({found[0]})" if found else ""))
    return report(problems, f"{len(MACHINE_FIGURE_ROWS)} rows of the guides' rules find what they should")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("mode", choices=("guides", "help", "args", "display", "inputs", "rows"))
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--build", default="build")
    parser.add_argument("--ctest", default="ctest")
    parser.add_argument("--program", action="append", default=[])
    # Programs outside tools/ (the importer's): they answer --help and may be
    # named in guides, but the tables of tools do not list them.
    parser.add_argument("--other-program", action="append", default=[])
    # The folder the programs run in for "args", "display" and "inputs" (and their home); without it, a
    # temporary folder of the run's own, removed at its end.
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    commands = {"args": cmd_args, "display": cmd_display, "inputs": cmd_inputs}
    if args.mode in commands:
        if args.work is not None:
            return commands[args.mode](args)
        with tempfile.TemporaryDirectory(prefix=f"docs-{args.mode}-") as work:
            args.work = work
            return commands[args.mode](args)
    if args.mode == "rows":
        return cmd_rows(args)
    return cmd_guides(args) if args.mode == "guides" else cmd_help(args)


if __name__ == "__main__":
    sys.exit(main())
