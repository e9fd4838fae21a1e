// What the GPX and KML readers share: the root element checked, each element
// named through the kind's table in its parent's context, the open elements,
// the text of the innermost one gathered, and the records queued for the pass.
// Each kind says what its elements mean as they begin and end.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/exchange/exchange_fields.h"
#include "formats/exchange/held_instead.h"
#include "formats/exchange/xml/gathered_record.h"
#include "formats/exchange/xml/xml_element_names.h"
#include "formats/exchange/xml/xml_segments.h"
#include "formats/exchange/xml/xml_stream.h"
#include "formats/record_io.h"
#include "io/byte_stream.h"

// A kind of XML document to read POIs from. Its Element enum names kDocument
// (above the root), kOurs (an element of our namespace) and kOther.
template <typename Element>
struct XmlPoiKind {
  std::string_view name;  // "GPX", as a refused document is told
  std::string_view root;  // the local name its root element must have
  std::span<const XmlElementRow<Element>> elements;
  Element extensions;          // the parent in which our namespace's elements are read
  unsigned record_parents;     // the elements records are found in, as bits of Element
  std::string_view no_record;  // told of a document without records: "no waypoint in the document"
};

template <typename Element>
class XmlPoiReader : public XmlSegmentReader, public XmlHandler {
 public:
  // A record comes after what was told while it was read, and the document's
  // failure after the records before it: the same wherever the input's
  // chunks or segments end.
  ReadReport Read(TPoiRecord& record) override {
    if (AtEnd()) return {};
    ReadReport report;
    std::size_t notes = 0;
    report.line = queue_.Take(record, &notes);
    TellUpTo(notes);
    ++records_read_;
    return report;
  }
  bool AtEnd() override {
    while (queue_.Empty() && stream_ && stream_->Parse()) {
    }
    if (!queue_.Empty()) return false;
    records_all_read_ = true;
    // After a failure, only the bytes of the lines before its own: how much of
    // its line was checked ahead depends on where the input was cut.
    TakeByteNotes(stream_ && stream_->Failure()
                      ? std::optional(std::max<std::int64_t>(stream_->Failure()->line, 1) - 1)
                      : std::nullopt);
    TellUpTo(notes_.LoggedCount());
    TellWhatWasHeld();
    return true;
  }
  std::optional<FormatError> Failure() const override {
    return stream_ && records_all_read_ ? stream_->Failure() : std::nullopt;
  }
  bool EndedInHead() const override {
    return stream_ && !closed_head_ && markup_open_.empty() && !open_.empty() &&
           (head_depth_ == 0 || open_.size() == head_depth_) && stream_->EndedBetweenElements();
  }
  const HeldInstead& Held() const override { return held_; }
  void HandEachTo(std::function<void()> take) override { take_ = std::move(take); }
  std::int64_t LinesRead() const override { return stream_ ? stream_->LinesRead() : 0; }

 protected:
  XmlPoiReader(const XmlPoiKind<Element>& kind, FormatNotes& notes)
      : told_(notes), kind_(kind), held_(notes) {
    text_target = &target_;
    notes_.LogTo(&calls_);
    byte_notes_.LogTo(&byte_calls_);
  }

  // Until it is called the reader reads nothing: a KMZ archive that cannot be
  // opened has no document.
  void ReadFrom(ByteReader& input) { stream_.emplace(input, byte_notes_, *this); }
  // Reads one segment of a document: its head first, whose records, unknown
  // elements and notes are the first segment's. The document's end, and what
  // it held without a record, are the segments' reader's to tell.
  void ReadFrom(ByteReader& input, const XmlSegment& segment) {
    stream_.emplace(input, byte_notes_, *this, &segment);
    in_segment_ = true;
    in_head_ = true;
    stream_->ParseHead(segment.head);
  }
  void HeadParsed() final {
    in_head_ = false;
    head_depth_ = open_.size();
    queue_ = RecordQueue();
    told_up_to_ = notes_.LoggedCount();
    calls_.clear();
  }

  // What an element means to the kind as it begins, target_ cleared, and as
  // it ends. Elements of our namespace are taken care of here.
  virtual void BeginElement(Element element, const XmlName& name,
                            const XmlAttributes& attributes) = 0;
  virtual void FinishElement(Element element) = 0;

  void Text(std::string_view text) final {
    if (!byte_calls_.empty()) TakeByteNotes(stream_->Line() - 1);
    if (target_ == nullptr) return;
    if (start_tag_pending_) EndPendingStartTag();
    AppendToTarget(text);
  }

  void Capture(ExchangeFieldIndex field) { target_ = gathered_.Capture(field); }
  XmlSpace SpaceOf(const XmlName& name) const { return ::SpaceOf(name.space, main_space_); }

  // What the reader tells, logged and told to the given notes with the
  // record it came before (TellUpTo).
  FormatNotes notes_;
  std::optional<XmlStream> stream_;
  GatheredRecord gathered_;
  std::string* target_ = nullptr;  // where the text of the innermost element goes, if anywhere
  // For a target_ whose U+FFFD are to be counted here rather than told
  // (AppendUtf8Text); reset with target_.
  std::int64_t* target_held_ = nullptr;
  std::int64_t text_line_ = 0;  // of the start tag of target_'s element
  RecordQueue queue_;

