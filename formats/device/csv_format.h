// The CSV POI file: one POI a line, eight fields joined by ','.
#pragma once

#include <memory>

#include "formats/device/text_lines.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

std::unique_ptr<RecordReader> OpenCsvReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> CreateCsvWriter(const WriterTarget& target);

// Reads one line into the record, which the pass has cleared.
ReadReport ReadCsvRecord(TextLineReader& input, TPoiRecord& record);
// Whether the writer puts the name in double quotes: it holds a comma, and
// no double quote, which a quoted name cannot hold.
bool CsvQuotesName(std::string_view name);
// Writes the record as one line, numbers in the given form.
void WriteCsvRecord(ByteWriter& output, const TPoiRecord& record, TNumberForm numbers);
