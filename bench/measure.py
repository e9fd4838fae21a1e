#!/usr/bin/env python3
"""Times the floor and poiconv side by side on the benchmark files and prints
one table: median seconds, MB/s of input, records/s, ratio to the floor and
peak resident memory. Called by bench/run.sh, which builds the programs and
makes the data; see there for the arguments.

Every round runs every row once, in table order, so that a busy machine slows
all rows alike; the table shows each row's median over the rounds. Each row's
output is deleted before each of its runs, so that every command writes a new
file rather than replacing the one its last run left.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

FLOOR = "floor: split_rewrite"
TIME = "/usr/bin/time"  # GNU time


class Row:
    def __init__(self, name, command, source, output, records, floor=None, versus=None,
                 stdout_to=None, note=None):
        self.name = name
        self.command = command      # argument list
        self.source = source        # input file, for MB/s
        self.output = output        # deleted before each run
        self.records = records
        self.floor = floor          # name of the row this one is a ratio to
        self.versus = versus        # a second row to compare with (the window's)
        self.stdout_to = stdout_to  # for cat
        self.note = note
        self.rounds = None          # run in the first rounds only (slow peers); None: every round
        self.seconds = []
        self.peak_kib = []
        self.gaps = []


def run_once(row, env, scratch):
    """One timed run. GNU time reports the peak memory: a child of this script
    would count the script's own pages, which Linux keeps in the peak across exec."""
    if os.path.exists(row.output):
        os.remove(row.output)
    peak_file = os.path.join(scratch, "peak.txt")
    stdout = open(row.stdout_to, "wb") if row.stdout_to else subprocess.DEVNULL
    try:
        start = time.perf_counter()
        result = subprocess.run([TIME, "-f", "%M", "-o", peak_file] + row.command, stdout=stdout,
                                stderr=subprocess.PIPE, env=env)
        elapsed = time.perf_counter() - start
    finally:
        if row.stdout_to:
            stdout.close()
    if result.returncode != 0:
        sys.exit(f"{row.name}: exit {result.returncode}: {' '.join(row.command)}\n"
                 f"{result.stderr.decode('utf-8', 'replace')}")
    row.seconds.append(elapsed)
    with open(peak_file) as f:
        row.peak_kib.append(int(f.read().split()[-1]))


def probe_window(row, probe, env, rounds):
    """Runs the window under the probe, which pings it every 10 ms during the
    pass and prints the longest wait for an answer in milliseconds."""
    for _ in range(rounds):
        if os.path.exists(row.output):
            os.remove(row.output)
        result = subprocess.run([probe, "--"] + row.command, env=env, capture_output=True,
                                text=True)
        if result.returncode != 0:
            return f"probe failed: {result.stderr.strip()[-200:]}"
        try:
            longest, answered, unanswered = result.stdout.split()[:3]
            row.gaps.append((float(longest), int(answered), float(unanswered)))
        except ValueError:
            return f"probe gave no figure: {result.stdout.strip()[-200:]}"
    return None


# --- The GeoJSON kinds ---------------------------------------------------------
GEOJSON_NOTE = ("GeoJSON rows: × other is poiconv to ogr2ogr doing the same conversion (the target "
                "is at most 0.10), and a 5M row to its 1M row.")


def geojson_rows(a, out, poiconv, csv1, csv5, floor):
    """CSV to GeoJSON and GeoJSONSeq and back, 1M and 5M, and ogr2ogr doing the
    same on the 1M file when it is installed (from the CSV with a header line)."""
    import shutil
    million = 1_000_000
    floor5 = "5M floor: split_rewrite"
    csv_with_header = os.path.join(a.data, "cities-1M-hdr.csv")
    peer = shutil.which("ogr2ogr") if os.path.exists(csv_with_header) else None
    rows = []
    for kind, extension, driver in (("GeoJSON", "geojson", "GeoJSON"),
                                    ("GeoJSONSeq", "geojsonl", "GeoJSONSeq")):
        ours, back = out(f"g1.{extension}"), out(f"g1-{extension}.csv")
        ours5, back5 = out(f"g5.{extension}"), out(f"g5-{extension}.csv")
        to_kind, from_kind = f"CSV → {kind}", f"{kind} → CSV"
        if peer:
            peer_to, peer_from = f"ogr2ogr CSV → {kind}", f"ogr2ogr {kind} → CSV"
            rows += [
                Row(peer_to, [peer, "-f", driver, out(f"peer.{extension}"), csv_with_header,
                              "-oo", "X_POSSIBLE_NAMES=X", "-oo", "Y_POSSIBLE_NAMES=Y"],
                    csv_with_header, out(f"peer.{extension}"), million, floor=floor),
            ]
        rows += [
            Row(to_kind, poiconv + [csv1, ours], csv1, ours, million, floor=floor,
                versus=peer_to if peer else None),
        ]
        if peer:
            rows.append(Row(peer_from, [peer, "-f", "CSV", "-lco", "GEOMETRY=AS_XY",
                                        out(f"peer-{extension}.csv"), ours],
                            ours, out(f"peer-{extension}.csv"), million, floor=floor))
        rows += [
            Row(from_kind, poiconv + [ours, back], ours, back, million, floor=floor,
                versus=peer_from if peer else None),
            Row(f"5M {to_kind}", poiconv + [csv5, ours5], csv5, ours5, 5 * million,
                floor=floor5, versus=to_kind),
            Row(f"5M {from_kind}", poiconv + [ours5, back5], ours5, back5, 5 * million,
                floor=floor5, versus=from_kind),
        ]
    return rows


