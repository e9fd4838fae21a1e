#!/usr/bin/env python3
"""Turns Natural Earth's 1:10m admin-0 countries, as the world-atlas TopoJSON
carries them (countries-10m.json, the UN view of Natural Earth 5.1.2), into
assets/countries-10m.bin, the borders that `--country` tests against
(filters/country_borders.cpp reads it; the build compiles it in).

    python3 scripts/make-country-borders.py countries-10m.json \
        /usr/share/iso-codes/json/iso_3166-1.json assets/countries-10m.bin

The TopoJSON's integer grid and delta-encoded arcs are kept exactly, as
zigzag LEB128 varints. Each country: its ISO 3166-1 alpha-2 and alpha-3
codes, its short and long English names, then its polygons, each a list of
rings (the first the outline, the others holes), each ring a list of arc
references. Natural Earth leaves ISO_A2 empty (-99 in the shapefiles) for
France and Norway and a few territories: the codes then come from ADM0_A3
through Debian's iso-codes, and a territory without an ISO code keeps its
ADM0_A3 and no alpha-2 code. The output is the same bytes for the same input.
"""
import json
import sys

from compact_layout import arc_references, grid_and_arcs, text, varint

MAGIC = b"POIBORD1"


def polygons_of(geometry):
    if geometry["type"] == "Polygon":
        return [geometry["arcs"]]
    if geometry["type"] == "MultiPolygon":
        return geometry["arcs"]
    return []


def codes_of(properties, iso_by_alpha3):
    alpha2 = properties.get("isoA2") or ""
    alpha3 = properties.get("isoA3") or ""
    if alpha2 in ("", "-99"):
        known = iso_by_alpha3.get(properties["adm0A3"])
        alpha2 = known["alpha_2"] if known else ""
        alpha3 = known["alpha_3"] if known else properties["adm0A3"]
    if alpha3 in ("", "-99"):
        alpha3 = properties["adm0A3"]
    return alpha2, alpha3


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: make-country-borders.py countries-10m.json iso_3166-1.json out.bin")
    with open(sys.argv[1], encoding="utf-8") as f:
        topology = json.load(f)
    with open(sys.argv[2], encoding="utf-8") as f:
        iso_by_alpha3 = {c["alpha_3"]: c for c in json.load(f)["3166-1"]}
    arcs = topology["arcs"]
    countries = topology["objects"]["countries"]["geometries"]
    out = bytearray(MAGIC) + grid_and_arcs(topology)
    out += varint(len(countries))
    ring_count = 0
    for country in countries:
        properties = country["properties"]
        alpha2, alpha3 = codes_of(properties, iso_by_alpha3)
        out += text(alpha2) + text(alpha3)
        out += text(properties["name"]) + text(properties.get("nameLong", properties["name"]))
        polygons = polygons_of(country)
        out += varint(len(polygons))
        for rings in polygons:
            out += varint(len(rings))
            ring_count += len(rings)
            for ring in rings:
                out += arc_references(ring)
    with open(sys.argv[3], "wb") as f:
        f.write(out)
    print(f"{sys.argv[3]}: {len(out)} bytes, {len(arcs)} arcs, {len(countries)} countries, "
          f"{ring_count} rings")


if __name__ == "__main__":
    main()
