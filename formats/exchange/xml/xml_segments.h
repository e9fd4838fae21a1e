// A large GPX or KML document read on two cores. It is cut where a line
// begins with a record's start tag, and each segment is parsed on a worker
// thread after the document's head (all before the first such line), so
// that it starts where the head left the parser. The records go on in
// document order, with the notes told while reading them. A segment is taken
// only if the one before it ended between elements, inside the head's open
// elements and no other, so that the head's state holds where it ends. If
// not (a second folder, a record line inside a comment), or if its parse
// failed, the document is read on from that segment on the pass's thread, as
// one reader would, failure and all.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "formats/exchange/held_instead.h"
#include "formats/exchange/xml/xml_stream.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"

// What the reader of one segment tells besides its records, which come each
// after the notes told while it was read.
class XmlSegmentReader : public RecordReader {
 public:
  // After the last record: whether the segment ended where the next can begin.
  virtual bool EndedInHead() const = 0;
  // The line feeds of the segment, once read to its end.
  virtual std::int64_t LinesRead() const = 0;
  // The elements it met where records would be, for a document without any.
  virtual const HeldInstead& Held() const = 0;
  // Calls take, which is to Read the record, as each record is complete:
  // a segment read at once holds none of them then.
  virtual void HandEachTo(std::function<void()> take) = 0;
};

struct XmlSegmentedKind {
  std::string_view record_tag;  // "wpt": a record's start tag, as a line may begin with it
  std::string_view no_record;   // as XmlPoiKind has it
  std::function<std::unique_ptr<XmlSegmentReader>(ByteReader& input, FormatNotes& notes,
                                                  const XmlSegment& segment)>
      make;
};

// The segmented reader of source's document, or null where one reader on
// the pass's thread is to read it: no thread to spare, a document smaller
// than two segments, one not in UTF-8, with a DTD, or without a record line
// near its start.
std::unique_ptr<RecordReader> OpenXmlSegmentedReader(const ReaderSource& source,
                                                     const XmlSegmentedKind& kind);

// The size a segment is cut at (1 MiB); tests make it small, and count the
// segments the workers parsed.
void SetXmlSegmentBytes(std::size_t bytes);
std::size_t XmlSegmentsParsed();
