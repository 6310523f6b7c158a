#!/usr/bin/env python3
"""Replays the sample drive headless with two builds of the program and compares what they leave:
a snapshot every few records (picture and text), the events and the exit status, in five runs:
the plain drive, the drive with every view and key (F1, F2 with a comment, F3 with new scales, F6,
F8, F9 with waypoints), two logs with characters changed at random, and a tiny plot scale whose
view shifts never stop. A change meant to leave the screen as it was (a faster way of drawing
the same) must leave every file the same.

    tests/replay/compare_builds.py OLD_BINARY NEW_BINARY [WORK_DIR]
"""
import filecmp
import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "..", "samples", "kent-run.log")
WAYPOINTS = ("HOME,N5122400,E00043600,1,a1,b1,c1,d1\r\n"
             "FAR,N5130000,E00100000,2,a2,b2,c2,d2\r\n"
             "SOUTH,N5110000,E00040000,-3,a3,b3,c3,d3\r\n")


def write_log(path, lines):
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def changed(line, rng, first_column, alphabet):
    chars = list(line)
    for _ in range(rng.randint(1, 4)):
        chars[rng.randrange(first_column, len(chars))] = rng.choice(alphabet)
    text = "".join(chars)
    return text[:rng.randrange(6, len(text))] if rng.random() < 0.03 else text


