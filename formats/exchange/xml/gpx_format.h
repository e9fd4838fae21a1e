// GPX 1.1: a POI is a waypoint <wpt>. See gpx_format.cpp for the fields.
#pragma once

#include <memory>

#include "formats/record_io.h"

std::unique_ptr<RecordReader> OpenGpxReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> CreateGpxWriter(const WriterTarget& target);
