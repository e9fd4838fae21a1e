#!/usr/bin/env python3
"""OpenStreetMap input against osmium-tool and ogr2ogr as the judges.

1. For each extract and selection, `osmium tags-filter` + `osmium export`
   give the objects osmium makes points and areas of; poiconv --select must
   give the same objects (types and ids), each node POI with osmium's
   coordinates to the last digit, each area POI inside osmium's (multi)polygon.
2. ogr2ogr's OSM driver reads the same extract: per key, its points and
   multipolygons count what poiconv's nodes and areas count.

Exits 77 (skipped) when osmium is not installed; part 2 is left out without ogr2ogr.

  osm_interop.py POICONV MONACO_PBF EDGE_CASES_OSM
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

SELECTIONS = ["amenity=fuel", "amenity", "shop", "tourism=hotel,camp_site,caravan_site",
              "n/amenity=bench", "w/leisure", "a/building=church,cathedral", "leisure!=park",
              "addr:*", "name=*Monte*"]
# The hand-made areas: a U, a multipolygon with a hole, a way with a missing
# node, an open way, a multipolygon whose way is missing.
EDGE_SELECTIONS = ["amenity", "leisure", "a/leisure,amenity", "n/amenity", "w/amenity"]
OGR_KEYS = ["amenity", "shop", "tourism", "leisure"]


def run(command, **kwargs):
    result = subprocess.run(command, capture_output=True, text=True, **kwargs)
    if result.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}\n{result.stderr}")
    return result


def matched_objects(extract, expression):
    """What tags-filter selects itself, without the objects it refers to."""
    opl = run(["osmium", "tags-filter", "-R", extract, expression, "-f", "opl", "-o", "-"]).stdout
    words = {"n": "node", "w": "way", "r": "relation"}
    return {(words[line[0]], int(line[1:].split(" ", 1)[0])) for line in opl.splitlines() if line}


def osmium_pois(extract, expression, folder):
    """osmium's points and areas of the selected objects: {(type, id): geometry}."""
    selected = os.path.join(folder, "selected.osm.pbf")
    run(["osmium", "tags-filter", "-O", extract, expression, "-o", selected])
    exported = run(["osmium", "export", selected, "-f", "geojsonseq", "-a", "type,id",
                    "-o", "-"]).stdout
    matched = matched_objects(extract, expression)
    pois = {}
    for line in exported.split("\n"):
        line = line.strip("\x1e")
        if not line:
            continue
        feature = json.loads(line)
        geometry = feature["geometry"]
        key = (feature["properties"]["@type"], feature["properties"]["@id"])
        if key in matched and geometry["type"] in ("Point", "Polygon", "MultiPolygon"):
            pois[key] = geometry
    return pois, exported


def poiconv_pois(poiconv, extract, expression, folder):
    output = os.path.join(folder, "ours.geojson")
    run([poiconv, "-q", "--select", expression, extract, output])
    with open(output, encoding="utf-8") as file:
        features = json.load(file)["features"]
    return {(f["properties"]["osm_type"], f["properties"]["osm_id"]): f for f in features}


def coordinate_texts(line):
    """The coordinates of a feature's line as written, as texts."""
    start = line.index('"coordinates":[') + len('"coordinates":[')
    return line[start:line.index("]", start)].split(",")