def walk(first, count, rng):
    """Records from the first one on whose every field changes every time: the position, height,
    speed and heading wander, and each channel's satellite, elevation, azimuth, state and level
    jump over every letter, lower case too."""
    line = list(first.ljust(108, "0")[:108])
    lat, lon, height, speed, heading = 51 * 36000 + 22 * 600 + 377, 43 * 600 + 527, 120, 40, 90
    hh, mm, ss = 7, 20, 55
    letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopq"
    out = []
    for _ in range(count):
        ss += 1
        if ss == 60:
            ss, mm = 0, mm + 1
        if mm == 60:
            mm, hh = 0, (hh + 1) % 24
        lat += rng.randint(-40, 40)
        lon += rng.randint(-60, 60)
        height = max(-900, min(9999, height + rng.randint(-30, 30)))
        speed = rng.randrange(0, 260)
        heading = (heading + rng.randint(-25, 25)) % 360
        line[13:19] = "%02d%02d%02d" % (hh, mm, ss)
        line[19:27] = "N%02d%02d%03d" % (lat // 36000, lat // 600 % 60, lat % 600)
        line[27:36] = "E%03d%02d%03d" % (lon // 36000, lon // 600 % 60, lon % 600)
        line[36:47] = "%5d%3d%3d" % (height, speed, heading)
        line[60] = rng.choice("ABCDEFGHIJKLMNOPQ")
        line[61] = rng.choice("0123456")
        line[62] = rng.choice("AB")
        for k in range(8):
            line[63 + 5 * k:68 + 5 * k] = [rng.choice(letters) for _ in range(4)] + [rng.choice(letters + "@")]
        out.append("".join(line))
    return out


def records(lines):
    return sum(1 for l in lines if l.startswith("SONY73") or l.startswith("SONY80"))


def script(path, log, count, scale, every, keys):
    out = ["wait prompt", "line 0", "wait prompt", "line " + log, "wait prompt", "line 259,112",
           "wait prompt", "line 0", "wait prompt", "line " + scale]
    at = {}
    for n in range(every, count + 1, every):
        at.setdefault(n, []).append("snap s%05d" % n)
    for n, lines in keys:
        at.setdefault(n, []).extend(lines)
    for n in sorted(at):
        out.append("wait records %d" % n)
        out.extend(at[n])
    out += ["wait records %d" % count, "snap final", "key E"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def make_runs(work):
    rng = random.Random(7)
    with open(SAMPLE, newline="") as f:
        drive = [l for l in f.read().split("\r\n") if l]
    write_log(os.path.join(work, "drive.log"), drive)
    odd = [changed(l, rng, 36, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789 -.") if rng.random() < 0.5 else l
           for l in drive[:3000]]
    write_log(os.path.join(work, "odd.log"), odd)
    odder = [changed(l, rng, 6, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij0123456789 -.+eE") if rng.random() < 0.3 else l
             for l in drive[3000:6000]]
    write_log(os.path.join(work, "odder.log"), odder)
    with open(os.path.join(work, "WAYPOI.DAT"), "w", newline="") as f:
        f.write(WAYPOINTS)
    n = len(drive)
    keys = [(500, ["key F8"]), (900, ["key F8"]), (1200, ["key F9"]), (1210, ["key A"]), (1250, ["key B"]),
            (1300, ["key F9"]), (1500, ["key F9"]), (1510, ["key C"]), (1700, ["key F9"]), (1800, ["key F6"]),
            (2100, ["key F6"]), (2400, ["key F1"]), (2600, ["key F1"]),
            (3000, ["key F3", "wait prompt", "line 0.5"]), (3500, ["key F2", "wait prompt", "line a comment"]),
            (4000, ["key F1"]), (4001, ["key F1"]), (5000, ["key F8"]), (5200, ["key F3", "wait prompt", "line 2"]),
            (5400, ["key F8"]), (6000, ["key F9"]), (6001, ["key F8"]), (6002, ["key A"]), (6300, ["key F9"]),
            (6301, ["key F8"]), (6500, ["key F8"]), (6600, ["key F6"]), (6601, ["key F8"]),
            (7000, ["key F3", "wait prompt", "line 0.02"])]
    script(os.path.join(work, "plain.script"), "drive.log", n, "1", 50, [])
    script(os.path.join(work, "keys.script"), "drive.log", n, "1", 25, keys)
    script(os.path.join(work, "odd.script"), "odd.log", records(odd), "1", 10,
           [(300, ["key F8"]), (1400, ["key F8"]), (1500, ["key F9"]), (2000, ["key F9"])])
    script(os.path.join(work, "odder.script"), "odder.log", records(odder), "1", 10,
           [(700, ["key F8"]), (900, ["key F8"]), (1500, ["key F9"]), (1520, ["key A"]), (2000, ["key F9"])])
    script(os.path.join(work, "tiny.script"), "drive.log", 3000, "0.03", 20, [])
    walked = walk(drive[0], 3000, rng)
    write_log(os.path.join(work, "walk.log"), walked)
    script(os.path.join(work, "walk.script"), "walk.log", len(walked), "1", 5,
           [(200, ["key F8"]), (900, ["key F8"]), (1000, ["key F9"]), (1005, ["key A"]), (1400, ["key B"]),
            (1800, ["key F9"]), (1900, ["key F6"]), (2100, ["key F8"]), (2300, ["key F6"]), (2500, ["key F8"]),
            (2600, ["key F9"]), (2601, ["key A"])])
    return ["plain", "keys", "odd", "odder", "tiny", "walk"]


def run(binary, work, name, out):
    os.makedirs(out, exist_ok=True)
    r = subprocess.run([binary, "--headless", "--script", name + ".script", "--snap-dir", out,
                        "--events", os.path.join(out, "events"), "--clock", "2026-01-01T12:00:00"],
                       cwd=work, env=dict(os.environ, GPS=work + "/", XDG_CONFIG_HOME=work), capture_output=True, timeout=600)
    with open(os.path.join(out, "status"), "w") as f:
        f.write("%d\n" % r.returncode)


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    old, new = (os.path.abspath(b) for b in sys.argv[1:3])
    work = sys.argv[3] if len(sys.argv) == 4 else tempfile.mkdtemp(prefix="compare-builds-")
    os.makedirs(work, exist_ok=True)
    compared = differ = 0
    for name in make_runs(work):
        for label, binary in (("old", old), ("new", new)):
            run(binary, work, name, os.path.join(work, label, name))
        a, b = os.path.join(work, "old", name), os.path.join(work, "new", name)
        for f in sorted(set(os.listdir(a)) | set(os.listdir(b))):
            compared += 1
            if not (os.path.exists(os.path.join(a, f)) and os.path.exists(os.path.join(b, f))
                    and filecmp.cmp(os.path.join(a, f), os.path.join(b, f), shallow=False)):
                differ += 1
                print("differ:", os.path.join(name, f))
    print("%d files compared, %d differ (in %s)" % (compared, differ, work))
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
