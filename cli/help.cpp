/*
 * Builds the texts behind --help and --version and returns them as strings, leaving the printing
 * to the caller. HelpText joins three fixed blocks with two lists made at run time: one line for
 * each file kind, and the usual OSM expressions wrapped to 80 columns. The blocks begin and end
 * with the line breaks that the lists between them count on, so the order in HelpText and the
 * edges of the blocks belong together.
 */
#include "cli/help.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "formats/file_kinds.h"
#include "formats/osm/osm_select.h"

namespace {

// A raw string, so quotes and line breaks are printed just as they stand here. The text opens
// right after the parenthesis to avoid an empty first line, and ends after "Kinds:" with a line
// break, so that the first kind starts on its own line. Explanations begin after 26 characters, or
// two blanks after an option too long for that. Nothing ties this text to kOptions or to the
// defaults in the settings: a changed option, word or default has to be changed here by hand.
constexpr const char* kUsageHead = R"(Usage: poiconv [OPTIONS] INPUT OUTPUT
       poiconv --view [OPTIONS] INPUT
       poiconv --to KIND --output-dir DIR [OPTIONS] INPUT...
       poiconv [OPTIONS] -o OUTPUT INPUT...
       poiconv --map PICTURE [OPTIONS] INPUT
Converts a file of points of interest between the kinds below, or draws them on a map.

  -f, --from KIND         the kind of INPUT; default: from INPUT's name
  -t, --to KIND           the kind of OUTPUT; default: from OUTPUT's name
      --in-numbers FORM   longlat (default) or mercator
      --out-numbers FORM  longlat (default) or mercator
      --region REGION     all (default) or germany
      --country CODES     keep the POIs inside these countries (Natural Earth 1:10m borders):
                          ISO 3166 codes or English names, as DE,AT or deu or Germany
      --bbox W,S,E,N      keep the POIs inside the box, in degrees; W > E reaches across 180
      --within FILE       keep the POIs inside the polygons of a GeoJSON, KML or .poly file
      --near LON,LAT,D    keep the POIs within D of a place: 500, 500m or 12km on the sphere
      --dedupe D          drop a POI named as one kept within D (letter case, accents and
                          blanks aside), counted as duplicates
      --separator CHAR    ';' (default) or '/': the ASC separator between name and remark
      --view              list the records of INPUT on standard output, labelled with the panel's captions
      --in-encoding ENC   windows-1252 (default) or utf-8: the text of a CSV or ASC input
      --out-encoding ENC  windows-1252 (default) or utf-8: the text of a CSV or ASC output
      --output-dir DIR    convert each INPUT to DIR, named after it with the --to kind's
                          extension, several files at a time
  -o, --output OUTPUT     write every INPUT, in the order given and each of its own kind,
                          into OUTPUT: a summary line per INPUT and a total; the run ends
                          at an INPUT that fails, and OUTPUT is then left as it was
      --in-crs CRS        INPUT's coordinates are in CRS, any PROJ knows: EPSG:25832 (UTM
                          zone 32N), EPSG:31467 (Gauss-Krueger zone 3), EPSG:3857, a PROJ
                          string; easting or longitude first; a point PROJ cannot transform
                          is a bad record, never written
      --out-crs CRS       write OUTPUT's coordinates in CRS, to the millimetre
      --map PICTURE       draw INPUT's POIs on a world map into PICTURE: .png, .svg or .pdf;
                          --from, --in-numbers, --in-encoding, --separator and --region apply
      --map-size SIZE     WxH, the picture's size in pixels (points for SVG and PDF), or a paper:
                          A5 to A0 or letter, -landscape for across (a PNG at 150 pixels an
                          inch); default 1600x1000 for a PNG, A4-landscape for SVG and PDF
      --map-scale N       lettering, dots and lines N times their size; default 1
      --basemap SOURCE    builtin (default), osm (OpenStreetMap's tiles), a tile URL with
                          {z}, {x} and {y}, or a FILE.mbtiles: raster tiles over the map,
                          fetched and cached in $XDG_CACHE_HOME/poiconv/tiles
      --basemap-attribution TEXT  the credit drawn at the bottom right; default: the
                          source's own (OpenStreetMap's, the URL's host, the file's)
      --bad-records WHAT  write (default), skip or stop: a record whose X or Y does not parse
                          or is not a number is told, then written with 0, left out and
                          counted as rejected, or ends the run with the output left as it was
      --rejects FILE      copy each bad record there as it stood in the input (a line of a
                          CSV or ASC, the bytes of a DAT record), to mend and convert again
      --kmz-limit BYTES   how far a KMZ's document may unzip; default 1073741824 (1 GiB)
      --delimiter CHAR    ',', ';', tab or '|': between a table's fields; default: read
                          from its header, written as ',' (a tab in .tsv); ';' writes
                          decimal commas too
      --columns PART=HEADER,...
                          which table column holds name, description, lat, lon,
                          coordinates (both in one), street, housenumber, postcode, city
      --bom               write a UTF-8 byte-order mark before a table
      --select EXPR       OSM: the objects that become POIs, as osmium tags-filter takes them
                          ([nwra/]KEY[=VALUE,...], KEY!=VALUE, a leading or trailing *);
                          repeatable, any may match; default: a name and a usual POI key (below)
      --areas WHAT        point or skip: an OSM closed way or multipolygon, a GeoJSON
                          (Multi)Polygon or a KML Polygon becomes one POI at a point on its
                          area, or is skipped and counted; default point for OSM, skip else
      --name-tags TAGS    OSM: the first of these tags present gives the name; default name
      --remark-tag TAG    OSM: the tag that gives the remark; default the selecting tag's value
      --node-index FILE   OSM: keep the node locations for ways in FILE, not in memory
      --summary FORM      text (default) or json: the closing summary on standard error
                          as one JSON object (counters, each file, exit status)
  -q, --quiet             no progress and no summary line; a JSON summary is still given
  -h, --help              show this help
      --version           show the version

