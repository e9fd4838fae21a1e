#include "cli/help.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "formats/file_kinds.h"

namespace {

constexpr const char* kUsageHead = R"(Usage: poiconv [OPTIONS] INPUT OUTPUT
       poiconv --view [OPTIONS] INPUT
       poiconv --to KIND --output-dir DIR [OPTIONS] INPUT...
       poiconv --map PICTURE [OPTIONS] INPUT
Converts a file of points of interest between the kinds below, or draws them on a map.

  -f, --from KIND         the kind of INPUT; default: from INPUT's name
  -t, --to KIND           the kind of OUTPUT; default: from OUTPUT's name
      --in-numbers FORM   longlat (default) or mercator
      --out-numbers FORM  longlat (default) or mercator
      --region REGION     all (default) or germany
      --separator CHAR    ';' (default) or '/': the ASC separator between name and remark
      --view              list the records of INPUT on standard output, labelled with the panel's captions
      --in-encoding ENC   windows-1252 (default) or utf-8: the text of a CSV or ASC input
      --out-encoding ENC  windows-1252 (default) or utf-8: the text of a CSV or ASC output
      --output-dir DIR    convert each INPUT to DIR, named after it with the --to kind's
                          extension, several files at a time
      --map PICTURE       draw INPUT's POIs on a world map into PICTURE: .png, .svg or .pdf;
                          --from, --in-numbers, --in-encoding, --separator and --region apply
      --map-size SIZE     WxH, the picture's size in pixels (points for SVG and PDF), or a paper:
                          A5 to A0 or letter, -landscape for across (a PNG at 150 pixels an
                          inch); default 1600x1000 for a PNG, A4-landscape for SVG and PDF
      --map-scale N       lettering, dots and lines N times their size; default 1
      --bad-records WHAT  write (default), skip or stop: a record whose X or Y does not parse
                          or is not a number is told, then written with 0, left out and
                          counted as rejected, or ends the run with the output left as it was
      --rejects FILE      copy each bad record there as it stood in the input (a line of a
                          CSV or ASC, the bytes of a DAT record), to mend and convert again
      --kmz-limit BYTES   how far a KMZ's document may unzip; default 1073741824 (1 GiB)
      --summary FORM      text (default) or json: the closing summary on standard error
                          as one JSON object (counters, each file, exit status)
  -q, --quiet             no progress and no summary line; a JSON summary is still given
  -h, --help              show this help
      --version           show the version

Kinds:
)";

constexpr const char* kUsageTail = R"(
A name names its kind by its extension (any letter case); a name without one of
these extensions is named by its last three characters, so "outASC" is ASC.
An INPUT - is standard input and an OUTPUT - standard output, of the kinds
--from and --to name; a file called - is ./-.
GPX, KML and GeoJSON hold degrees: --in-numbers and --out-numbers mercator do
not apply to them.

Examples:
  poiconv berlin.csv berlin.dat                          CSV to DAT, degrees
  poiconv berlin.dat berlin.csv                          DAT back to CSV
  poiconv --out-numbers mercator berlin.csv metres.csv   degrees to spherical Mercator metres
  poiconv --in-numbers mercator metres.csv degrees.dat   metres back to degrees
  poiconv --region germany europe.csv germany.asc        keep only the POIs inside Germany
  poiconv --separator / berlin.asc berlin.csv            ASC whose name and remark are split by '/'
  poiconv --in-encoding utf-8 sheet.csv berlin.dat       a spreadsheet's UTF-8 CSV to DAT
  poiconv --to csv --output-dir csv/ *.dat               every DAT file to CSV, in csv/
  poiconv -f gpx -t csv - - <track.gpx >pois.csv         standard input to standard output
  poiconv --view berlin.dat                              list the records of a file
  poiconv --map europe.png europe.csv                    draw a file's POIs on a map
  poiconv --map box.pdf --region germany europe.csv      the Germany box, what it drops in grey

Exit status: 0 the conversion ran to its end; 1 it did not run or its output is
incomplete (the output is then left as it was); 2 wrong usage, or an INPUT whose
content is of another kind than the one it is read as.
)";

// A kind's line: its name, the extensions that name it, what it holds.
std::string KindLine(const FileKindInfo& kind) {
  // Appended piece by piece: GCC 12 warns (-Wrestrict) of a false overlap
  // in "." + std::string(...) when optimising.
  std::string names;
  for (const std::string_view extension : kind.extensions) {
    if (extension.empty()) continue;
    if (!names.empty()) names += ' ';
    names += '.';
    names += extension;
  }
  if (!kind.read_only_extension.empty()) {
    names += " (.";
    names += kind.read_only_extension;
    names += " to read)";
  }
  char line[256];
  std::snprintf(line, sizeof line, "  %-11s %-28s %s\n", std::string(kind.name).c_str(),
                names.c_str(), std::string(kind.holds).c_str());
  return line;
}

}  // namespace

std::string HelpText() {
  std::string help = kUsageHead;
  for (const FileKindInfo& kind : FileKinds()) help += KindLine(kind);
  return help + kUsageTail;
}

std::string VersionText() { return std::string("poiconv ") + POICONV_VERSION + "\n"; }
