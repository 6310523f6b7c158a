#!/usr/bin/env python3
"""Writes the seed corpus of every fuzzer into fuzz/corpus/NAME/: a few real cases each."""
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
seeds = {}


def seed(target, name, data):
    seeds.setdefault(target, {})[name] = data if isinstance(data, bytes) else data.encode("latin-1")


# A full 108-character record, field by field, and records with single fields changed.
FIELDS = ["SONY73", "9501033090507", "N3539291", "E13944288", "  -25", "100", "045",
          "ABCDEFGHIJKLM", "C", "4", "A", "DJSFM", "bbaAB", "AAAAA", "AAAAA", "AAAAA",
          "AAAAA", "AAAAA", "AAAAA", "1", "23", "4", "5"]


def record(**changed):
    return "".join(changed.get("f%d" % (i + 1), f) for i, f in enumerate(FIELDS))


def moved(k):
    # Ten seconds of latitude and fifteen of longitude per record.
    lat = "N35%02d%03d" % (39 + (k * 100) // 6000, (291 + k * 100) % 600)
    return record(f3=lat, f4="E139%02d%03d" % (44, (288 + 150 * k) % 600))


drive = "".join(moved(k) + "\r\n" for k in range(6))
kent = open(os.path.join(here, "..", "samples", "kent-run.log"), "rb").read().split(b"\n")[:8]
kent = b"\n".join(kent) + b"\n"

# record: byte 0 the views and modes, byte 1 the scale and the waypoint, byte 2 the length of
# the operator's bytes (key presses at boundaries, answers at prompts), then the file.
def rec(flags, scale, ops, body):
    body = body if isinstance(body, bytes) else body.encode("latin-1")
    return bytes([flags, scale, len(ops)]) + bytes(ops) + body

seed("record", "drive_plot", rec(0x00, 0x00, [], drive))
seed("record", "drive_sky", rec(0x01, 0x00, [], drive))
seed("record", "drive_waypoint_b", rec(0x02, 0x10, [], drive))
seed("record", "drive_views_in_turn_serial", rec(0x23, 0x08, [], drive))
seed("record", "drive_held_knots_mode1", rec(0x1c, 0x01, [], drive))
seed("record", "kent_tiny_scale", rec(0x00, 0x04, [], kent))
seed("record", "kent_huge_scale", rec(0x02, 0x0d, [], kent))
# F8 on and off, F9 with the letters B and A typed, F3 answered 1e-30 then 2, F2 with a note,
# F6 and F1, F10 at the end.
seed("record", "keys_views", rec(0x00, 0x00, [0x38, 0x38, 0x29, 0x09, 0x19, 0x29], drive))
seed("record", "keys_scale", rec(0x00, 0x00, [0x63, 0x00, 0x83, 0x05, 0x03], drive))
seed("record", "keys_comment_serial", rec(0x20, 0x00, [0x52, 0x0d, 0x26, 0x21, 0x25, 0x1a], drive))
seed("record", "odd_lines", rec(0x00, 0x00, [],
     "SONY7\r\n" + record().lower() + "\r\n " + record() + "\r\nSONY73\r\n" + record()[:50] +
     "\r\n" + record() + "EXTRA-CHARACTERS\r\n" + record()))
seed("record", "edges", rec(0x01, 0x04, [], "\r\n".join([
    record(f5="99999", f10="4"), record(f5="-9999", f10="4"), record(f3="N9999999", f4="E99999999"),
    record(f3="n0000000", f4="W00000000"), record(f6="99999", f7="99999"), record(f9="~", f10="9"),
    record(f2="99999z", f12="zzzzz", f13="\x7f\x7f\x7f\x7f\x7f"), record(f3="N35392911", f4="E1394428.")])))
seed("record", "far_jumps", rec(0x00, 0x03, [], "\r\n".join(
    [record(f3="N%07d" % (3539291 + 40 * k * (-1) ** k), f4="E%08d" % (13944288 + 70 * k)) for k in range(12)])))

# waypoints: the file as it is written, quoted items, a file that breaks off.
seed("waypoints", "three", "TOKYO,N3539123,E13945123,1,a1,b1,c1,d1\r\n"
     "OSAKA,N3441000,E13530000,2,a2,b2,c2,d2\r\nNAGOYA ST,N3510000,E13654000,-3,a3,b3,c3,d3\r\n")
seed("waypoints", "quoted", '"HOME, SWEET",N3539123,E13945123,1,"a,1",b,c,d\n"TWO\r\nLINES",N0,E0,2,,,,\n')
seed("waypoints", "eleven", "".join("W%d,N35%05d,E139%05d,%d,a,b,c,d\r\n" % (k, k * 111, k * 222, k)
                                     for k in range(11)))
seed("waypoints", "broken", "ONE,N3539123,E13945123,40000,a,b,c,d\r\nTWO,N35")
seed("waypoints", "short_items", "A,N,E,1,,,,\r\nB,N3,E1,x,,,,\r\n\x1a")

# The serial receive path: one byte of piece size, then the receiver's bytes.
seed("serial", "mixed_ends", "\x05" + drive[:220].replace("\r\n", "\n", 1) + "b\nc\r\rd\r\n\x1a")
seed("serial", "ctrl_z_inside", "\x00" + moved(0)[:50] + "\x1a")
seed("serial", "cr_at_end", "\x3f" + moved(1) + "\r")

# format: the format up to NUL, then typed values (t text, n number, d double, f single, i int16).
def fmt(f, *values):
    out = f.encode("latin-1") + b"\0"
    for v in values:
        if isinstance(v, bytes):
            out += v
        elif isinstance(v, str):
            out += b"t" + v.encode("latin-1") + b"\0"
        else:
            out += b"n" + repr(v).encode() + b"\0"
    return out

seed("format", "position", fmt("Position=!##:##:##.#  !###:##:##.#", "N", 35, 39, 29.1, "E", 139, 44, 28.8))
seed("format", "date", fmt("DATE..TIME=##/##/## (", 95, 1, 3))
seed("format", "scale", fmt("###.##km/gr", 1e30) + b"d" + struct.pack("<d", float("nan")))
seed("format", "texts", fmt("A:\\    \\ B:\\    \\ C:\\    \\", "TOKYO", "OSAKA-LONG-NAME", ""))
seed("format", "first_chars", fmt("Sat.=!-!", "4", "C"))
seed("format", "overflow", fmt(" ###.## km", 12345.678) + b"f" + struct.pack("<f", float("inf")) +
     b"i" + struct.pack("<h", -32768))
seed("format", "sv", fmt("SV###", -32768) + b"d" + struct.pack("<d", 5e-324))
seed("format", "rounding", fmt("#.## #.# ## .##", 0.125, 0.05, 2.5, -0.004))
seed("format", "reuse", fmt("x\\\\y", "ab", "cd", "ef"))

# to_number: numbers as the records, the prompts and the environment write them, and worse.
for i, t in enumerate(["123", "  -25", " 1 2 3", "1e999", "-1.5D-3", "nan", "inf", ".5", "1e-46",
                       "3.4028236e38", "+-1", "1E+", "  -  .5e 2", "0" * 900 + "1" * 900 + "e-880",
                       "99999", "-32768.5", "12,34", "0.000000000000000000000000000001e30"]):
    seed("to_number", "n%02d" % i, t)

# prompts: keys as typed; 0xFF then n is the function key F(n+1).
seed("prompts", "file_mode_replay", "0\rdrive.log\r259,112\r0\r1\re")
seed("prompts", "file_mode_missing", "0\rnothere.log\r259,112\r0\r1\rstill-not-there\r")
seed("prompts", "refusals", "3\r-1\r\xff\x09nothere\r54,24\r463,200\r1e9,2\r259,112\r2\r1\r0\r-5\r1e-30\r")
seed("prompts", "tiny_scale_replay", "0\rdrive.log\r55,24\r1\r1e-30\re")
seed("prompts", "huge_scale_replay", "0\rdrive.log\r463,199\r0\r1e30\re")
seed("prompts", "serial_preset", "\xff\x00\xff\x02b\r")
seed("prompts", "serial_set", "2\r\xff\x05\r300,100\r0\r10\r")
seed("prompts", "serial_exit", "1\r\xff\x09")
seed("prompts", "serial_ellipsoid", "1\r\xff\x00 1\r\"q\",x\r")
seed("prompts", "backspaces", "0\b\b1\b0\rdr\bive.log\r259,1\b112\r0\r1\r")

# env: GPS, NUL, ASP.
for name, value in [("plain", "/tmp/\x000.47"), ("nan", "\x00nan"), ("inf", "\x00inf"),
                    ("huge", "\x001e999"), ("wide", "data/\x00 0.8"), ("tall", "\x001.2"),
                    ("negative", "\x00-3"), ("exponent", "x\x004.7D-1"), ("tiny", "\x001e-999")]:
    seed("env", name, value)

for target, files in seeds.items():
    d = os.path.join(here, "corpus", target)
    os.makedirs(d, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(d, name), "wb") as f:
            f.write(data)
