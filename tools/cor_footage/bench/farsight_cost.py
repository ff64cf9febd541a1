#!/usr/bin/env python3
"""Auto framing's cost on noisy 5760 x 2880 camera files, ours beside the peers.

Runs `cor_footage farsight` on synthcam camera files of a turning rig (120
frames, 30 fps, 30 degrees a second, the default scene):
  C  the noise at synthcam's own rate (x264 CRF 8, about 770 Mbit/s);
  R  the same frames at a camera's recording rate (135 Mbit/s, the rate the
     export recommends at 5760 x 2880 and 30 fps, capped);
  S  the same scene without noise at synthcam's own rate (smooth content
     compresses to a far lower rate).
Each round runs every program on every clip, the programs' order reversed
in every second round; each run timed by /usr/bin/time (user + sys, wall,
peak memory), with the one-minute load before and after it. Programs:
  ours         the given tool with the detector and the saliency network;
  ours-no-sal  the same tool with the detector alone (no saliency pass), like
               for like with a tree that runs no saliency pass;
  main         another build of the tool (--main), both networks;
  baseline     another build of the tool that runs no saliency pass
               (--baseline), detector alone.
The side files of every run are held to the first run of `main` (else of
`ours`) on the same clip: hero, multi and lead byte for byte; saliency byte
for byte where both have one, none without the network. Needs an X display
(DISPLAY). Prints a line a run and, a clip, every program's processor
seconds a second of footage with the ratios.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

FRAMES = 120
FPS = 30
OFFSET_5760 = "2_1440.000_1440.000_1440.000_0.000_0.000_0.000_1440.000_4320.000_1440.000_0.000_0.000_180.000_5760_2880_528"
DETECTOR = "nanodet_coco_416.onnx"
SALIENCY = "u2netp.onnx"

# An ffmpeg in front of the real one that encodes at a capped rate in place
# of synthcam's near-lossless quality.
CAPPED_FFMPEG = """#!/usr/bin/env python3
import os, sys
argv = sys.argv[1:]
if "-crf" in argv:
    i = argv.index("-crf")
    rate = os.environ["CAPPED_RATE"]
    argv[i:i + 2] = ["-b:v", rate, "-maxrate", rate, "-bufsize", rate]
