// What GPX and KML share: every field and every byte comes back, and a hostile
// or broken document ends with a message, never a crash or an expansion.
#include <gtest/gtest.h>

#include <limits>

#include "formats/exchange_kinds_support.h"
#include "support/big_input.h"

namespace {

constexpr TFileKind kXmlKinds[] = {TFileKind::fkGpx, TFileKind::fkKml};

// A DAT record: every text set, X2 and Y2 apart from X and Y.
TPoiRecord DatRecord() {
  TPoiRecord record = MakeRecord("Caf\xE9 \"Zur Post\" & <Bar>", 13.404954, 52.520007);
  record.Header = "Varno";
  record.Remark = "it's 100% \x80 \x81";
  record.Street = "Unter den Linden";
  record.HouseNumber = "1a";
  record.PostCode = "10117";
  record.City = "Berlin";
  record.Text7 = " ";
  record.Text9 = "x\r\ny\tz";
  record.X2 = 1490566.25;
  record.Y2 = -0.0;
  return record;
}

TEST(XmlKindsTest, EveryFieldComesBack) {
  const std::vector<TPoiRecord> cases = {
      DatRecord(), MakeRecord("Berlin", 13.404954, 52.520007),  // the texts of a CSV line
      MakeRecord("", -0.0, 1e-300),                             // no text at all, tiny numbers
      MakeRecord("a", -179.99999999999997, 90),                 // the last bit of a double
  };
  TPoiRecord empty_header = MakeRecord("b", 1, 2);
  empty_header.Header = "";  // a DAT text may be empty: not "Dynamic POI"
  TPoiRecord signed_zero = MakeRecord("z", 0.0, 0.0);
  signed_zero.X2 = -0.0;  // equal to X, but not in its bits
  for (const TFileKind kind : kXmlKinds) {
    std::vector<TPoiRecord> records = cases;
    records.push_back(empty_header);
    records.push_back(signed_zero);
    const Reading reading = ReadAll(kind, WriteAll(kind, records));
    ASSERT_FALSE(reading.failure) << reading.failure->text;
    ASSERT_EQ(reading.records.size(), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
      SCOPED_TRACE(testing::Message() << KindInfo(kind).name << " record " << i);
      ExpectSameRecord(records[i], reading.records[i]);
      EXPECT_TRUE(reading.records[i].ShownX2.shown);
      EXPECT_EQ(Bits(reading.records[i].ShownY2.value), Bits(records[i].Y2));
    }
    EXPECT_TRUE(reading.told.empty());
  }
}

TEST(XmlKindsTest, EveryByteInEveryTextFieldComesBack) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  for (const TFileKind kind : kXmlKinds) {
    for (std::string TPoiRecord::*field :
         {&TPoiRecord::Header, &TPoiRecord::Name, &TPoiRecord::Remark, &TPoiRecord::HouseNumber,
          &TPoiRecord::Street, &TPoiRecord::City, &TPoiRecord::Text7, &TPoiRecord::PostCode,
          &TPoiRecord::Text9}) {
      TPoiRecord record = MakeRecord("n", 1, 2);
      record.*field = all;
      const std::string document = WriteAll(kind, {record});
      const Reading reading = ReadAll(kind, document);
      ASSERT_EQ(reading.records.size(), 1u) << document;
      SCOPED_TRACE(document);
      ExpectSameRecord(record, reading.records[0]);
      // Other programs see U+FFFD where a control byte was.
      EXPECT_NE(document.find("\xEF\xBF\xBD"), std::string::npos);
      EXPECT_EQ(reading.replaced, 0);
    }
  }
}

// The notes of one event read the same from every exchange kind.
constexpr TFileKind kExchangeKinds[] = {TFileKind::fkGpx, TFileKind::fkKml, TFileKind::fkGeoJson,
                                        TFileKind::fkGeoJsonSeq};

