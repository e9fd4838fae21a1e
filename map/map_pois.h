// The POIs of one file as the map draws them: their places in Mercator
// metres, whether the region filter would drop them, and (for the window)
// their names, remarks and coordinates as read. Read through the table of
// kinds, as a pass reads, so that every kind a pass reads can be drawn.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/read_loop.h"
#include "map/map_view.h"
#include "record/poi_record.h"
#include "run/run_settings.h"

// What to read, and how: the choices a pass would make for it.
struct MapPoiSource {
  std::string path;
  TFileKind kind = TFileKind::fkCsv;
  TNumberForm numbers = TNumberForm::nfLongLat;  // what the file's X and Y hold
  TextEncoding encoding = TextEncoding::windows1252;
  char separator = ';';
  TRegion region = TRegion::rgAll;
  // The form the filter tests the coordinates in: a pass tests them after
  // converting them to the output's form.
  TNumberForm filtered_numbers = TNumberForm::nfLongLat;
  TableChoices table;   // of a table
  ReadOptions reading;  // how map data becomes POIs
};

// What a pass with these settings would read, and how it would filter.
MapPoiSource MapSourceOf(const TRunSettings& settings);

// A place stored small: a float keeps a Mercator coordinate to within about
// two metres anywhere on Earth, far below what a map shows of one POI.
struct MapPlace {
  float x;
  float y;
};

struct MapPois {
  // One place per record; not a number where the record has no place.
  std::vector<MapPlace> places;
  // 1 where the region filter drops the place's record; empty without a filter.
  std::vector<std::uint8_t> dropped;
  // The record each place is of, once SortForDrawing has moved them; empty
  // while place i is of record i.
  std::vector<std::uint32_t> records;
  std::int64_t dropped_count = 0;
  std::int64_t unplaced_count = 0;  // records whose place is not a finite point
  // Records nearer a pole than the map reaches (beyond about 85.05 degrees):
  // their place is kept not a number, so they are neither drawn nor fitted.
  std::int64_t beyond_limit_count = 0;
  // Signs of coordinates gone wrong: records at exactly 0, 0 (often a point
  // without coordinates), and degrees past 180 or 90 (often Mercator metres
  // read as degrees).
  std::int64_t at_origin_count = 0;
  std::int64_t past_degrees_count = 0;
  // Of every placed record, east to west the shortest way: across 180
  // degrees, when that is shorter, with right beyond kHalfWorld.
  MapBox box;

  // Kept only when asked for (the window's hover): per record, in the file's
  // order, its name and remark (8-bit bytes) and its X and Y as read.
  std::string texts;                     // name, a 0 byte, remark, back to back
  std::vector<std::uint64_t> text_ends;  // where record i's texts end in texts
  std::vector<MapPoint> read_as;

  std::int64_t Count() const { return static_cast<std::int64_t>(places.size()); }
  bool Dropped(std::size_t place) const { return !dropped.empty() && dropped[place] != 0; }
  std::size_t Record(std::size_t place) const { return records.empty() ? place : records[place]; }
  bool HasDetails() const { return read_as.size() == places.size(); }
  std::string_view Name(std::size_t record) const;
  std::string_view Remark(std::size_t record) const;
};

// Something the reading met that did not stop it.
struct MapReadNote {
  std::int64_t line = 0;    // 0 when unknown
  bool coordinate = false;  // X did not parse: the pass's coordinate message
  std::string text;  // UTF-8 text of a note; for a coordinate, the record's source line (8-bit)
};

struct MapReadHooks {
  bool keep_details = false;
  // Told of the bytes read now and then, and asked then whether to give up.
  std::function<void(std::uint64_t bytes_read, std::uint64_t bytes_total)> progress;
  std::function<bool()> cancelled;
  std::function<void(const MapReadNote&)> note;
};

enum class MapReadOutcome { read, failed, cancelled };

struct MapReadResult {
  MapReadOutcome outcome = MapReadOutcome::read;
  InputFailure failure;  // why, when it failed
};

// Reads every record of source into pois, which it replaces. A device kind
// yields one record even from an empty file, as in a pass.
MapReadResult ReadMapPois(const MapPoiSource& source, const MapReadHooks& hooks, MapPois& pois);

// Reads source again as far as its record number index (counted from 0, in
// the file's order) and gives it whole, for the record panel; nothing when the
// file has changed, fails or was cancelled (cancelled is asked now and then).
std::optional<TPoiRecord> ReadMapRecord(const MapPoiSource& source, std::size_t index,
                                        const std::function<bool()>& cancelled);

// The places in the order of a Z curve over the world, so that the places of
// any view lie mostly together: drawing a view then runs through long
// stretches of places that are all in it or all out of it.
struct MapDrawingOrder {
  std::vector<MapPlace> places;
  std::vector<std::uint8_t> dropped;
  std::vector<std::uint32_t> records;
};
// Reads pois only, so that it may run while another thread draws them.
MapDrawingOrder DrawingOrderOf(const MapPois& pois);
// Puts pois in order, which DrawingOrderOf made of them. Keeps records.
void UseDrawingOrder(MapPois& pois, MapDrawingOrder order);
// Both at once.
void SortForDrawing(MapPois& pois);

// Where a record's X and Y, read in the form numbers, lie in Mercator metres.
MapPoint MetresOfRecord(double x, double y, TNumberForm numbers);
