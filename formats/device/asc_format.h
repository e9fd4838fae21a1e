// The ASC POI file: coordinates, then name and remark in double quotes split by a separator.
#pragma once

#include <memory>

#include "formats/device/text_lines.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

std::unique_ptr<RecordReader> OpenAscReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> CreateAscWriter(const WriterTarget& target);

// Reads lines until one data line or the end, into the record, which the pass has cleared.
ReadReport ReadAscRecord(TextLineReader& input, TPoiRecord& record, char separator);
// Writes the record as one data line, numbers in the given form.
void WriteAscRecord(ByteWriter& output, const TPoiRecord& record, TNumberForm numbers,
                    char separator);