TEST(XmlKindsTest, CoordinatesThatAreNoDegreesAreToldAndWritten) {
  TPoiRecord metres = MakeRecord("m", 1490566, 6887001);
  TPoiRecord broken = MakeRecord("n", std::numeric_limits<double>::quiet_NaN(), 2);
  broken.X2 = std::numeric_limits<double>::infinity();
  for (const TFileKind kind : kExchangeKinds) {
    SCOPED_TRACE(KindInfo(kind).name);
    std::vector<Told> told;
    const Reading reading = ReadAll(kind, WriteAll(kind, {metres, metres, broken}, &told));
    ASSERT_EQ(told.size(), 3u);
    EXPECT_EQ(told[0].text,
              "record 1: the coordinates 1490566, 6887001 lie outside -180..180, -90..90 "
              "degrees; written as they are (--in-numbers mercator may be meant)");
    EXPECT_EQ(told[1].text, "record 3: X is not a number, written as 0");
    EXPECT_EQ(told[2].text, "record 3: X2 is infinite, written as 0");
    for (const Told& note : told) EXPECT_EQ(note.line, 0);
    ASSERT_EQ(reading.records.size(), 3u);
    EXPECT_EQ(reading.records[1].X, 1490566);
    EXPECT_EQ(reading.records[2].X, 0);
    EXPECT_EQ(reading.records[2].X2, 0);
  }
}

TEST(XmlKindsTest, ALatitudeOutsideTheRangeOfDegreesIsToldToo) {
  for (const TFileKind kind : kExchangeKinds) {
    std::vector<Told> told;
    WriteAll(kind, {MakeRecord("in range", -180, 90), MakeRecord("north", 10, 100)}, &told);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text,
              "record 2: the coordinates 10, 100 lie outside -180..180, -90..90 degrees; "
              "written as they are (--in-numbers mercator may be meant)");
  }
}

// What a reader tells of a point it cannot place, and of a bad second coordinate.
TEST(XmlKindsTest, BadCoordinatesReadAreToldInTheSameWordsByEveryKind) {
  const struct {
    TFileKind kind;
    const char* document;
    const char* told;
  } cases[] = {
      {TFileKind::fkGpx, "<gpx><wpt lat='1e400' lon='2'/></gpx>",
       "a point without valid coordinates is skipped: lat 1e400 is out of range"},
      {TFileKind::fkGpx, "<gpx><wpt lat='1' lon='east'/></gpx>",
       "a point without valid coordinates is skipped: lon \"east\" is no number"},
      {TFileKind::fkKml,
       "<kml><Placemark><Point><coordinates>1e400,2</coordinates></Point></Placemark></kml>",
       "a point without valid coordinates is skipped: 1e400 is out of range"},
      {TFileKind::fkKml,
       "<kml><Placemark><Point><coordinates> </coordinates></Point></Placemark></kml>",
       "a point without valid coordinates is skipped: the coordinates are empty"},
      {TFileKind::fkGeoJson, R"({"type":"Point","coordinates":[1e400,2]})",
       "a point without valid coordinates is skipped: 1e400 is out of range"},
      {TFileKind::fkGeoJson, R"({"type":"Point","coordinates":[1]})",
       "a point without valid coordinates is skipped"},
      {TFileKind::fkGpx,
       "<gpx xmlns:poiconv='urn:poiconv:poi:1'><wpt lat='1' lon='2'><extensions><poiconv:x2>abc"
       "</poiconv:x2></extensions></wpt></gpx>",
       "poiconv:x2 \"abc\" is no number; X stands in for it"},
      {TFileKind::fkGeoJson,
       R"({"type":"Feature","geometry":{"type":"Point","coordinates":[1,2]},)"
       R"("properties":{"poiconv:x2":"abc"}})",
       "poiconv:x2 \"abc\" is no number; X stands in for it"},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadAll(c.kind, c.document);
    ASSERT_FALSE(reading.told.empty()) << c.document;
    EXPECT_EQ(reading.told[0].text, c.told) << c.document;
  }
}

