/*
 * Checks two texts for the console user: a pass message folded into one line, and the listing of a
 * single record. Both start from Windows-1252 bytes and must come out as UTF-8, so \xF6 becomes
 * \xC3\xB6.
 */
#include "cli/console_host.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleHostTest, MessageLineNamesFileAndLineOnOneLine) {
  struct Case {
    PassMessage message;
    std::string line;
  };
  const Case cases[] = {
      {{"Fehler in Kordinate im Datensatz :\r\nK\xF6ln,x", "in.csv", 7, false},
       "in.csv:7: Fehler in Kordinate im Datensatz : K\xC3\xB6ln,x"},
      {{"Eingabefile darf nicht gleich Ausgabefile sein", "out.csv", 0, false},
       "out.csv: Eingabefile darf nicht gleich Ausgabefile sein"},
      // A break after a blank adds no second blank.
      {{"falscher Inputfilename \r\na.txt", "", 0, false}, "falscher Inputfilename a.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(ConsoleMessageLine(c.message), c.line);
}

TEST(ConsoleHostTest, ListingShowsTheFieldsOfTheInputKind) {
  TPoiRecord record;
  record.SourceLine = "13.4,52.5,\"M\xFCnchen;Dom\"";
  record.Name = "M\xFCnchen";
  record.Remark = "Dom";
  record.ShownX = {true, 13.4};
  record.ShownY = {true, 52.5};
  EXPECT_EQ(ListRecord(record, TFileKind::fkAsc, 3),
            "Datensatz 3\n"
            "  Zeile:         13.4,52.5,\"M\xC3\xBCnchen;Dom\"\n"
            "  Name:          M\xC3\xBCnchen\n"
            "  Bemerkung:     Dom\n"
            "  Strasse:       \n"
            "  Stadt:         \n"
            "  Lat./E:        13.40000\n"
            "  Long./N:       52.50000\n");
  const std::string dat = ListRecord(record, TFileKind::fkDat, 1);
  // SourceLine is still set here, so its absence shows that the kind picks the fields, not whether
  // they hold text.
  EXPECT_EQ(dat.find("Zeile"), std::string::npos);
  EXPECT_NE(dat.find("  Varno Header:  \n"), std::string::npos);
  EXPECT_NE(dat.find("  X2:            \n"), std::string::npos);  // not read: empty, not 0
}

}  // namespace
