#!/usr/bin/env python3
"""Turns Natural Earth's 1:50m countries, as the npm package world-atlas ships
them (TopoJSON, countries-50m.json), into assets/basemap-50m.bin, the compact
basemap that map/basemap.cpp reads and the build compiles into the programs.

    mkdir -p /tmp/atlas && cd /tmp/atlas && npm pack world-atlas && tar xzf world-atlas-*.tgz
    python3 scripts/make-basemap.py /tmp/atlas/package/countries-50m.json assets/basemap-50m.bin

The layout is described at the top of map/basemap.cpp. In short: the
TopoJSON's integer grid and arcs are kept exactly as they are (the arcs are
already delta-encoded there), written as zigzag LEB128 varints instead of JSON
text; each country is its name and its rings, each ring a list of arc
references. The output is the same bytes for the same input.
"""
import json
import sys

from compact_layout import arc_references, grid_and_arcs, varint

MAGIC = b"POIBASE1"


def rings_of(geometry):
    if geometry["type"] == "Polygon":
        return list(geometry["arcs"])
    if geometry["type"] == "MultiPolygon":
        return [ring for polygon in geometry["arcs"] for ring in polygon]
    return []


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make-basemap.py countries-50m.json basemap-50m.bin")
    with open(sys.argv[1], encoding="utf-8") as f:
        topology = json.load(f)
    arcs = topology["arcs"]
    countries = topology["objects"]["countries"]["geometries"]
    out = bytearray(MAGIC) + grid_and_arcs(topology)
    out += varint(len(countries))
    ring_count = 0
    for country in countries:
        name = country["properties"]["name"].encode("utf-8")
        out += varint(len(name)) + name
        out += varint(int(country.get("id", "0")))
        rings = rings_of(country)
        ring_count += len(rings)
        out += varint(len(rings))
        for ring in rings:
            out += arc_references(ring)
    with open(sys.argv[2], "wb") as f:
        f.write(out)
    print(f"{sys.argv[2]}: {len(out)} bytes, {len(arcs)} arcs, {len(countries)} countries, "
          f"{ring_count} rings")


if __name__ == "__main__":
    main()