def inside(rings, x, y):
    """Even-odd over every ring of a Polygon's or MultiPolygon's coordinates."""
    crossings = 0
    for ring in rings:
        for (ax, ay), (bx, by) in zip(ring, ring[1:] + ring[:1]):
            if (ay <= y) != (by <= y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
                crossings += 1
    return crossings % 2 == 1


def rings_of(geometry):
    if geometry["type"] == "Polygon":
        return geometry["coordinates"]
    return [ring for polygon in geometry["coordinates"] for ring in polygon]


def judge_by_osmium(poiconv, extract, folder, selections):
    failures = []
    for expression in selections:
        theirs, exported = osmium_pois(extract, expression, folder)
        ours = poiconv_pois(poiconv, extract, expression, folder)
        if set(theirs) != set(ours):
            failures.append(f"{extract} {expression}: osmium only {sorted(set(theirs) - set(ours))[:5]}, "
                            f"poiconv only {sorted(set(ours) - set(theirs))[:5]}")
            continue
        lines = {}
        for line in exported.split("\n"):
            if "\"@type\":\"node\"" in line:
                node_id = int(line.split('"@id":', 1)[1].split("}", 1)[0].split(",", 1)[0])
                lines[node_id] = line
        raw = open(os.path.join(folder, "ours.geojson"), encoding="utf-8").read().splitlines()
        our_lines = {}
        for line in raw:
            if '"osm_type":"node"' in line:
                our_lines[int(line.split('"osm_id":', 1)[1].split("}", 1)[0])] = line
        for key, geometry in theirs.items():
            x, y = ours[key]["geometry"]["coordinates"]
            if key[0] == "node":
                # OSM stores degrees in units of 1e-7; osmium prints some with
                # 17 digits (7.4306527000000008), poiconv the shortest text
                # (7.4306527): the same units to the last digit.
                theirs_units = [round(float(t) * 1e7) for t in coordinate_texts(lines[key[1]])]
                ours_units = [round(float(t) * 1e7) for t in coordinate_texts(our_lines[key[1]])]
                if theirs_units != ours_units or any(len(t.split(".")[-1]) > 7 for t in
                                                     coordinate_texts(our_lines[key[1]])):
                    failures.append(f"{expression} {key}: {lines[key[1]][:120]} {our_lines[key[1]][:120]}")
            elif not inside(rings_of(geometry), x, y):
                failures.append(f"{expression} {key}: {x},{y} lies outside osmium's area")
        print(f"{os.path.basename(extract)} --select {expression}: {len(ours)} POIs, as osmium")
    return failures


def judge_by_ogr(poiconv, extract, folder):
    """Per key, OGR's points and multipolygons against poiconv's node and area POIs."""
    failures = []
    counts = {}
    for layer in ("points", "multipolygons"):
        output = os.path.join(folder, layer + ".geojson")
        run(["ogr2ogr", "-f", "GeoJSON", output, extract, layer],
            env=dict(os.environ, OSM_USE_CUSTOM_INDEXING="NO"))
        with open(output, encoding="utf-8") as file:
            features = json.load(file)["features"]
        for key in OGR_KEYS:
            counts[(layer, key)] = sum(1 for f in features if has_key(f["properties"], key))
    outer_ways = multipolygon_outer_ways(extract)
    for key in OGR_KEYS:
        ours = poiconv_pois(poiconv, extract, key, folder)
        nodes = sum(1 for (kind, _) in ours if kind == "node")
        areas = len(ours) - nodes
        # OGR gives a closed way that is an outer ring of a multipolygon no
        # polygon of its own, even when the way has tags of its own; poiconv
        # and osmium do.
        outer = sum(1 for (kind, number) in ours if kind == "way" and number in outer_ways)
        line = (f"{key}: OGR {counts[('points', key)]} points, {counts[('multipolygons', key)]} "
                f"multipolygons; poiconv {nodes} nodes, {areas} areas, {outer} of them "
                f"tagged outer ways of a multipolygon")
        print(line)
        if counts[("points", key)] != nodes or counts[("multipolygons", key)] != areas - outer:
            failures.append(line)
    return failures


def multipolygon_outer_ways(extract):
    opl = run(["osmium", "cat", extract, "-t", "relation", "-f", "opl", "-o", "-"]).stdout
    ways = set()
    for line in opl.splitlines():
        fields = line.split(" ")
        tags = next((f[1:].split(",") for f in fields if f.startswith("T")), [])
        members = next((f[1:].split(",") for f in fields if f.startswith("M")), [])
        if "type=multipolygon" in tags:
            ways.update(int(m[1:].split("@")[0]) for m in members if m.startswith("w") and m.endswith("@outer"))
    return ways


def has_key(properties, key):
    if properties.get(key):
        return True
    other = properties.get("other_tags") or ""
    return f'"{key}"=>' in other


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    poiconv, monaco, edge_cases = sys.argv[1:]
    if shutil.which("osmium") is None:
        print("osmium is not installed: skipped")
        return 77
    with tempfile.TemporaryDirectory() as folder:
        edge_pbf = os.path.join(folder, "edge_cases.osm.pbf")
        run(["osmium", "cat", edge_cases, "-o", edge_pbf])
        failures = judge_by_osmium(poiconv, monaco, folder, SELECTIONS)
        failures += judge_by_osmium(poiconv, edge_pbf, folder, EDGE_SELECTIONS)
        if shutil.which("ogr2ogr"):
            failures += judge_by_ogr(poiconv, monaco, folder)
        else:
            print("ogr2ogr is not installed: its part is skipped")
    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
