#!/usr/bin/env python3
"""GeoJSON and GeoJSON text sequences against ogr2ogr and ogrinfo as the other side.

1. ogr2ogr reads what poiconv writes from a CSV of awkward POIs: every name,
   remark, address field and coordinate arrives, as ogr2ogr's own CSV shows.
2. poiconv reads what ogr2ogr writes from the same POIs (GeoJSON, and text
   sequences with and without RS): converted to CSV, the bytes of poiconv's
   direct conversion of the POIs' CSV.
3. poiconv --areas point reads jagged polygons, some with a hole: ogr2ogr,
   clipping the points poiconv gives by the polygons, keeps every one.

Exits 77 (skipped) when ogr2ogr is not installed.

  geojson_interop.py POICONV [FOLDER]
"""
import csv
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
from math import cos, sin

POIS = 2000
FIELDS = ["name", "description", "addr:street", "addr:housenumber", "addr:postcode", "addr:city"]


def awkward_text(rng):
    # Windows-1252 characters only, so that the CSV can hold them; no comma,
    # CR or Ctrl-Z, which end a field, a line and an input of our CSV.
    pieces = ["K\u00f6ln", "Stra\u00dfe", "\u00c4rger", "\"quoted\"", "A & B", "a<b>c", "'",
              "\u20ac 5", "\x01", "\x1f", "\t", "tab\tbed", "line\nfeed", "\u0153", " ", "x/y",
              "\\", "caf\u00e9", "\u00ff"]
    return "".join(rng.choice(pieces) for _ in range(rng.randrange(0, 4)))


def make_pois(rng):
    pois = []
    for number in range(POIS):
        poi = {field: awkward_text(rng) for field in FIELDS}
        poi["name"] = f"P{number} " + poi["name"]  # no leading quote: our CSV would unquote it
        poi["X"] = f"{rng.uniform(-180, 180):.5f}"
        poi["Y"] = f"{rng.uniform(-90, 90):.5f}"
        pois.append(poi)
    return pois


def our_csv_line(poi):
    fields = [poi["name"], poi["description"], poi["X"], poi["Y"], poi["addr:postcode"],
              poi["addr:city"], poi["addr:street"], poi["addr:housenumber"]]
    return ",".join(fields) + "\r\n"