def run_map_window(program, csv, env):
    """One run of the map window benchmark: its name=value figures, or why there are none."""
    result = subprocess.run([program, csv], env=env, capture_output=True, text=True)
    if result.returncode != 0:
        return f"map_window_benchmark failed: {result.stderr.strip()[-200:]}"
    def value(text):
        # "a/b/c" are figures by scale; "WxH" is a size, of which the width is kept.
        parts = [float(part) for part in text.split("x")[0].split("/")]
        return parts if len(parts) > 1 else parts[0]
    try:
        return {k: value(v) for k, v in (pair.split("=") for pair in result.stdout.split())}
    except ValueError:
        return f"map_window_benchmark gave no figures: {result.stdout.strip()[-200:]}"


def print_map_window(runs, note, csv_to_dat):
    """The map window's figures over the rounds, against the same run's CSV → DAT."""
    if note or not runs:
        print(f"Map window: not measured ({note or 'no map_window_benchmark'}).")
        return
    median = statistics.median
    read = median(r["read_and_drawn_s"] for r in runs)
    settled = median(r["settled_s"] for r in runs)
    print(f"Map window, 1280×800, the 1M file ({len(runs)} runs, medians): read and drawn "
          f"{read:.3f} s, {read / csv_to_dat:.2f} × CSV → DAT (target at most 1.5); settled "
          f"(POIs in drawing order and named, basemap drawn for the view) {settled:.3f} s, "
          f"{settled / csv_to_dat:.2f} ×; longest wait "
          f"of its event loop meanwhile {median(r['longest_wait_ms'] for r in runs):.1f} ms "
          f"(worst run {max(r['longest_wait_ms'] for r in runs):.1f} ms; target at most 50), of "
          f"which its own thread was busy at most "
          f"{max(r['longest_busy_ms'] for r in runs):.1f} ms; "
          f"redraw over {int(runs[0]['views'])} zooms and places: median "
          f"{median(r['redraw_median_ms'] for r in runs):.1f} ms (target at most 16), 90th "
          f"percentile {median(r['redraw_p90_ms'] for r in runs):.1f} ms, longest "
          f"{max(r['redraw_max_ms'] for r in runs):.1f} ms.")
    if "drag_median_ms" not in runs[0]:
        return
    by_scale = [median(r["drag_world_country_city_median_ms"][i] for r in runs) for i in range(3)]
    print(f"Map window, dragging (medians of the runs): a frame {median(r['drag_median_ms'] for r in runs):.1f} ms "
          f"(target at most 16; 90th percentile {median(r['drag_p90_ms'] for r in runs):.1f} ms, the "
          f"window thread's own time {median(r['drag_cpu_median_ms'] for r in runs):.1f} ms); world, "
          f"country, city {by_scale[0]:.1f} / {by_scale[1]:.1f} / {by_scale[2]:.1f} ms. Clusters of "
          f"the 1M POIs beside the window's thread: country and city levels "
          f"{median(r['cluster_country_city_median_ms'][0] for r in runs):.1f} / "
          f"{median(r['cluster_country_city_median_ms'][1] for r in runs):.1f} ms (target at most "
          f"500), ready {median(r['clusters_ready_ms'] for r in runs):.1f} ms after the file; longest "
          f"wait of the event loop while clustering {median(r['clustering_wait_ms'] for r in runs):.1f} "
          f"ms (worst run {max(r['clustering_wait_ms'] for r in runs):.1f} ms; its own thread "
          f"{max(r['clustering_busy_ms'] for r in runs):.1f} ms).")