Kinds:
)";

// The line break right after the opening parenthesis closes no line, as each kind's line has its
// own, and so leaves an empty line below the list of kinds. The last sentence ends in a colon
// because HelpText puts the expressions straight after it; text added below that sentence would
// come between the two.
constexpr const char* kUsageTail = R"(
A name names its kind by its extension (any letter case); a name without one of
these extensions is named by its last three characters, so "outASC" is ASC.
An INPUT - is standard input and an OUTPUT - standard output, of the kinds
--from and --to name; a file called - is ./-.
GPX, KML and GeoJSON hold degrees: --in-numbers and --out-numbers mercator,
--in-crs and --out-crs do not apply to them.
The devices' Mercator (--in-numbers and --out-numbers mercator, on a sphere of
radius 6371014 m) is not EPSG:3857: Berlin's X differs by 1.7 km, its Y by 7.7 km.
A table is UTF-8 unless --in-encoding or --out-encoding
says otherwise; a .csv is a device CSV, so a spreadsheet's .csv needs --from table.
The filters test each POI in degrees, whatever numbers the files hold, all of
them at once (AND); what they drop is counted as deleted, and by each filter.
A conversion reads and writes its bytes on threads of their own where there are
cores for them, and parses a large GPX or KML file on two more; the environment
variable POICONV_THREADS=1 keeps it to one.
Without --select, an OSM object with a name and one of these tags is a POI:
)";

// Opens with an empty line in the same way, after the line break HelpText puts behind the
// expressions. The exit statuses are typed out here, so they have to be kept in step with
// kExitIncomplete, which is 1, and kExitUsage, which is 2.
constexpr const char* kUsageExamples = R"(
Examples:
  poiconv berlin.csv berlin.dat                          CSV to DAT, degrees
  poiconv berlin.dat berlin.csv                          DAT back to CSV
  poiconv --out-numbers mercator berlin.csv metres.csv   degrees to spherical Mercator metres
  poiconv --in-numbers mercator metres.csv degrees.dat   metres back to degrees
  poiconv --region germany europe.csv germany.asc        keep only the POIs inside Germany
  poiconv --country DE,AT --dedupe 50 eu.csv de-at.dat   Germany and Austria, once each
  poiconv --near 13.40,52.52,12km europe.csv berlin.dat  within 12 km of Berlin's centre
  poiconv --separator / berlin.asc berlin.csv            ASC whose name and remark are split by '/'
  poiconv --in-encoding utf-8 sheet.csv berlin.dat       a spreadsheet's UTF-8 CSV to DAT
  poiconv --from table export.csv berlin.dat             a spreadsheet's table (header line) to DAT
  poiconv --to csv --output-dir csv/ *.dat               every DAT file to CSV, in csv/
  poiconv -o all.dat a.csv b.gpx c.kml                   three files into one
  poiconv --in-crs EPSG:25832 utm.csv berlin.dat         UTM zone 32N metres to degrees
  poiconv -f gpx -t csv - - <track.gpx >pois.csv         standard input to standard output
  poiconv --view berlin.dat                              list the records of a file
  poiconv --map europe.png europe.csv                    draw a file's POIs on a map
  poiconv --map box.pdf --region germany europe.csv      the Germany box, what it drops in grey
  poiconv --select amenity=fuel germany.osm.pbf fuel.dat  the fuel stations of an OSM extract
  poiconv --map city.png --basemap osm hamburg.csv       a map down to the streets, online

