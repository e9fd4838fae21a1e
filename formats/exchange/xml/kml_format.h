// KML 2.2: a POI is a placemark with a point, at any depth of documents and
// folders; a KMZ archive is read through its KML entry. See kml_format.cpp.
#pragma once

#include <memory>

#include "formats/record_io.h"

std::unique_ptr<RecordReader> OpenKmlReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> CreateKmlWriter(const WriterTarget& target);
