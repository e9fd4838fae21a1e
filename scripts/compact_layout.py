"""The pieces of the compact layouts of assets/ (io/layout_reader.h reads them):
LEB128 varints, zigzag-coded signed ones, texts of a varint length."""
import struct


def varint(value):
    assert value >= 0
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def zigzag(value):
    return varint(value * 2 if value >= 0 else -value * 2 - 1)


def text(value):
    data = value.encode("utf-8")
    return varint(len(data)) + data


def grid_and_arcs(topology):
    """A quantised TopoJSON's grid (4 little-endian doubles: lon = translate_x +
    x * scale_x, lat likewise) and its arcs (count; each its point count, then
    x y per point, delta-encoded as TopoJSON has them)."""
    transform = topology["transform"]
    out = bytearray(struct.pack("<4d", transform["translate"][0], transform["translate"][1],
                                transform["scale"][0], transform["scale"][1]))
    out += varint(len(topology["arcs"]))
    for arc in topology["arcs"]:
        out += varint(len(arc))
        for x, y in arc:
            out += zigzag(x) + zigzag(y)
    return bytes(out)


def arc_references(ring):
    """A ring: its count of arcs, then each arc's index, ~index when backwards."""
    return varint(len(ring)) + b"".join(zigzag(reference) for reference in ring)
