#!/usr/bin/env python3
"""Writes the golden replay logs of this folder. Run it after changing a log's recipe, then
rebuild the expected screens with GPSVIEW_REBUILD_GOLDEN=1 and look at every picture."""

SKY = "DJSFMEEBFKHFCFJ" + "IDDBGKGaDHMIJEIaCCAE" + "bbaAB"   # eight groups of five


def rec(t, lat, lon, letter="N", height="  123", speed=" 12", heading="090", dop="C", sats="4",
        datum="A", sky=SKY, ref="3", date="950103"):
    """One 108-character record; lat and lon are arc seconds (north, east)."""
    def dms(sec, deg_digits):
        tenths = round(sec * 10)
        d, rest = divmod(tenths, 36000)
        m, s = divmod(rest, 600)
        return f"{d:0{deg_digits}d}{m:02d}{s:03d}"
    hh, mm, ss = t // 3600, t // 60 % 60, t % 60
    line = ("SONY73" + date + ref + f"{hh:02d}{mm:02d}{ss:02d}" + letter + dms(lat, 2) + "E" + dms(lon, 3) +
            height + speed + heading + "0" * 13 + dop + sats + datum + sky + "00000")
    assert len(line) == 108, len(line)
    return line


def write(name, header, lines):
    with open(name + ".log", "w", newline="") as f:
        for h in header:
            f.write("# " + h + "\r\n" if not h.startswith("!") else "#" + h + "\r\n")
        for line in lines:
            f.write(line + "\r\n")


LAT, LON = 35 * 3600 + 39 * 60 + 29.1, 139 * 3600 + 44 * 60 + 28.8
T0 = 9 * 3600 + 5 * 60 + 7

write("no_fix", ["Records without a valid position only (latitude letter n), and lines that are",
                 "not records: nothing is plotted, the status rows follow the records."],
      ["GPS LOG START", ""] + [rec(T0 + i, LAT, LON, letter="n", speed="  0") for i in range(5)])

write("first_fix", ["Two records without a fix, then the first fix and a receiver standing still:",
                    "the reference circle, the track pixel and the marker share one centre."],
      [rec(T0 + i, LAT, LON, letter="n") for i in range(2)] +
      [rec(T0 + 2 + i, LAT, LON, speed="  0") for i in range(4)])

write("moving", ["A drive to the north-east at 1 km per grid square: a track of single pixels",
                 "with the marker at its head; no view shift."],
      [rec(T0 + i, LAT + 4 * i, LON + 6 * i, heading="056", speed=" 40") for i in range(30)])

# East until the marker passes x 460, then north past y 27, west past x 58, south past y 196.
path, lat, lon = [], LAT, LON
for dlat, dlon, n in ((0, 12, 25), (12, 0, 12), (0, -12, 50), (-12, 0, 25)):
    for _ in range(n):
        lat, lon = lat + dlat, lon + dlon
        path.append((lat, lon))
write("shifts_axes", ["Right, top, left and bottom view shifts, one grid square each, with the",
                      "re-based track continuing after every shift."],
      [rec(T0 + i, a, o) for i, (a, o) in enumerate(path)])

path, lat, lon = [], LAT, LON
for dlat, dlon, n in ((9, 12, 18), (-9, 12, 18), (-9, -12, 24), (9, -12, 24)):
    for _ in range(n):
        lat, lon = lat + dlat, lon + dlon
        path.append((lat, lon))
write("shifts_diagonal", ["Diagonal drives: the view shifts on both axes at once (right and top, right",
                          "and bottom, left and bottom, left and top) as well as on one."],
      [rec(T0 + i, a, o) for i, (a, o) in enumerate(path)])

full = rec(T0, LAT, LON)
write("odd_lines", ["Lines that are not records (five-character identifier, lower case, a leading",
                    "blank), a record of the identifier alone, a short record, an over-long one, and",
                    "a last line without its line end."],
      ["SONY7", "sony73" + full[6:], " " + full, full, "SONY73", full[:50],
       rec(T0 + 2, LAT + 30, LON + 30) + "EXTRA-CHARACTERS-BEYOND-COLUMN-108", rec(T0 + 3, LAT + 40, LON + 40)])
# The last line of odd_lines loses its line end.
with open("odd_lines.log", "rb") as f:
    data = f.read()
with open("odd_lines.log", "wb") as f:
    f.write(data[:-2])

write("keys_hold_knots", ["F6 after the third record (the speed in knots, marked with *), F1 after the",
                          "sixth (the needle, table, bars and locator keep the sixth record's drawing",
                          "while the status rows and the track go on).",
                          "!wait records 3", "!key F6", "!wait records 6", "!key F1"],
      [rec(T0 + i, LAT + 5 * i, LON + 5 * i, speed=f"{20 + 10 * i:3d}", heading=f"{30 * i:03d}",
           height=f"{100 + 50 * i:5d}") for i in range(10)])

moving_sky = ["DJSFM", "EEBFK", "HFCFJ", "IDDBG", "KGaDH", "MIJEI", "aCCAE", "bbaAB"]
write("sky_view", ["F8 after the first record: the sky view from the second record on, with the",
                   "satellites in use, the DOP line, and a redraw when a satellite's letters",
                   "change; the track is not drawn meanwhile.",
                   "!wait records 1", "!key F8"],
      [rec(T0 + i, LAT + 5 * i, LON + 5 * i, sky="".join(moving_sky), dop="Q" if i > 2 else "C")
       for i in range(3)] +
      [rec(T0 + 3 + i, LAT, LON, sky="DKSFM" + "".join(moving_sky[1:])) for i in range(3)])