def xml_kind_rows(a, poiconv, out, csv1, csv5, million):
    """GPX and KML, both ways, and the same jobs done by GPSBabel and ogr2ogr
    where they are installed: the peers write from the same POIs as UTF-8 CSV
    and read the very file poiconv wrote, and poiconv also reads GPSBabel's
    smaller GPX and KML, so that both sides of each comparison have the same
    input. The peers run in the first round only: they take minutes."""
    rows = []
    babel = shutil.which("gpsbabel")
    ogr = shutil.which("ogr2ogr") if a.peers_csv else None
    babel = babel if a.peers_csv else None
    peer_rounds = 1
    ogr_csv = ["-oo", "X_POSSIBLE_NAMES=lon", "-oo", "Y_POSSIBLE_NAMES=lat",
               "-oo", "KEEP_GEOM_COLUMNS=NO"]
    for kind, name in (("gpx", "GPX"), ("kml", "KML")):
        ours = out(f"x1.{kind}")
        babel_file = out(f"babel.{kind}")
        write = f"CSV → {name}"
        read = f"{name} → CSV"
        read_babel = f"{read}, GPSBabel's {name}"
        kind_rows = [Row(write, poiconv + [csv1, ours], csv1, ours, million, floor=FLOOR)]
        if babel:
            kind_rows.append(Row(f"GPSBabel {write}", [babel, "-i", "unicsv", "-f", a.peers_csv,
                                 "-o", kind, "-F", babel_file], a.peers_csv, babel_file,
                                 million, floor=FLOOR, versus=write))
        if ogr:
            options = (["-dsco", "GPX_USE_EXTENSIONS=YES"] if kind == "gpx" else
                       ["-dsco", "NameField=name", "-dsco", "DescriptionField=desc"])
            kind_rows.append(Row(f"ogr2ogr {write}", [ogr, "-f", name, out(f"ogr.{kind}"),
                                 a.peers_csv] + ogr_csv + options, a.peers_csv,
                                 out(f"ogr.{kind}"), million, floor=FLOOR, versus=write))
        kind_rows.append(Row(read, poiconv + [ours, out(f"x2-{kind}.csv")], ours,
                             out(f"x2-{kind}.csv"), million, floor=FLOOR))
        if babel:
            kind_rows.append(Row(f"GPSBabel {read}", [babel, "-i", kind, "-f", ours, "-o",
                                 "unicsv", "-F", out(f"babel-{kind}.csv")], ours,
                                 out(f"babel-{kind}.csv"), million, floor=FLOOR, versus=read))
        if ogr:
            kind_rows.append(Row(f"ogr2ogr {read}", [ogr, "-f", "CSV", out(f"ogr-{kind}.csv"),
                                 ours] + (["waypoints"] if kind == "gpx" else []) +
                                 ["-lco", "GEOMETRY=AS_XY"], ours, out(f"ogr-{kind}.csv"),
                                 million, floor=FLOOR, versus=read))
        if babel:
            kind_rows.append(Row(read_babel, poiconv + [babel_file, out(f"x3-{kind}.csv")],
                                 babel_file, out(f"x3-{kind}.csv"), million, floor=FLOOR))
            kind_rows.append(Row(f"GPSBabel {read}, its own {name}", [babel, "-i", kind, "-f",
                                 babel_file, "-o", "unicsv", "-F", out(f"babel2-{kind}.csv")],
                                 babel_file, out(f"babel2-{kind}.csv"), million, floor=FLOOR,
                                 versus=read_babel))
        for row in kind_rows:
            if row.command[0] in (babel, ogr):
                row.rounds = peer_rounds
        rows += kind_rows
    # Memory stays flat from 1M to 5M: one round each.
    for kind, name in (("gpx", "GPX"), ("kml", "KML")):
        big = out(f"x5.{kind}")
        rows.append(Row(f"5M CSV → {name}", poiconv + [csv5, big], csv5, big, 5 * million,
                        floor="5M floor: split_rewrite", versus=f"CSV → {name}"))
        rows.append(Row(f"5M {name} → CSV", poiconv + [big, out(f"x5-{kind}.csv")], big,
                        out(f"x5-{kind}.csv"), 5 * million, floor="5M floor: split_rewrite",
                        versus=f"{name} → CSV"))
        rows[-1].rounds = rows[-2].rounds = 1
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--poiconv", required=True)
    ap.add_argument("--floor", required=True)
    ap.add_argument("--gui", help="poiconv-gui, or nothing to skip the window row")
    ap.add_argument("--gui-note", default="", help="why the window row is skipped")
    ap.add_argument("--probe", help="the window probe, or nothing to skip its figure")
    ap.add_argument("--display", help="the X display the window runs on")
    ap.add_argument("--map-window", help="map_window_benchmark, or nothing to skip the map window")
    ap.add_argument("--data", required=True, help="folder of cities-1M.csv and cities-5M.csv")
    ap.add_argument("--scratch", required=True, help="folder for the outputs")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--peers-csv", help="cities-1M.csv as UTF-8 with a header, for GPSBabel and ogr2ogr")
    a = ap.parse_args()

    os.makedirs(a.scratch, exist_ok=True)
    csv1 = os.path.join(a.data, "cities-1M.csv")
    csv5 = os.path.join(a.data, "cities-5M.csv")
    out = lambda name: os.path.join(a.scratch, name)
    million = 1_000_000
    poiconv = [a.poiconv, "-q"]

    rows = [
        Row("cat (copy)", ["cat", csv1], csv1, out("cat.csv"), million, floor=FLOOR,
            stdout_to=out("cat.csv")),
        Row(FLOOR, [a.floor, csv1, out("floor.csv")], csv1, out("floor.csv"),
            million, floor=FLOOR),
        Row("CSV → DAT, degrees", poiconv + [csv1, out("1.dat")], csv1, out("1.dat"), million,
            floor=FLOOR),
        Row("DAT → CSV, degrees", poiconv + [out("1.dat"), out("2.csv")], out("1.dat"),
            out("2.csv"), million, floor=FLOOR),
        # The table: its twin of the CSV, read back, and a DAT file's table,
        # whose own columns (header ... y2) a DAT file may hold.
        Row("CSV → table", poiconv + ["--to", "table", csv1, out("1.tsv")], csv1, out("1.tsv"),
            million, floor=FLOOR),
        Row("table → DAT", poiconv + ["--from", "table", out("1.tsv"), out("t.dat")],
            out("1.tsv"), out("t.dat"), million, floor=FLOOR, versus="CSV → DAT, degrees"),
        Row("DAT → table", poiconv + ["--to", "table", out("1.dat"), out("2.tsv")], out("1.dat"),
            out("2.tsv"), million, floor=FLOOR, versus="DAT → CSV, degrees"),
        Row("CSV → CSV, degrees to Mercator", poiconv + ["--out-numbers", "mercator", csv1,
            out("3.csv")], csv1, out("3.csv"), million, floor=FLOOR),
        Row("Mercator CSV → DAT, to degrees", poiconv + ["--in-numbers", "mercator",
            out("3.csv"), out("4.dat")], out("3.csv"), out("4.dat"), million, floor=FLOOR),
        # The UTM input is made by the program itself, the row before the one that reads it.
        Row("CSV → CSV, degrees to UTM 32N", poiconv + ["--out-crs", "EPSG:25832", csv1,
            out("utm.csv")], csv1, out("utm.csv"), million, floor=FLOOR,
            versus="CSV → CSV, degrees to Mercator"),
        Row("UTM 32N CSV → DAT, --in-crs", poiconv + ["--in-crs", "EPSG:25832", out("utm.csv"),
            out("utm.dat")], out("utm.csv"), out("utm.dat"), million, floor=FLOOR,
            versus="CSV → DAT, degrees"),
        Row("CSV → ASC, Germany filter", poiconv + ["--region", "germany", csv1, out("5.asc")],
            csv1, out("5.asc"), million, floor=FLOOR),
        Row("CSV → DAT, --country DE", poiconv + ["--country", "DE", csv1, out("8.dat")], csv1,
            out("8.dat"), million, floor=FLOOR, versus="CSV → DAT, degrees"),
        Row("CSV → DAT, --near 10,51,300km", poiconv + ["--near", "10,51,300km", csv1,
            out("9.dat")], csv1, out("9.dat"), million, floor=FLOOR, versus="CSV → DAT, degrees"),
        Row("CSV → DAT, --bbox 5.8,47.2,15.1,55.1", poiconv + ["--bbox", "5.8,47.2,15.1,55.1",
            csv1, out("10.dat")], csv1, out("10.dat"), million, floor=FLOOR,
            versus="CSV → DAT, degrees"),
        Row("CSV → DAT, --dedupe 50", poiconv + ["--dedupe", "50", csv1, out("11.dat")], csv1,
            out("11.dat"), million, floor=FLOOR, versus="CSV → DAT, degrees"),
        Row("map: poiconv --map, 1600×1000 PNG", poiconv + ["--map", out("world.png"), csv1],
            csv1, out("world.png"), million, floor=FLOOR, versus="CSV → DAT, degrees"),
        Row("map: --map --region germany", poiconv + ["--map", out("germany.png"), "--region",
            "germany", csv1], csv1, out("germany.png"), million, floor=FLOOR,
            versus="CSV → DAT, degrees"),
        Row("5M floor: split_rewrite", [a.floor, csv5, out("floor5.csv")], csv5,
            out("floor5.csv"), 5 * million, floor="5M floor: split_rewrite"),
        Row("5M CSV → DAT, degrees", poiconv + [csv5, out("6.dat")], csv5, out("6.dat"),
            5 * million, floor="5M floor: split_rewrite", versus="CSV → DAT, degrees"),
    ]
    rows += geojson_rows(a, out, poiconv, csv1, csv5, FLOOR)
    rows += xml_kind_rows(a, poiconv, out, csv1, csv5, million)
    gui_row = None
    gui_env = dict(os.environ)
    if a.gui:
        gui_env.update({"DISPLAY": a.display, "QT_QPA_PLATFORM": "xcb"})
        gui_row = Row("window: poiconv-gui, CSV → DAT", [a.gui, csv1, out("7.dat")], csv1,
                      out("7.dat"), million, floor=FLOOR, versus="CSV → DAT, degrees")
        rows.append(gui_row)

    env = dict(os.environ)
    by_name = {row.name: row for row in rows}
    map_window_runs = []
    map_window_note = None
    for round_number in range(a.rounds):
        for row in rows:
            if row.rounds is not None and round_number >= row.rounds:
                continue
            run_once(row, gui_env if row is gui_row else env, a.scratch)
        if a.map_window and map_window_note is None:
            figures = run_map_window(a.map_window, csv1, gui_env)
            if isinstance(figures, str):
                map_window_note = figures
            else:
                map_window_runs.append(figures)
        print(f"round {round_number + 1} of {a.rounds} done", file=sys.stderr)

    same_output = None
    probe_note = None
    if gui_row:
        same_output = subprocess.run(["cmp", "-s", out("1.dat"), out("7.dat")]).returncode == 0
        if a.probe:
            probe_note = probe_window(gui_row, a.probe, gui_env, max(1, a.rounds // 2))

    median = lambda values: statistics.median(values)
    print(f"rounds: {a.rounds}; input {os.path.getsize(csv1) / 1e6:.1f} MB, "
          f"{million} records (5M: {os.path.getsize(csv5) / 1e6:.1f} MB)")
    print()
    print("| row | median s | MB/s in | records/s | × floor | × other | peak RSS MiB |")
    print("|---|--:|--:|--:|--:|--:|--:|")
    for row in rows:
        seconds = median(row.seconds)
        floor = median(by_name[row.floor].seconds)
        versus = f"{seconds / median(by_name[row.versus].seconds):.2f}" if row.versus else ""
        size = os.path.getsize(row.source)
        print(f"| {row.name} | {seconds:.3f} | {size / 1e6 / seconds:.0f} | "
              f"{row.records / seconds / 1e6:.2f} M | {seconds / floor:.2f} | {versus} | "
              f"{max(row.peak_kib) / 1024:.1f} |")
    print()
    print("× floor: to split_rewrite on the same file in the same run (1M rows: the 1M file).")
    print("× other: the 5M row to the 1M CSV → DAT row; the map rows and the window's row to "
          "poiconv's CSV → DAT; table → DAT to CSV → DAT, DAT → table to DAT → CSV.")
    print(GEOJSON_NOTE)
    print("GPX and KML: × other is a 5M row's time over its 1M row's, and a peer's time over "
          "poiconv's for the same job on the same input; peers ran in the first round only.")
    print("Runs per row (s): " + "; ".join(
        f"{row.name}: " + " ".join(f"{s:.2f}" for s in row.seconds) for row in rows
        if row.name.startswith(("floor", "CSV → DAT", "window", "map"))))
    if gui_row:
        print(f"Window output identical to poiconv's: {'yes' if same_output else 'NO'}.")
        if gui_row.gaps:
            print("Window answering during its pass (a ping every 10 ms): longest wait for an "
                  f"answer {max(g[0] for g in gui_row.gaps):.1f} ms; a ping still unanswered "
                  f"when it closed had waited {max(g[2] for g in gui_row.gaps):.1f} ms "
                  "(runs: " + "; ".join(f"{g[0]:.1f} ms, {g[1]} answers, {g[2]:.1f} ms unanswered"
                                         for g in gui_row.gaps) + ").")
        elif probe_note:
            print(f"Window answering: not measured ({probe_note}).")
    else:
        print(f"Window row skipped: {a.gui_note or 'no poiconv-gui'}.")
    print_map_window(map_window_runs, map_window_note, median(by_name["CSV → DAT, degrees"].seconds))


if __name__ == "__main__":
    main()
