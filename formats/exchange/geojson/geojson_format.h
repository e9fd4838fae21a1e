// GeoJSON (RFC 7946) and GeoJSON text sequences (RFC 8142): a POI is a
// Feature whose geometry is a Point, its texts in the Feature's properties.
#pragma once

#include <memory>

#include "formats/record_io.h"

// A FeatureCollection, or a lone Feature.
std::unique_ptr<RecordReader> OpenGeoJsonReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> OpenGeoJsonWriter(const WriterTarget& target);

// One Feature after the other, each led by the RS byte 0x1E or not.
std::unique_ptr<RecordReader> OpenGeoJsonSeqReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> OpenGeoJsonSeqWriter(const WriterTarget& target);
