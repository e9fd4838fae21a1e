#!/usr/bin/env python3
"""--near and --within against GPSBabel's radius and polygon filters.

Random POIs around Berlin go through poiconv's filter and through GPSBabel's
on the same data; the names each keeps are compared.

1. --near 13.4,52.5,12km against -x radius,distance=12K: GPSBabel measures on
   a sphere of 6378137 m (the equatorial radius), poiconv on the mean radius,
   6371008.8 m. The same angle is 0.11 % longer on GPSBabel's sphere, so a
   POI between 11987 m and 12000 m by poiconv's measure is kept by poiconv
   alone; every difference must lie in that band, and the band must hold them.
2. --within a .poly (an outline and a hole) and a GeoJSON against
   -x polygon,file=... with the same rings (lat lon lines; GPSBabel takes
   the rings even-odd, which is the outline less the hole): no difference
   but for POIs on an edge, which the data avoids.

Exits 77 (skipped) when gpsbabel is not installed.

  filters_interop.py POICONV [FOLDER]
"""
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

POIS = 4000
CENTRE = (13.4, 52.5)
METRES = 12000
OUR_RADIUS = 6371008.8
THEIR_RADIUS = 6378137.0
OUTLINE = [(13.3, 52.4), (13.55, 52.4), (13.55, 52.55), (13.3, 52.55)]
HOLE = [(13.38, 52.45), (13.45, 52.45), (13.45, 52.52), (13.38, 52.52)]


def metres(radius, a, b):
    lon1, lat1, lon2, lat2 = map(math.radians, (*a, *b))
    h = (math.sin((lat2 - lat1) / 2) ** 2 +
         math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2)
    return 2 * radius * math.asin(math.sqrt(min(1.0, h)))


def run(command):
    result = subprocess.run(command, capture_output=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)}: exit {result.returncode}\n{result.stderr.decode()}")
    return result


def our_names(path):
    with open(path, encoding="cp1252", newline="") as f:
        return {line.split(",")[0] for line in f.read().split("\r\n") if line}


def their_names(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()[1:]
    return {line.rsplit(",", 1)[1].strip('"') for line in lines if line}


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: filters_interop.py POICONV [FOLDER]")
    poiconv = sys.argv[1]
    gpsbabel = shutil.which("gpsbabel")
    if gpsbabel is None:
        print("gpsbabel is not installed: skipped")
        return 77
    folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="filters_interop.")
    path = lambda name: os.path.join(folder, name)
    rng = random.Random(16)
    pois = {}
    for number in range(POIS):
        pois[f"P{number}"] = (round(rng.uniform(13.2, 13.6), 6), round(rng.uniform(52.35, 52.65), 6))
    with open(path("pois.csv"), "w", encoding="cp1252", newline="") as f:
        for name, (lon, lat) in pois.items():
            f.write(f"{name},,{lon:.6f},{lat:.6f},,,,\r\n")
    with open(path("peers.csv"), "w", encoding="utf-8") as f:
        f.write("name,lat,lon\n")
        for name, (lon, lat) in pois.items():
            f.write(f"{name},{lat:.6f},{lon:.6f}\n")

    # 1. The radius.
    run([poiconv, "-q", "--near", f"{CENTRE[0]},{CENTRE[1]},12km", path("pois.csv"),
         path("near.csv")])
    run([gpsbabel, "-i", "unicsv", "-f", path("peers.csv"), "-x",
         f"radius,distance=12K,lat={CENTRE[1]},lon={CENTRE[0]},nosort", "-o", "unicsv", "-F",
         path("radius.csv")])
    ours, theirs = our_names(path("near.csv")), their_names(path("radius.csv"))
    only_ours = sorted(ours - theirs)
    band_low = METRES * OUR_RADIUS / THEIR_RADIUS
    in_band = {n for n, p in pois.items() if band_low < metres(OUR_RADIUS, CENTRE, p) <= METRES}
    print(f"--near: poiconv keeps {len(ours)}, GPSBabel {len(theirs)}; "
          f"poiconv alone {len(only_ours)}, GPSBabel alone {len(theirs - ours)}; "
          f"{len(in_band)} POIs lie {band_low:.0f} to {METRES} m out")
    failed = False
    if theirs - ours:
        print(f"  GPSBabel alone: {sorted(theirs - ours)[:10]}")
        failed = True
    if set(only_ours) != in_band:
        print(f"  poiconv alone, outside the band: {sorted(set(only_ours) ^ in_band)[:10]}")
        failed = True

    # 2. The polygon with a hole.
    with open(path("area.poly"), "w") as f:
        f.write("area\n1\n")
        f.writelines(f"  {lon} {lat}\n" for lon, lat in OUTLINE)
        f.write("END\n!hole\n")
        f.writelines(f"  {lon} {lat}\n" for lon, lat in HOLE)
        f.write("END\nEND\n")
    ring = lambda points: "[" + ",".join(f"[{lon},{lat}]" for lon, lat in points + points[:1]) + "]"
    with open(path("area.geojson"), "w") as f:
        f.write('{"type": "Polygon", "coordinates": [' + ring(OUTLINE) + "," + ring(HOLE) + "]}")
    with open(path("area.txt"), "w") as f:
        for points in (OUTLINE, HOLE):
            f.writelines(f"{lat} {lon}\n" for lon, lat in points + points[:1])
    run([gpsbabel, "-i", "unicsv", "-f", path("peers.csv"), "-x",
         f"polygon,file={path('area.txt')}", "-o", "unicsv", "-F", path("polygon.csv")])
    theirs = their_names(path("polygon.csv"))
    for area in ("area.poly", "area.geojson"):
        run([poiconv, "-q", "--within", path(area), path("pois.csv"), path("within.csv")])
        ours = our_names(path("within.csv"))
        print(f"--within {area}: poiconv keeps {len(ours)}, GPSBabel {len(theirs)}; "
              f"different {len(ours ^ theirs)}")
        if ours != theirs:
            print(f"  {sorted(ours ^ theirs)[:10]}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
