// The binary DAT POI file: records of nine 16-bit texts, three fixed blocks and four doubles.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

std::unique_ptr<RecordReader> OpenDatReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> CreateDatWriter(const WriterTarget& target);

// Reads one record into the record, which the pass has cleared. The end of the
// input is ByteReader::AtEnd; a record the end cuts short is reported cut.
ReadReport ReadDatRecord(ByteReader& input, TPoiRecord& record);
void WriteDatRecord(ByteWriter& output, const TPoiRecord& record);

// False when the end of the data came before the text's end.
bool ReadDatText(ByteReader& input, std::string& text);
void WriteDatText(ByteWriter& output, std::string_view text);
