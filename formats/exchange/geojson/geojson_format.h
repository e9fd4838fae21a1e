// GeoJSON (RFC 7946) and GeoJSON text sequences (RFC 8142): a POI is a
// Feature whose geometry is a Point, its texts in the Feature's properties
// (exchange_fields.h). GeoJSON as written: a FeatureCollection with one
// Feature a line.
//
// clang-format off
//   {"type":"FeatureCollection","features":[
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[13.40495,52.52001]},"properties":{"name":"Berlin","description":"Mitte","addr:street":"Unter den Linden","addr:housenumber":"1","addr:postcode":"10117","addr:city":"Berlin"}},
//   {"type":"Feature","geometry":{"type":"Point","coordinates":[6.95,50.94]},"properties":{"name":"Dom","poiconv:header":"Camping","poiconv:x2":6.9501,"poiconv:y2":50.9402}}
//   ]}
// clang-format on
//
// A GeoJSON text sequence holds the same Feature lines without the frame and
// the commas. Properties other than the record's are ignored on reading, and
// so are members such as "id", "bbox" and "crs", in any order.
//
// The input is read through a sliding window (json_input.h), each Feature's
// events gathered by a FeatureBuilder (feature_builder.h); geojson_reader.cpp
// walks the texts, geojson_writer.cpp writes them.
#pragma once

#include <memory>

#include "formats/record_io.h"

// A FeatureCollection, or a lone Feature.
std::unique_ptr<RecordReader> OpenGeoJsonReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> OpenGeoJsonWriter(const WriterTarget& target);

// One Feature after the other, each led by the RS byte 0x1E or not.
std::unique_ptr<RecordReader> OpenGeoJsonSeqReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> OpenGeoJsonSeqWriter(const WriterTarget& target);