 private:
  void StartElement(const XmlName& name, const XmlAttributes& attributes) final {
    if (!byte_calls_.empty()) TakeByteNotes(stream_->Line() - 1);
    if (target_ != nullptr) return StartMarkup(name, attributes);
    const Element parent = open_.empty() ? Element::kDocument : open_.back();
    if (parent == Element::kDocument) {
      if (name.local != kind_.root) {
        stream_->Refuse("not a " + std::string(kind_.name) + " document: its root element is <" +
                        std::string(name.local) + ">");
        return;
      }
      main_space_.assign(name.space);
    }
    const Element element = names_.Recall(name, parent, [&] {
      const XmlSpace space = SpaceOf(name);
      if (space == XmlSpace::kPoiconv && parent == kind_.extensions) return Element::kOurs;
      return LookUpElement(kind_.elements, space, name.local, parent, Element::kOther);
    });
    if (element == Element::kOther && ((kind_.record_parents >> parent) & 1u) && !in_head_) {
      held_.CountUnknown(name.Qualified());
    }
    target_ = nullptr;
    target_held_ = nullptr;
    if (element == Element::kOurs) {
      target_ = gathered_.CaptureOurs(name.local);
    } else {
      BeginElement(element, name, attributes);
    }
    text_line_ = stream_->Line();
    open_.push_back(element);
  }

  void EndElement() final {
    if (!byte_calls_.empty()) TakeByteNotes(stream_->Line() - 1);
    if (!markup_open_.empty()) return EndMarkup();
    if (open_.size() <= head_depth_) closed_head_ = true;
    const Element element = open_.back();
    open_.pop_back();
    target_ = nullptr;
    target_held_ = nullptr;
    const std::size_t queued = queue_.Size();
    FinishElement(element);
    // The notes of a record are those told before it was complete.
    if (queue_.Size() != queued) {
      queue_.MarkNotes(queued, notes_.LoggedCount());
      if (take_ && !in_head_) {
        while (!queue_.Empty()) take_();
      }
    }
  }

  // An element inside a text element, such as <br/> in a KML description,
  // is part of the text, written as markup again: its name as the document
  // has it, its attributes escaped, an empty element as "<br/>". The
  // characters of the text stay as the parser gives them, unescaped.
  // Appends UTF-8 text to target_: element text, or markup within it.
  void AppendToTarget(std::string_view utf8) {
    if (target_held_ != nullptr) {
      AppendUtf8Text(*target_, utf8, text_line_, notes_, target_held_);
    } else {
      gathered_.Append(target_, utf8, text_line_, notes_);
    }
  }

  // Seldom met: kept out of the common paths that call them.
  [[gnu::noinline]] void StartMarkup(const XmlName& name, const XmlAttributes& attributes) {
    if (start_tag_pending_) EndPendingStartTag();
    markup_open_.push_back(name.Qualified());
    markup_.clear();
    markup_ += '<';
    markup_ += markup_open_.back();
    attributes.AppendAsMarkup(markup_);
    AppendToTarget(markup_);
    start_tag_pending_ = true;
  }

  [[gnu::noinline]] void EndMarkup() {
    if (start_tag_pending_) {
      AppendToTarget("/>");
      start_tag_pending_ = false;
    } else {
      markup_.assign("</").append(markup_open_.back()).append(">");
      AppendToTarget(markup_);
    }
    markup_open_.pop_back();
  }

  // The '>' of a start tag of markup, once the element turns out to hold something.
  void EndPendingStartTag() {
    AppendToTarget(">");
    start_tag_pending_ = false;
  }

  // Tells the logged calls up to the count-th logged, and lets them go once
  // none waits.
  void TellUpTo(std::size_t count) {
    if (count == told_up_to_) return;
    const std::size_t dropped = notes_.LoggedCount() - calls_.size();
    for (std::size_t i = told_up_to_ - dropped; i < count - dropped; ++i) told_.Replay(calls_[i]);
    told_up_to_ = count;
    if (count == notes_.LoggedCount()) calls_.clear();
  }

  // A document read to its end without a record says what it held instead.
  [[gnu::noinline]] void TellWhatWasHeld() {
    if (in_segment_ || held_told_ || records_read_ > 0 || !stream_ || stream_->Failure() ||
        !stream_->SawAnyByte()) {
      return;
    }
    held_told_ = true;
    told_.Tell(0, held_.Text(kind_.no_record, told_));
  }

  // The notes of the input's bytes (Utf8Input), which are checked ahead of
  // the parser by as much as the input's buffer holds, go among the others
  // once the parser is on a later line (up to line), so that where the
  // input was cut changes nothing; all at the end.
  void TakeByteNotes(std::optional<std::int64_t> line) {
    for (; byte_taken_ < byte_calls_.size() && (!line || byte_calls_[byte_taken_].line <= *line);
         ++byte_taken_) {
      notes_.Replay(byte_calls_[byte_taken_]);
    }
    if (byte_taken_ == byte_calls_.size()) {
      byte_calls_.clear();
      byte_taken_ = 0;
    }
  }

  FormatNotes& told_;
  bool records_all_read_ = false;  // those before a failure among them
  std::vector<FormatNotes::Call> calls_;
  FormatNotes byte_notes_;
  std::vector<FormatNotes::Call> byte_calls_;
  std::size_t byte_taken_ = 0;
  std::size_t told_up_to_ = 0;  // of the calls logged

  XmlPoiKind<Element> kind_;
  HeldInstead held_;
  std::int64_t records_read_ = 0;
  bool held_told_ = false;
  std::vector<std::string> markup_open_;  // names of the open elements of markup, innermost last
  std::string markup_;
  bool start_tag_pending_ = false;
  std::string main_space_;
  XmlNameMemory<Element> names_;
  std::vector<Element> open_;  // innermost last
  // Reading a segment: its head being parsed; how many elements the head
  // left open; whether one of them ended since.
  bool in_segment_ = false;
  bool in_head_ = false;
  std::size_t head_depth_ = 0;
  bool closed_head_ = false;
  std::function<void()> take_;
};
