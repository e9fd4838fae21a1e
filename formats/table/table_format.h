// The table: a spreadsheet's CSV or TSV export with a header line naming its
// columns (table_columns.h), any of the delimiters ',' ';' tab '|' and RFC
// 4180 quoting (table_rows.h), coordinates as people write them
// (table_coordinates.h).
//
//   name;description;lat;lon;street;housenumber;postcode;city
//   Brandenburger Tor;Mitte;52,516275;13,377704;Pariser Platz;;10117;Berlin
//
// A part of the record the table has no column for is filled in as the device
// CSV reader fills it (the Header "Dynamic POI", X2 and Y2 equal to X and Y),
// so a table and a device CSV of the same POIs give the same DAT file. The
// writer writes the usual columns and, after them, header, text7, text9, x2
// and y2 where the input may hold them otherwise (RecordReader::FilledPartsHeld).
#pragma once

#include <memory>

#include "formats/record_io.h"

std::unique_ptr<RecordReader> OpenTableReader(const ReaderSource& source);
std::unique_ptr<RecordWriter> CreateTableWriter(const WriterTarget& target);
