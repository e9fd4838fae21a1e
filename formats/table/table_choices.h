// The options of the table kind, fixed when a table is opened: how its fields
// are separated, which header names which part of the record, and its text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "record/poi_record.h"

struct TableChoices {
  char input_delimiter = 0;  // ',' ';' '\t' or '|'; 0: found from the header line
  char output_delimiter = ',';
  // --columns: a part of the record (its key, "lat") and the header naming it ("GPS_N").
  std::vector<std::pair<std::string, std::string>> columns;
  // A spreadsheet saves UTF-8, so a table is read and written in it unless told otherwise.
  TextEncoding input_encoding = TextEncoding::utf8;
  TextEncoding output_encoding = TextEncoding::utf8;
  bool byte_order_mark = false;  // written before a UTF-8 header, for programs that want one
};

inline const TableChoices kDefaultTableChoices{};