def run(command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{result.stderr}")
    return result


def peer_reads_ours(poiconv, folder, pois):
    """ogr2ogr converts each of our outputs to CSV; every field must arrive."""
    failures = []
    for extension in ("geojson", "geojsonl", "geojsons"):
        ours = os.path.join(folder, "ours." + extension)
        run([poiconv, "-q", os.path.join(folder, "pois.csv"), ours])
        info = run(["ogrinfo", "-ro", "-so", "-al", ours]).stdout
        count_line = next(line for line in info.splitlines() if line.startswith("Feature Count"))
        peer_csv = os.path.join(folder, f"peer_of_{extension}.csv")
        run(["ogr2ogr", "-f", "CSV", "-lco", "GEOMETRY=AS_XY", peer_csv, ours])
        with open(peer_csv, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        differences = 0
        for poi, row in zip(pois, rows):
            for field in FIELDS:
                if (row.get(field) or "") != poi[field]:
                    differences += 1
                    if differences <= 3:
                        failures.append(f"{extension}: {poi['name']!r} {field}: "
                                        f"{row.get(field)!r} != {poi[field]!r}")
            for axis in ("X", "Y"):
                if float(row[axis]) != float(poi[axis]):
                    differences += 1
                    failures.append(f"{extension}: {poi['name']!r} {axis}: {row[axis]} != {poi[axis]}")
        if len(rows) != len(pois):
            failures.append(f"{extension}: ogr2ogr read {len(rows)} of {len(pois)} POIs")
        print(f"ogr2ogr read ours.{extension}: {len(rows)} of {len(pois)} features "
              f"({count_line.strip()}), {differences} fields differ")
    return failures


def we_read_peers(poiconv, folder, pois):
    """ogr2ogr writes GeoJSON and sequences from the POIs; we read them back to CSV."""
    failures = []
    peer_source = os.path.join(folder, "for_peer.csv")
    with open(peer_source, "w", newline="", encoding="utf-8") as f:
        writer = csv.DictWriter(f, fieldnames=FIELDS + ["X", "Y"])
        writer.writeheader()
        writer.writerows(pois)
    direct = os.path.join(folder, "direct.csv")
    run([poiconv, "-q", os.path.join(folder, "pois.csv"), direct])
    with open(direct, "rb") as f:
        expected = f.read()
    forms = [("GeoJSON", "peer.geojson", []),
             ("GeoJSONSeq", "peer.geojsonl", []),
             ("GeoJSONSeq", "peer.geojsons", ["-lco", "RS=YES"])]
    for driver, name, options in forms:
        peer = os.path.join(folder, name)
        run(["ogr2ogr", "-f", driver, *options, peer, peer_source, "-oo", "X_POSSIBLE_NAMES=X",
             "-oo", "Y_POSSIBLE_NAMES=Y", "-oo", "KEEP_GEOM_COLUMNS=NO"])
        back = os.path.join(folder, "back_" + name + ".csv")
        result = run([poiconv, peer, back])
        with open(back, "rb") as f:
            got = f.read()
        records = got.count(b"\r\n")
        same = got == expected
        print(f"poiconv read ogr2ogr's {name} ({driver}{' RS' if options else ''}): "
              f"{records} of {len(pois)} records, {'the bytes of the direct conversion' if same else 'DIFFERENT'}; "
              f"{result.stderr.strip().splitlines()[-1]}")
        if not same:
            lines_got = got.split(b"\r\n")
            lines_expected = expected.split(b"\r\n")
            for number, (a, b) in enumerate(zip(lines_expected, lines_got), 1):
                if a != b:
                    failures.append(f"{name}: line {number}: {b!r} != {a!r}")
                    break
            else:
                failures.append(f"{name}: {records} records, {len(pois)} expected")
    return failures


def jagged_polygon(rng, cx, cy):
    """A star of uneven arms around (cx, cy), often with its centroid outside,
    and sometimes a hole around the centre."""
    arms = rng.randrange(3, 9)
    ring = []
    for step in range(2 * arms):
        angle = step * 3.141592653589793 / arms + rng.uniform(-0.2, 0.2)
        radius = rng.uniform(0.2, 0.45) if step % 2 == 0 else rng.uniform(0.02, 0.1)
        ring.append([round(cx + radius * cos(angle), 7), round(cy + radius * sin(angle), 7)])
    ring.append(ring[0])
    rings = [ring]
    if rng.random() < 0.5:
        r = 0.015
        rings.append([[cx - r, cy - r], [cx + r, cy - r], [cx + r, cy + r], [cx - r, cy + r],
                      [cx - r, cy - r]])
    return rings


def area_points_lie_inside(poiconv, folder):
    """Each polygon in a cell of its own: a point ogr2ogr keeps lies in its own."""
    rng = random.Random(17)
    features = []
    for number in range(200):
        rings = jagged_polygon(rng, 5 + number % 20, 45 + number // 20)
        features.append({"type": "Feature", "properties": {"name": f"A{number}"},
                         "geometry": {"type": "Polygon", "coordinates": rings}})
    areas = os.path.join(folder, "areas.geojson")
    with open(areas, "w", encoding="utf-8") as f:
        json.dump({"type": "FeatureCollection", "features": features}, f)
    points = os.path.join(folder, "area_points.geojson")
    run([poiconv, "-q", "--areas", "point", areas, points])
    kept = run(["ogr2ogr", "-f", "CSV", "/vsistdout/", points, "-clipsrc", areas]).stdout
    names = sorted(line for line in kept.splitlines()[1:] if line)
    expected = sorted(f"A{number}" for number in range(200))
    if names != expected:
        missing = sorted(set(expected) - set(names))
        return [f"--areas point: {len(missing)} points outside their polygon: {missing[:10]}"]
    return []


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    if shutil.which("ogr2ogr") is None or shutil.which("ogrinfo") is None:
        print("ogr2ogr is not installed: skipped")
        return 77
    poiconv = os.path.abspath(sys.argv[1])
    folder = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="poiconv-interop-")
    os.makedirs(folder, exist_ok=True)
    pois = make_pois(random.Random(9))
    with open(os.path.join(folder, "pois.csv"), "w", newline="", encoding="cp1252") as f:
        f.write("".join(our_csv_line(poi) for poi in pois))
    failures = peer_reads_ours(poiconv, folder, pois) + we_read_peers(poiconv, folder, pois)
    failures += area_points_lie_inside(poiconv, folder)
    if len(sys.argv) <= 2:
        shutil.rmtree(folder)
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
