// What the GPX and KML writers share: the record's 8-bit texts as escaped
// UTF-8 in element content and attribute values, written straight into the
// output's buffer; the elements of our namespace; and the writer's frame
// (XmlRecordWriter), into which each kind writes its own elements.
//
// XML 1.0 cannot carry the control bytes 0x01-0x08, 0x0B, 0x0C and 0x0E-0x1F at
// all, not even as character references. Such a byte is written as U+FFFD, so
// that other programs read a well-formed document, and the writer adds the
// exact text in an element of our own namespace (poiconv:name-escaped for the
// name, and so on), escaped this way: '%' becomes "%25" and each byte XML
// cannot carry becomes '%' and two upper-case hex digits ("%1B"); every other
// byte stays as it is (and is then escaped as any text). Our reader restores
// the text from that element.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/exchange/exchange_coordinates.h"
#include "formats/exchange/exchange_fields.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"
#include "record/poi_record.h"

// Writes XML to an output: the pieces of markup and the record's texts in
// the forms below, each text in slices that fit the output's buffer, so that a
// text of any length costs no memory of its own.
class XmlOutput {
 public:
  // The most bytes one byte of text becomes, in any of these forms: "&quot;".
  static constexpr std::size_t kMostPerByte = 6;

  explicit XmlOutput(ByteWriter& output) : output_(output) {}

  template <std::size_t N>
  void Literal(const char (&text)[N]) {
    output_.Write(text, N - 1);
  }
  void Bytes(std::string_view bytes) { output_.Write(bytes); }
  // Windows-1252 bytes as UTF-8 element content: & < > " as entity
  // references, CR as "&#13;" (a parser reads a raw CR as LF), and a byte XML
  // cannot carry as U+FFFD.
  void Text(std::string_view bytes);
  // The same for an attribute value in double or single quotes: ' as
  // "&apos;" too, and tab, LF and CR as character references (a parser reads
  // them raw as blanks).
  void Attribute(std::string_view bytes);
  // The escaped copy described above, as element content.
  void EscapedCopy(std::string_view bytes);
  // The shortest text that reads back to the same double.
  void Coordinate(double value);

 private:
  ByteWriter& output_;
};

// <tag>text</tag> when the text is not empty; nothing otherwise.
template <std::size_t Open, std::size_t Close>
void TextElement(XmlOutput& xml, const char (&open)[Open], std::string_view bytes,
                 const char (&close)[Close]) {
  if (bytes.empty()) return;
  xml.Literal(open);
  xml.Text(bytes);
  xml.Literal(close);
}

// Whether the bytes hold one XML cannot carry, so that the text needs its escaped copy.
bool HoldsBytesXmlCannotCarry(std::string_view bytes);

// The texts of the record that need their escaped copy, as a set of TextBit.
unsigned TextsNeedingEscapedCopies(const TPoiRecord& record);

// The bytes of an escaped copy: "%HH" back to its byte; anything else, "%00"
// and a '%' without two hex digits after it included, stays as it is.
std::string PercentUnescaped(std::string_view text);

// What both kinds keep in elements of our namespace, in this order:
// poiconv:header (unless "Dynamic POI"; an empty one too), poiconv:text7,
// poiconv:text9, poiconv:x2 and poiconv:y2 (when they differ from X and Y), poiconv:osm,
// then the escaped copy of each text in escaped (TextsNeedingEscapedCopies).
// Writes nothing when there is nothing to keep, which HasOurElements tells first.
bool HasOurElements(const TPoiRecord& record, const WrittenCoordinates& coordinates,
                    unsigned escaped);
void WriteOurElements(XmlOutput& xml, const TPoiRecord& record,
                      const WrittenCoordinates& coordinates, unsigned escaped);

// What the GPX and KML writers share: the document's frame, the check of each
// record's coordinates and its notes, and the texts that need an escaped copy.
// A kind writes the elements of a record.
class XmlRecordWriter : public RecordWriter {
 public:
  XmlRecordWriter(const WriterTarget& target, std::string_view document_start,
                  std::string_view document_end)
      : xml_(target.output),
        output_(target.output),
        notes_(target.notes),
        choices_(*target.choices),
        document_start_(document_start),
        document_end_(document_end) {}

  void Begin() final { output_.Write(document_start_); }
  void End() final { output_.Write(document_end_); }
  void Write(const TPoiRecord& record) final;

 protected:
  // escaped: the texts that need their escaped copy (TextsNeedingEscapedCopies).
  virtual void WriteRecord(const TPoiRecord& record, const WrittenCoordinates& coordinates,
                           unsigned escaped) = 0;

  XmlOutput xml_;

 private:
  ByteWriter& output_;
  FormatNotes& notes_;
  const RecordChoices& choices_;  // kept up to date by the pass
  std::string_view document_start_;
  std::string_view document_end_;
  CoordinateCheck coordinates_;
  std::int64_t records_ = 0;
};