Exit status: 0 the conversion ran to its end; 1 it did not run or its output is
incomplete (the output is then left as it was); 2 wrong usage, or an INPUT whose
content is of another kind than the one it is read as.
)";

// A kind's line: its name, the extensions that name it, what it holds.
std::string KindLine(const FileKindInfo& kind) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict) of a false overlap
  // in "." + std::string(...) when optimising.
  std::string names;
  // Puts a dot before each extension and a blank between two, so "a" and "b" become ".a .b". Empty
  // entries are passed over, as they would print a lone dot.
  for (const std::string_view extension : kind.extensions) {
    if (extension.empty()) continue;
    if (!names.empty()) names += ' ';
    names += '.';
    names += extension;
  }
  // An extension that can be read but not written is set apart in words: "x" adds " (.x to read)"
  // behind those already listed.
  if (!kind.read_only_extension.empty()) {
    names += " (.";
    names += kind.read_only_extension;
    names += " to read)";
  }
  // These endings join the same column with the same dots and blanks, and empty ones are passed
  // over here too. They follow the note above, if there is one.
  for (const std::string_view ending : kind.read_only_endings) {
    if (ending.empty()) continue;
    if (!names.empty()) names += ' ';
    names += '.';
    names += ending;
  }
  // The buffer holds 255 characters and the closing null. A longer line is cut, and its line break
  // is lost with the rest, so the next kind would run on behind it. With name and extensions
  // inside their columns, 211 bytes remain for what the kind holds.
  char line[256];
  // The widths 11 and 28 only pad: a longer name or list is printed whole and pushes the rest of
  // its line to the right. %s needs a closing null, which a string_view does not promise, hence
  // the std::string copies; they last until the call is done.
  std::snprintf(line, sizeof line, "  %-11s %-28s %s\n", std::string(kind.name).c_str(),
                names.c_str(), std::string(kind.holds).c_str());
  return line;
}

}  // namespace

std::string HelpText() {
  std::string help = kUsageHead;
  // The lines come in the order of FileKinds, so a kind added there shows up in the help without a
  // change here.
  for (const FileKindInfo& kind : FileKinds()) help += KindLine(kind);
  help += kUsageTail;
  // Appended piece by piece, for the same warning of GCC 12.
  std::size_t line_start = help.size();
  // Each line of the list starts with one blank and each expression brings another, which indents
  // the list by two. line_start marks where the current line begins in help, so the length of a
  // line is a difference of two sizes.
  help += ' ';
  for (const std::string_view expression : kUsualPoiExpressions) {
    // The 1 is the blank before the expression. On a line of 70 characters, one of 9 still fits,
    // as that makes 80, while one of 10 makes 81 and moves to the next line. An expression is not
    // split: one of more than 78 characters gets a wider line.
    if (help.size() - line_start + expression.size() + 1 > 80) {
      help += '\n';
      // Taken after the line break, so that the break does not count towards the new line's
      // length.
      line_start = help.size();
      help += ' ';
    }
    help += ' ';
    help += expression;
  }
  help += '\n';
  help += kUsageExamples;
  return help;
}

// The macro has to expand to something that can be added to a std::string, such as a quoted
// literal; a bare number like 1.5 would not compile.
std::string VersionText() { return std::string("poiconv ") + POICONV_VERSION + "\n"; }
