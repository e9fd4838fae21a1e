#!/usr/bin/env python3
"""--in-crs and --out-crs against PROJ's own cs2cs.

For each coordinate system, a few thousand points inside its area:
1. --out-crs: degrees in, the CRS's coordinates out; each within 1 mm of what
   cs2cs gives for the same degrees.
2. --in-crs: the CRS's coordinates in (cs2cs's, to the millimetre), degrees
   out as GeoJSON, whose numbers are exact; each within 1 mm of what cs2cs
   gives back for the same text.

cs2cs takes and gives each CRS in the axis order the CRS defines (latitude
first for EPSG:4326, northing first for EPSG:31467); poiconv takes and gives
longitude or easting first.

Exits 77 (skipped) when cs2cs is not installed.

  crs_interop.py POICONV
"""
import json
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile

POINTS = 3000
METRES_PER_DEGREE = 111320.0
TOLERANCE = 0.001  # metres

# (CRS, defined northing first, west, south, east, north in degrees)
CASES = [
    ("EPSG:25832", False, 5.9, 47.3, 15.0, 55.0),
    ("EPSG:31467", True, 5.9, 47.3, 15.0, 55.0),
    ("EPSG:3857", False, -180.0, -85.0, 180.0, 85.0),
]


def run(command, stdin=None):
    result = subprocess.run(command, input=stdin, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{result.stderr}")
    return result.stdout


def cs2cs(source, target, pairs):
    """pairs in the source's defined order, results in the target's."""
    text = "".join(f"{a} {b}\n" for a, b in pairs)
    out = run(["cs2cs", "-f", "%.12f", source, target], text)
    return [tuple(float(v) for v in line.split()[:2]) for line in out.splitlines()]


def degrees_apart_in_metres(lon, lat, lon2, lat2):
    dx = (lon - lon2) * METRES_PER_DEGREE * math.cos(math.radians(lat))
    dy = (lat - lat2) * METRES_PER_DEGREE
    return math.hypot(dx, dy)


def write_csv(path, pairs):
    with open(path, "w", newline="") as f:
        for i, (x, y) in enumerate(pairs):
            f.write(f"P{i},,{x},{y},,,,\r\n")


def read_csv(path):
    with open(path, newline="") as f:
        return [tuple(float(v) for v in line.split(",")[2:4]) for line in f if line.strip()]


def read_geojson(path):
    with open(path) as f:
        return [tuple(feature["geometry"]["coordinates"][:2]) for feature in json.load(f)["features"]]


def check(crs, failures, what, count_expected, got):
    if len(got) != count_expected:
        failures.append(f"{crs} {what}: {len(got)} points written of {count_expected}")


def out_crs(poiconv, folder, crs, northing_first, degrees, failures):
    path_in = os.path.join(folder, "degrees.csv")
    path_out = os.path.join(folder, "out.csv")
    write_csv(path_in, degrees)
    run([poiconv, "-q", "--out-crs", crs, path_in, path_out])
    ours = read_csv(path_out)
    theirs = cs2cs("EPSG:4326", crs, [(lat, lon) for lon, lat in degrees])
    if northing_first:
        theirs = [(e, n) for n, e in theirs]
    check(crs, failures, "--out-crs", len(degrees), ours)
    worst = max(math.hypot(a[0] - b[0], a[1] - b[1]) for a, b in zip(ours, theirs))
    print(f"--out-crs {crs}: {len(ours)} points, largest difference {worst * 1000:.3f} mm")
    if worst > TOLERANCE:
        failures.append(f"--out-crs {crs}: {worst * 1000:.3f} mm apart")
    return theirs


def in_crs(poiconv, folder, crs, northing_first, projected, failures):
    texts = [(f"{x:.3f}", f"{y:.3f}") for x, y in projected]
    path_in = os.path.join(folder, "projected.csv")
    path_out = os.path.join(folder, "out.geojson")
    write_csv(path_in, texts)
    run([poiconv, "-q", "--in-crs", crs, path_in, path_out])
    ours = read_geojson(path_out)
    given = [(y, x) if northing_first else (x, y) for x, y in texts]
    theirs = [(lon, lat) for lat, lon in cs2cs(crs, "EPSG:4326", given)]
    check(crs, failures, "--in-crs", len(texts), ours)
    worst = max(degrees_apart_in_metres(*a, *b) for a, b in zip(ours, theirs))
    print(f"--in-crs {crs}: {len(ours)} points, largest difference {worst * 1000:.3f} mm")
    if worst > TOLERANCE:
        failures.append(f"--in-crs {crs}: {worst * 1000:.3f} mm apart")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    if shutil.which("cs2cs") is None:
        print("cs2cs is not installed: skipped")
        return 77
    poiconv = sys.argv[1]
    rng = random.Random(16)
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        for crs, northing_first, west, south, east, north in CASES:
            degrees = [(round(rng.uniform(west, east), 7), round(rng.uniform(south, north), 7))
                       for _ in range(POINTS)]
            projected = out_crs(poiconv, folder, crs, northing_first, degrees, failures)
            in_crs(poiconv, folder, crs, northing_first, projected, failures)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