TEST(XmlKindsTest, DocumentsWithoutRecords) {
  for (const TFileKind kind : kXmlKinds) {
    const std::string empty = WriteAll(kind, {});
    EXPECT_TRUE(empty.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"));
    for (const std::string& document : {empty, std::string()}) {
      const Reading reading = ReadAll(kind, document);
      EXPECT_TRUE(reading.records.empty());
      EXPECT_FALSE(reading.failure) << document;
    }
  }
}

// A document of the kind with one POI whose name element holds content, as it stands.
std::string DocumentWithName(TFileKind kind, const std::string& content) {
  if (kind == TFileKind::fkGpx) {
    return "<gpx><wpt lat='1' lon='2'><name>" + content + "</name></wpt></gpx>";
  }
  return "<kml><Placemark><name>" + content +
         "</name><Point><coordinates>2,1</coordinates></Point></Placemark></kml>";
}

// CR LF and a lone CR are read as LF, in CDATA too, wherever the parser's
// pieces of a long section and the chunks of the document fall.
TEST(XmlKindsTest, LineEndsAreReadAsLineFeeds) {
  // The parser hands a long section over in pieces, the first of 300 bytes.
  std::string long_section = std::string(299, 'x') + "\r\n";
  std::string long_expected = std::string(299, 'x') + "\n";
  for (int i = 0; i < 40000; ++i) {
    long_section += i % 2 ? "abcde\r\n" : "abc\r";
    long_expected += i % 2 ? "abcde\n" : "abc\n";
  }
  const struct {
    std::string content;
    std::string name;
  } cases[] = {
      {"a\r\nb\rc\n\r", "a\nb\nc\n\n"},
      {"<![CDATA[a\r\nb\rc\r]]>", "a\nb\nc\n"},
      {"<![CDATA[\r\n\r\n]]>", "\n\n"},
      // A CR ending one section pairs with no LF beginning the next.
      {"<![CDATA[a\r]]><![CDATA[\nb]]>", "a\n\nb"},
      {"<![CDATA[" + long_section + "]]>", long_expected},
      {long_section, long_expected},
  };
  for (const TFileKind kind : kXmlKinds) {
    for (const auto& c : cases) {
      const Reading reading = ReadAll(kind, DocumentWithName(kind, c.content));
      ASSERT_FALSE(reading.failure) << reading.failure->text;
      ASSERT_EQ(reading.records.size(), 1u);
      EXPECT_TRUE(reading.records[0].Name == c.name) << c.content.substr(0, 40);
    }
  }
}

// Elements inside a text are part of it, as markup; the text is never cut there.
TEST(XmlKindsTest, ElementsInsideATextAreKeptAsMarkup) {
  const struct {
    const char* content;
    const char* name;
  } cases[] = {
      {"a<br/>b", "a<br/>b"},
      {"a<br></br>b<br />", "a<br/>b<br/>"},
      {"<b>bold</b> &amp; <a href='x?a=1&amp;b=\"2\"' target='_blank'>link</a>",
       "<b>bold</b> & <a href=\"x?a=1&amp;b=&quot;2&quot;\" target=\"_blank\">link</a>"},
      {"x<p><i>deep</i>er<br/></p>y", "x<p><i>deep</i>er<br/></p>y"},
      // Prefixes as written; namespace declarations are not kept.
      {"a<h:br xmlns:h='urn:h' h:class='c'/>b", "a<h:br h:class=\"c\"/>b"},
      {"<![CDATA[<br/>]]><br/><!-- gone -->\xC3\xA4", "<br/><br/>\xE4"},
  };
  for (const TFileKind kind : kXmlKinds) {
    for (const auto& c : cases) {
      const Reading reading = ReadAll(kind, DocumentWithName(kind, c.content));
      ASSERT_FALSE(reading.failure) << reading.failure->text;
      ASSERT_EQ(reading.records.size(), 1u) << c.content;
      EXPECT_EQ(reading.records[0].Name, c.name) << c.content;
      EXPECT_TRUE(reading.told.empty()) << c.content;
    }
  }
  // The other texts, the address KML takes for the street among them.
  const Reading gpx = ReadAll(
      TFileKind::fkGpx, "<gpx><wpt lat='1' lon='2'><desc>line 1<br/>line 2</desc></wpt></gpx>");
  ASSERT_EQ(gpx.records.size(), 1u);
  EXPECT_EQ(gpx.records[0].Remark, "line 1<br/>line 2");
  const Reading kml = ReadAll(TFileKind::fkKml,
                              "<kml><Placemark><description><p>one</p>two</description>"
                              "<address>Hauptstr.<br/>1</address><Point><coordinates>2,1"
                              "</coordinates></Point></Placemark></kml>");
  ASSERT_EQ(kml.records.size(), 1u);
  EXPECT_EQ(kml.records[0].Remark, "<p>one</p>two");
  EXPECT_EQ(kml.records[0].Street, "Hauptstr.<br/>1");
}

// The bytes of text in UTF-16, in the byte order asked for, after a byte-order mark.
std::string Utf16(std::u16string_view text, bool big_endian, bool mark = true) {
  std::string bytes;
  if (mark) bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

// A document in another encoding is decoded as it declares or its byte-order
// mark says; its characters arrive as they are, its lines counted as before.
TEST(XmlKindsTest, DocumentsInOtherEncodingsAreDecoded) {
  const std::u16string wide =
      u"<?xml version='1.0' encoding='UTF-16'?>\n<gpx>\n"
      u"<wpt lat='1' lon='2'><name>K\u00F6ln \u20AC \u4E2D</name></wpt></gpx>";
  std::u16string many = u"<gpx>\n";
  for (int i = 0; i < 20000; ++i) many += u"<wpt lat='1' lon='2'><name>\u00C4\u00DF</name></wpt>\n";
  many += u"</gpx>";
  const struct {
    std::string document;
    const char* name;
    std::int64_t line;  // of the first record
  } cases[] = {
      {"<?xml version='1.0' encoding='ISO-8859-1'?>\n<gpx>\n<wpt lat='1' lon='2'><name>K\xF6ln "
       "\xE4\xDF\xA4</name></wpt></gpx>",
       "K\xF6ln \xE4\xDF\xA4", 3},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\" ?><gpx><wpt lat='1' lon='2'><name>"
       "\x80 \x9F\xFC</name></wpt></gpx>",
       "\x80 \x9F\xFC", 1},
      {"\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><gpx><wpt lat='1' lon='2'><name>"
       "\xC3\xB6</name></wpt></gpx>",
       "\xF6", 1},
      {Utf16(wide, false), "K\xF6ln \x80 ?", 3},
      {Utf16(wide, true), "K\xF6ln \x80 ?", 3},
      {Utf16(wide, false, false), "K\xF6ln \x80 ?", 3},
      // Far more than a chunk, chunks cutting characters in two.
      {Utf16(many, false), "\xC4\xDF", 2},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadAll(TFileKind::fkGpx, c.document);
    ASSERT_FALSE(reading.failure) << reading.failure->text;
    ASSERT_FALSE(reading.records.empty());
    EXPECT_EQ(reading.records[0].Name, c.name);
    EXPECT_EQ(reading.lines[0], c.line);
    EXPECT_TRUE(reading.told.empty() || reading.told[0].text.starts_with("U+4E2D"));
  }
  EXPECT_EQ(ReadAll(TFileKind::fkGpx, Utf16(many, false)).records.size(), 20000u);
  // KML is read through the same stream.
  for (const std::string& kml :
       {Utf16(u"<kml><Placemark><name>\u00F6</name><Point><coordinates>1,2</coordinates>"
              u"</Point></Placemark></kml>",
              true),
        std::string("<?xml version='1.0' encoding='latin1'?><kml><Placemark><name>\xF6</name>"
                    "<Point><coordinates>1,2</coordinates></Point></Placemark></kml>")}) {
    const Reading reading = ReadAll(TFileKind::fkKml, kml);
    ASSERT_EQ(reading.records.size(), 1u);
    EXPECT_EQ(reading.records[0].Name, "\xF6");
  }
  // A wide encoding declared in single bytes is a mistake: read as UTF-8, and told.
  const Reading mislabelled = ReadAll(
      TFileKind::fkGpx,
      "<?xml version='1.0' encoding='utf-16'?><gpx><wpt lat='1' lon='2'><name>\xC3\xB6</name>"
      "</wpt></gpx>");
  ASSERT_EQ(mislabelled.records.size(), 1u);
  EXPECT_EQ(mislabelled.records[0].Name, "\xF6");
  ASSERT_EQ(mislabelled.told.size(), 1u);
  EXPECT_EQ(mislabelled.told[0].text,
            "the document declares the encoding utf-16 but is written in single bytes; it is read "
            "as UTF-8");
  // An encoding the parser does not know, or a byte the declared one does not have.
  const Reading unknown =
      ReadAll(TFileKind::fkGpx, "<?xml version='1.0' encoding='x-unknown'?><gpx/>");
  ASSERT_TRUE(unknown.failure);
  EXPECT_EQ(unknown.failure->text, "Unsupported encoding x-unknown");
  const Reading undefined =
      ReadAll(TFileKind::fkGpx,
              "<?xml version='1.0' encoding='windows-1252'?>\n<gpx><name>\x81</name></gpx>");
  ASSERT_TRUE(undefined.failure);
  EXPECT_EQ(
      undefined.failure->text,
      "the document is not in its encoding windows-1252: the byte 0x81 is no character of it");
}

// An input without records says, at its end, what it held instead.
TEST(XmlKindsTest, AnInputWithoutRecordsSaysWhatItHeld) {
  const struct {
    TFileKind kind;
    const char* document;
    const char* told;  // the last note; nullptr for none
  } cases[] = {
      {TFileKind::fkGpx, "<gpx><trk/><rte/><trk/><trk/></gpx>",
       "no waypoint in the document; skipped: track 3, route 1"},
      {TFileKind::fkGpx, "<gpx/>", "no waypoint in the document"},
      {TFileKind::fkGpx, "<gpx><wpt lat='x' lon='1'/><metadata/></gpx>",
       "no waypoint in the document; skipped: point without coordinates 1; unknown elements: "
       "<metadata> 1"},
      // An old KML schema's subclass of Placemark, which no program reads now.
      {TFileKind::fkKml,
       "<kml><Document><Schema parent='Placemark' name='Sight'/><Sight><name>a</name></Sight>"
       "<Folder><Sight/><gx:Tour xmlns:gx='G'/></Folder><Style/><Style/></Document></kml>",
       "no placemark with a point in the document; unknown elements: <Schema> 1, <Sight> 2, "
       "<gx:Tour> 1, <Style> 2"},
      {TFileKind::fkKml,
       "<kml><Placemark><LineString><coordinates>1,2 3,4</coordinates></LineString></Placemark>"
       "</kml>",
       "no placemark with a point in the document; skipped: LineString 1"},
      // Records, or no byte at all: nothing to say.
      {TFileKind::fkGpx, "<gpx><wpt lat='1' lon='2'/><trk/></gpx>", nullptr},
      {TFileKind::fkKml, "", nullptr},
      {TFileKind::fkGeoJson, R"({"type":"FeatureCollection","features":[]})",
       "no Feature with a point in the input"},
      {TFileKind::fkGeoJsonSeq, "\x1E{\"type\":\"Feature\",\"geometry\":null}\n",
       "no Feature with a point in the input; skipped: feature without geometry 1"},
      {TFileKind::fkGeoJson, "", nullptr},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadAll(c.kind, c.document);
    ASSERT_FALSE(reading.failure) << c.document;
    if (c.told == nullptr) {
      EXPECT_TRUE(reading.told.empty()) << c.document;
    } else {
      ASSERT_FALSE(reading.told.empty()) << c.document;
      EXPECT_EQ(reading.told.back().text, c.told);
      EXPECT_EQ(reading.told.back().line, 0);
    }
  }
}

// Broken and hostile documents: each ends the reading with a message at its place.
TEST(XmlKindsTest, BadDocumentsFailWithLineAndColumn) {
  const struct {
    const char* gpx;  // the same with kml and its namespace for KML
    std::int64_t line;
    std::int64_t column;
    const char* text;
  } cases[] = {
      // An end tag that closes the wrong element: told after it.
      {"<gpx xmlns='G'>\n<wpt lat='1' lon='2'><name>a</desc></wpt></gpx>", 2, 36,
       "Opening and ending tag mismatch: name line 2 and desc"},
      // The document stops in the middle, or holds no element.
      {"<gpx xmlns='G'>\n<wpt lat='1' lon='2'>", 2, 22, "Premature end of data in tag wpt"},
      {"  \n", 2, 1, "Document is empty"},
      // Something after the root element.
      {"<gpx xmlns='G'/>\n<gpx xmlns='G'/>", 2, 1, "Extra content at the end of the document"},
      // Entity declarations, told where the first one ends: the billion laughs, an external
      // entity, even a harmless one.
      {"<!DOCTYPE gpx [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;'>]>\n<gpx xmlns='G'/>", 1, 33,
       "entity declarations are refused (a)"},
      {"<!DOCTYPE gpx [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><gpx xmlns='G'>&e;</gpx>", 1, 54,
       "entity declarations are refused (e)"},
      {"<!DOCTYPE gpx [<!ENTITY % p SYSTEM 'file:///etc/passwd'> %p;]><gpx xmlns='G'/>", 1, 56,
       "entity declarations are refused (p)"},
      // An external DTD is never loaded; what it would define stays undefined.
      {"<?xml version='1.0' standalone='no'?><!DOCTYPE gpx SYSTEM 'x.dtd'>\n<gpx "
       "xmlns='G'><wpt lat='1' lon='2'><name>&nbsp;</name></wpt></gpx>",
       2, 49, "Entity 'nbsp' not defined"},
      {"<gpx xmlns='G'>&nbsp;</gpx>", 1, 22, "Entity 'nbsp' not defined"},
      {"<gpx xmlns='G' a='&nbsp;'/>", 1, 25, "Entity 'nbsp' not defined"},
      // A prefix that no namespace declaration binds.
      {"<gpx xmlns='G'><g:wpt/></gpx>", 1, 22, "Namespace prefix g on wpt is not defined"},
      {"<other/>", 1, 7, "not a GPX document: its root element is <other>"},
  };
  for (const TFileKind kind : kXmlKinds) {
    for (const auto& c : cases) {
      std::string document = c.gpx;
      std::string text = c.text;
      if (kind == TFileKind::fkKml) {
        for (auto at = document.find("gpx"); at != std::string::npos; at = document.find("gpx"))
          document.replace(at, 3, "kml");
        for (auto at = text.find("GPX"); at != std::string::npos; at = text.find("GPX"))
          text.replace(at, 3, "KML");
      }
      const Reading reading = ReadAll(kind, document);
      ASSERT_TRUE(reading.failure) << document;
      EXPECT_EQ(reading.failure->text, text) << document;
      EXPECT_EQ(reading.failure->line, c.line) << document;
      EXPECT_EQ(reading.failure->column, c.column) << document;
    }
  }
}

// Documents the parser would take long over, or hold much memory for.
TEST(XmlKindsTest, CostlyDocumentsAreRefusedWithoutHarm) {
  std::string nested = "<gpx>";
  for (int i = 0; i < 100000; ++i) nested += "<a>";
  // Each attribute is compared with all before it.
  std::string attributes = "<gpx";
  for (int i = 0; i < 40000; ++i) attributes += " a" + std::to_string(i) + "=''";
  attributes += "/>";
  // Each name is kept, and looked up among all kept.
  std::string names = "<gpx>";
  for (int i = 0; i < 100000; ++i) names += "<n" + std::to_string(i) + "/>";
  names += "</gpx>";
  const struct {
    const std::string& gpx;
    std::int64_t column;
    const char* text;
  } cases[] = {
      {nested, 5 + 3 * 10000, "elements nested deeper than 10000 levels"},  // the 10000th <a>'s end
      {attributes, 1, "a start tag longer than 262144 bytes"},
      {names, 441531, "too many distinct names: over 200000 bytes of them"},
  };
  for (const TFileKind kind : kXmlKinds) {
    for (const auto& c : cases) {
      std::string document = c.gpx;
      if (kind == TFileKind::fkKml) document.replace(1, 3, "kml");
      const Reading reading = ReadAll(kind, document);
      ASSERT_TRUE(reading.failure) << c.text;
      EXPECT_EQ(reading.failure->text, c.text);
      EXPECT_EQ(reading.failure->line, 1);
      EXPECT_EQ(reading.failure->column, c.column) << c.text;
    }
  }
}

// Comments, CDATA sections and processing instructions far longer than a chunk.
TEST(XmlKindsTest, LongCommentsAndSectionsAreReadPast) {
  const std::string big(3u << 20, 'x');
  const std::string gpx = "<gpx><!--" + big + "--><?pi " + big +
                          "?><wpt lat='1' lon='2'><name><![CDATA[" + big +
                          "]]></name></wpt><wpt lat='3' lon='4'/></gpx>";
  const Reading reading = ReadAll(TFileKind::fkGpx, gpx);
  ASSERT_FALSE(reading.failure) << reading.failure->text;
  ASSERT_EQ(reading.records.size(), 2u);
  EXPECT_TRUE(reading.records[0].Name == big);
  EXPECT_EQ(reading.records[1].X, 4);
}

TEST(XmlKindsTest, InvalidUtf8AndCharactersWithoutAByteAreReplacedAndTold) {
  const std::string gpx =
      "<gpx xmlns='http://www.topografix.com/GPX/1/1'>\n"
      "<wpt lat='1' lon='2'><name>a\xFF"
      "b</name>\n<desc>\xE4\xB8\xAD</desc></wpt>\n"
      "<wpt lat='3' lon='4'/></gpx>";
  const Reading reading = ReadAll(TFileKind::fkGpx, gpx);
  ASSERT_FALSE(reading.failure) << reading.failure->text;
  ASSERT_EQ(reading.records.size(), 2u);
  EXPECT_EQ(reading.records[0].Name, "a?b");
  EXPECT_EQ(reading.records[0].Remark, "?");
  EXPECT_EQ(reading.replaced, 2);
  ASSERT_EQ(reading.told.size(), 2u);
  EXPECT_EQ(reading.told[0].line, 2);
  EXPECT_EQ(reading.told[0].text, "invalid UTF-8 at byte 77 of the file, read as '?'");
  EXPECT_EQ(reading.told[1].line, 3);
  EXPECT_EQ(reading.told[1].text, "U+4E2D has no Windows-1252 character, read as '?'");
}

// Told with the line of its element's start tag, where a text that spans
// lines begins: the parser's own position as it hands text over depends on
// where its input was cut.
TEST(XmlKindsTest, ACharacterWithoutAByteIsToldWithItsElementsLine) {
  const std::string gpx =
      "<gpx xmlns='http://www.topografix.com/GPX/1/1'>\n"
      "<wpt lat='1' lon='2'><name><![CDATA[a\nb\n\xE4\xB8\xAD]]></name></wpt></gpx>";
  const Reading reading = ReadAll(TFileKind::fkGpx, gpx);
  ASSERT_FALSE(reading.failure) << reading.failure->text;
  ASSERT_EQ(reading.told.size(), 1u);
  EXPECT_EQ(reading.told[0].line, 2);
  EXPECT_EQ(reading.told[0].text, "U+4E2D has no Windows-1252 character, read as '?'");
}

// U+FFFD has no Windows-1252 byte: read as '?', told and counted once the
// feature ends, unless an escaped copy gives the text (our writer puts U+FFFD
// where a control byte was) or it stands in an address KML does not take.
TEST(XmlKindsTest, AReplacementCharacterReadIsCountedUnlessTheTextComesFromElsewhere) {
  const std::string gpx_start = "<gpx xmlns:poiconv='urn:poiconv:poi:1'>\n<wpt lat='1' lon='2'>";
  const std::string kml_start =
      "<kml xmlns='http://www.opengis.net/kml/2.2' xmlns:poiconv='urn:poiconv:poi:1'>\n"
      "<Placemark>";
  const std::string point = "<Point><coordinates>2,1</coordinates></Point>";
  const struct {
    TFileKind kind;
    std::string document;
    std::string TPoiRecord::*field;
    const char* text;
    std::int64_t replaced;
  } cases[] = {
      {TFileKind::fkGpx, gpx_start + "<name>a\xEF\xBF\xBD</name>\n</wpt></gpx>", &TPoiRecord::Name,
       "a?", 1},
      {TFileKind::fkGpx,
       gpx_start + "<desc>\xEF\xBF\xBD</desc><extensions><poiconv:remark-escaped>%01"
                   "</poiconv:remark-escaped></extensions>\n</wpt></gpx>",
       &TPoiRecord::Remark, "\x01", 0},
      {TFileKind::fkKml,
       kml_start + "<name>\xEF\xBF\xBD\xEF\xBF\xBD</name>" + point + "\n</Placemark></kml>",
       &TPoiRecord::Name, "??", 2},
      // Without a Data street the address is the street.
      {TFileKind::fkKml,
       kml_start + "<address>b\xEF\xBF\xBD</address>" + point + "\n</Placemark></kml>",
       &TPoiRecord::Street, "b?", 1},
      {TFileKind::fkKml,
       kml_start +
           "<address>b\xEF\xBF\xBD</address><ExtendedData><Data name='street'><value>s"
           "</value></Data></ExtendedData>" +
           point + "\n</Placemark></kml>",
       &TPoiRecord::Street, "s", 0},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadAll(c.kind, c.document);
    ASSERT_EQ(reading.records.size(), 1u) << c.document;
    EXPECT_EQ(reading.records[0].*c.field, c.text) << c.document;
    EXPECT_EQ(reading.replaced, c.replaced) << c.document;
    // A second replacement in the same line is told as a count.
    ASSERT_EQ(reading.told.size(), static_cast<std::size_t>(c.replaced)) << c.document;
    for (std::size_t i = 0; i < reading.told.size(); ++i) {
      EXPECT_EQ(reading.told[i].line, 3);
      EXPECT_EQ(reading.told[i].text, i == 0 ? "U+FFFD has no Windows-1252 character, read as '?'"
                                             : "1 more character replaced in the line");
    }
  }
}

// An escaped copy stands for its text even where the text itself is missing:
// a header so given is no "Dynamic POI".
TEST(XmlKindsTest, AnEscapedHeaderWithoutItsTextIsTheHeader) {
  const std::string ours = "<poiconv:header-escaped>Camp%1B</poiconv:header-escaped>";
  const struct {
    TFileKind kind;
    std::string document;
  } cases[] = {
      {TFileKind::fkGpx,
       "<gpx xmlns:poiconv='urn:poiconv:poi:1'><wpt lat='1' lon='2'><extensions>" + ours +
           "</extensions></wpt></gpx>"},
      {TFileKind::fkKml,
       "<kml xmlns:poiconv='urn:poiconv:poi:1'><Placemark><ExtendedData>" + ours +
           "</ExtendedData><Point><coordinates>2,1</coordinates></Point></Placemark></kml>"},
  };
  for (const auto& c : cases) {
    const Reading reading = ReadAll(c.kind, c.document);
    ASSERT_EQ(reading.records.size(), 1u) << c.document;
    EXPECT_EQ(reading.records[0].Header, "Camp\x1B") << c.document;
  }
}

TEST(BigInput, XmlKindsReadAHugeTextWhole) {
  const std::string& name = BigText();
  for (const TFileKind kind : kXmlKinds) {
    const Reading reading = ReadAll(kind, WriteAll(kind, {MakeRecord(name, 1, 2)}));
    ASSERT_EQ(reading.records.size(), 1u);
    EXPECT_TRUE(reading.records[0].Name == name);
  }
}

}  // namespace
