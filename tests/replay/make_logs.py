#!/usr/bin/env python3
"""Writes the golden replay logs of this folder. Run it after changing a log's recipe, then
rebuild the expected screens with GPSVIEW_REBUILD_GOLDEN=1 and look at every picture."""

SKY = "DJSFMEEBFKHFCFJ" + "IDDBGKGaDHMIJEIaCCAE" + "bbaAB"   # eight groups of five


def rec(t, lat, lon, letter=None, height="  123", speed=" 12", heading="090", dop="C", sats="4",
        datum="A", sky=SKY, ref="3", date="950103"):
    """One 108-character record; lat and lon are arc seconds, south and west negative (the
    letters follow the signs unless letter is given); east of 180 degrees wraps to the west."""
    if lon > 648000:
        lon -= 1296000
    if letter is None:
        letter = "S" if lat < 0 else "N"
    lon_letter = "W" if lon < 0 else "E"
    lat, lon = abs(lat), abs(lon)
    def dms(sec, deg_digits):
        tenths = round(sec * 10)
        d, rest = divmod(tenths, 36000)
        m, s = divmod(rest, 600)
        return f"{d:0{deg_digits}d}{m:02d}{s:03d}"
    hh, mm, ss = t // 3600, t // 60 % 60, t % 60
    line = ("SONY73" + date + ref + f"{hh:02d}{mm:02d}{ss:02d}" + letter + dms(lat, 2) + lon_letter + dms(lon, 3) +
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


def dms_text(sec, deg_digits, letters):
    """A waypoint file position: letter, degrees, minutes, seconds and tenths."""
    letter = letters[1] if sec < 0 else letters[0]
    tenths = round(abs(sec) * 10)
    d, rest = divmod(tenths, 36000)
    m, s = divmod(rest, 600)
    return f"{letter}{d:0{deg_digits}d}{m:02d}{s:03d}"


def drive(name, header, lat0, lon0, dlat, dlon, heading, wp_lat, wp_lon, n=30):
    """A drive of n records with a waypoint: the waypoint view after record 20 (waypoint A
    selected, a snapshot), closed again after record 23, and F7 after record 25 bringing the
    track back."""
    if wp_lon > 648000:
        wp_lon -= 1296000
    wp = "HOME," + dms_text(wp_lat, 2, "NS") + "," + dms_text(wp_lon, 3, "EW") + ",0,a,b,c,d"
    write(name, header + ["waypoint " + wp,
                          "!wait records 20", "!key F9", "!wait records 21", "!key A", "!wait records 23",
                          "!snap waypoint", "!key F9", "!wait records 25", "!key F7"],
          [rec(T0 + i, lat0 + dlat * i, lon0 + dlon * i, heading=heading, speed=" 40") for i in range(n)])


drive("quadrant_ne", ["North-east: a drive to the north-east, the locator PM95, and a waypoint 11.57 km",
                      "due west of the start (direction 270 less the heading)."],
      LAT, LON, 4, 6, "056", LAT, LON - 460)
drive("quadrant_nw", ["North-west from 40 N 100 W: the track runs up and to the left, the locator",
                      "is DN90 (mirrored it would be ON00), and the waypoint lies east."],
      40 * 3600, -100 * 3600, 4, -6, "304", 40 * 3600, -100 * 3600 + 400)
drive("quadrant_se", ["South-east from 33 52 S 151 12 E: the track runs down and to the right, the",
                      "locator is QF56, and the waypoint lies north."],
      -(33 * 3600 + 52 * 60), 151 * 3600 + 12 * 60, -4, 6, "124", -(33 * 3600 + 52 * 60) + 300, 151 * 3600 + 12 * 60)
drive("quadrant_sw", ["South-west from 34 36 S 58 22 W: the track runs down and to the left, the",
                      "locator is GF05, and the waypoint lies north-east."],
      -(34 * 3600 + 36 * 60), -(58 * 3600 + 22 * 60), -4, -6, "236", -(34 * 3600 + 36 * 60) + 200,
      -(58 * 3600 + 22 * 60) + 200)
drive("across_equator", ["A drive north across the equator at 9 E: the track goes on without a jump, the",
                         "locator field changes from JI to JJ, and the waypoint lies south of the line."],
      -60, 9 * 3600, 4, 2, "026", -240, 9 * 3600 + 30)
drive("across_antimeridian", ["A drive east across the 180th meridian at 17 S: the track goes on without a",
                              "jump from E 179 to W 179, the locator field from RH to AH, and the waypoint",
                              "lies on the far (western) side: the short way east."],
      -17 * 3600, 648000 - 90, -2, 6, "071", -17 * 3600 - 30, 648000 + 240)