os.execv(os.environ["REAL_FFMPEG"], [os.environ["REAL_FFMPEG"]] + argv)
"""


def load():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def make_clip(synthcam, work, name, noise, capped_rate):
    path = os.path.join(work, name + ".corv")
    if os.path.exists(path):
        return path
    env = dict(os.environ)
    if capped_rate:
        bindir = os.path.join(work, "capped_bin")
        os.makedirs(bindir, exist_ok=True)
        wrapper = os.path.join(bindir, "ffmpeg")
        with open(wrapper, "w") as f:
            f.write(CAPPED_FFMPEG)
        os.chmod(wrapper, 0o755)
        env["REAL_FFMPEG"] = shutil.which("ffmpeg")
        env["CAPPED_RATE"] = capped_rate
        env["PATH"] = bindir + os.pathsep + env["PATH"]
    frames = os.path.join(work, name + "_frames")
    # About 1 GB: not a heavy run.
    subprocess.run([synthcam, "--offset", OFFSET_5760, "--out", frames, "--frames", str(FRAMES),
                    "--fps", str(FPS), "--rotate", "0,0,1,30", "--noise", str(noise), "--corv", path + ".part"],
                   check=True, env=env, stdout=subprocess.DEVNULL)
    shutil.rmtree(frames, ignore_errors=True)
    os.rename(path + ".part", path)
    return path


def tool_folder(work, name, binary, models, networks):
    """A program folder of its own: the binary linked in, a data folder with the given networks."""
    folder = os.path.join(work, "tools", name)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(os.path.join(folder, "data", "farsight_model"))
    exe = os.path.join(folder, "cor_footage")
    try:
        os.link(os.path.realpath(binary), exe)
    except OSError:
        shutil.copy2(os.path.realpath(binary), exe)
    own_data = os.path.join(os.path.dirname(os.path.realpath(binary)), "data")
    for extra in ("view_param.json",):
        if os.path.exists(os.path.join(own_data, extra)):
            shutil.copy2(os.path.join(own_data, extra), os.path.join(folder, "data", extra))
    for n in networks:
        shutil.copy2(os.path.realpath(os.path.join(models, n)), os.path.join(folder, "data", "farsight_model", n))
    return exe


def run(exe, clip, work):
    home = tempfile.mkdtemp(prefix="home_", dir=work)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"))
    before = load()
    p = subprocess.run(["/usr/bin/time", "-f", "TIME %U %S %e %M", exe, "farsight", clip,
                        "--timeout", "3000"], env=env, capture_output=True, text=True)
    after = load()
    timing = [l for l in p.stderr.splitlines() if l.startswith("TIME ")]
    if p.returncode != 0 or not timing:
        sys.exit("%s failed (%d): %s" % (exe, p.returncode, p.stderr[-2000:]))
    user, sys_, wall, peak = timing[-1].split()[1:]
    sides = {}
    for line in p.stdout.splitlines():
        try:
            record = json.loads(line)
        except ValueError:
            continue
        for side in record.get("side_files", []):
            kind = side.rsplit(".", 2)[-2]
            with open(side, "rb") as f:
                sides[kind] = f.read()
    shutil.rmtree(home, ignore_errors=True)
    return {"cpu": float(user) + float(sys_), "wall": float(wall), "peak": int(peak) / 1024.0, "load": (before, after),
            "sides": sides}


def compare(sides, reference, with_saliency):
    """Differences of a run's side files from the reference run's."""
    problems = []
    for kind in ("hero", "multi", "lead"):
        if sides.get(kind) != reference.get(kind):
            problems.append(kind + " differs")
    if with_saliency:
        if "saliency" in reference and sides.get("saliency") != reference.get("saliency"):
            problems.append("saliency differs")
    elif "saliency" in sides:
        problems.append("a saliency file without the network")
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--ours", required=True, help="our cor_footage (its data folder holds both networks)")
    ap.add_argument("--synthcam", required=True, help="the synthcam program")
    ap.add_argument("--main", help="another build's cor_footage, to hold the side files to")
    ap.add_argument("--baseline", help="a build's cor_footage that runs no saliency pass")
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--clips", default="C,R", help="a comma-separated choice of C, R and S")
    ap.add_argument("--noise", type=float, default=4.0)
    ap.add_argument("--rate", default="135M", help="R's capped rate")
    ap.add_argument("--work", default=None, help="scratch folder (clips kept there between runs)")
    a = ap.parse_args()
    if not os.environ.get("DISPLAY"):
        sys.exit("no X display (DISPLAY)")
    work = a.work or tempfile.mkdtemp(prefix="farsight_cost_")
    os.makedirs(work, exist_ok=True)
    models = os.path.join(os.path.dirname(os.path.realpath(a.ours)), "data", "farsight_model")
    for n in (DETECTOR, SALIENCY):
        if not os.path.exists(os.path.join(models, n)):
            sys.exit("no %s in %s (scripts/fetch-detector.sh BUILD)" % (n, models))
    programs = [("ours", tool_folder(work, "ours", a.ours, models, [DETECTOR, SALIENCY]), True),
                ("ours-no-sal", tool_folder(work, "ours_no_sal", a.ours, models, [DETECTOR]), False)]
    if a.main:
        programs.append(("main", tool_folder(work, "main", a.main, models, [DETECTOR, SALIENCY]), True))
    if a.baseline:
        programs.append(("baseline", tool_folder(work, "baseline", a.baseline, models, [DETECTOR]), None))
    clips = {}
    for name in a.clips.split(","):
        if name not in ("C", "R", "S"):
            sys.exit("unknown clip %s: C, R or S" % name)
        clips[name] = make_clip(a.synthcam, work, name, 0.0 if name == "S" else a.noise,
                                a.rate if name == "R" else None)
        size = os.path.getsize(clips[name])
        print("clip %s: %s, %.0f Mbit/s" % (name, clips[name], size * 8 / (FRAMES / FPS) / 1e6), flush=True)
    seconds = FRAMES / FPS
    results = {}
    reference = {}
    failures = 0
    for r in range(a.rounds):
        order = programs if r % 2 == 0 else list(reversed(programs))
        for clip_name, clip in clips.items():
            for name, exe, with_saliency in order:
                res = run(exe, clip, work)
                results.setdefault((clip_name, name), []).append(res)
                ref_name = "main" if a.main else "ours"
                if name == ref_name and clip_name not in reference:
                    reference[clip_name] = res["sides"]
                problems = []
                if with_saliency is not None and clip_name in reference:
                    problems = compare(res["sides"], reference[clip_name], with_saliency)
                failures += bool(problems)
                print("round %d %s %-11s %6.2f s processor (%5.2f a second of footage), %6.2f s wall, %5.0f MiB, "
                      "load %.0f-%.0f, side files %s: %s" %
                      (r + 1, clip_name, name, res["cpu"], res["cpu"] / seconds, res["wall"], res["peak"],
                       res["load"][0], res["load"][1], ",".join(sorted(res["sides"])) or "none",
                       "; ".join(problems) if problems else ("same" if with_saliency is not None else "-")),
                      flush=True)
    # A run before the reference's first run is held to it here.
    for (clip_name, name), runs in results.items():
        with_saliency = dict((n, s) for n, _, s in programs)[name]
        if with_saliency is None:
            continue
        for res in runs:
            if compare(res["sides"], reference[clip_name], with_saliency):
                failures += 1
    print()
    for clip_name in clips:
        rates = {name: [x["cpu"] / seconds for x in results[(clip_name, name)]] for name, _, _ in programs}
        line = "clip %s, processor s a second of footage (median of %d):" % (clip_name, a.rounds)
        for name, values in rates.items():
            line += " %s %.2f" % (name, statistics.median(values))
        print(line)
        ours = statistics.median(rates["ours"])
        nosal = statistics.median(rates["ours-no-sal"])
        if "baseline" in rates:
            baseline = statistics.median(rates["baseline"])
            print("  baseline / ours %.2f, baseline / ours-no-sal %.2f; round by round: %s" %
                  (baseline / ours, baseline / nosal,
                   ", ".join("%.2f / %.2f" % (f / o, f / n) for f, o, n in
                             zip(rates["baseline"], rates["ours"], rates["ours-no-sal"]))))
        if "main" in rates:
            print("  main / ours %.2f" % (statistics.median(rates["main"]) / ours))
    if not a.work:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit("%d run(s) whose side files differ" % failures)


if __name__ == "__main__":
    main()
