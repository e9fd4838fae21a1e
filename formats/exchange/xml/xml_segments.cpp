#include "formats/exchange/xml/xml_segments.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "formats/exchange/exchange_fields.h"
#include "io/vector_state.h"
#include "record/windows1252.h"

namespace {

std::atomic<std::size_t> segment_bytes{std::size_t{1} << 20};
std::atomic<std::size_t> segments_parsed{0};

// Every segment parses the head again: a document with a long one is read whole.
constexpr std::size_t kLongestHead = 64 * 1024;
// A segment that finds no record line in this many times its size is the
// last: the rest of the document is read on the pass's thread, which holds
// a long text once less.
constexpr std::size_t kSegmentsWithoutRecordLine = 4;
// Two parsing, one being handed on, one cut and waiting.
constexpr std::size_t kSegmentsInFlight = 4;
constexpr std::size_t kWorkers = 2;

bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the line after the line feed at feed begins with the record's start
// tag, after blanks: "<wpt" followed by a blank, '>' or '/'.
bool RecordLineAfter(std::string_view text, std::size_t feed, std::string_view tag) {
  std::size_t at = feed + 1;
  while (at < text.size() && IsLineBlank(text[at])) ++at;
  if (text.size() - at < tag.size() + 2 || text[at] != '<' ||
      text.compare(at + 1, tag.size(), tag) != 0) {
    return false;
  }
  const char after = text[at + 1 + tag.size()];
  return IsXmlBlank(after) || after == '>' || after == '/';
}

// Where the first record line begins, if any.
std::size_t FirstRecordLine(std::string_view text, std::string_view tag) {
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos;
       feed = text.find('\n', feed + 1)) {
    if (RecordLineAfter(text, feed, tag)) return feed + 1;
  }
  return std::string_view::npos;
}

// Where the last record line begins whose line feed is at from or after it, if any.
std::size_t LastRecordLine(std::string_view text, std::size_t from, std::string_view tag) {
  for (std::size_t feed = text.rfind('\n'); feed != std::string_view::npos && feed >= from;
       feed = feed == 0 ? std::string_view::npos : text.rfind('\n', feed - 1)) {
    if (RecordLineAfter(text, feed, tag)) return feed + 1;
  }
  return std::string_view::npos;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (DecodeUtf8(text, at) < 0) return false;
  }
  return true;
}

// One segment of the document: cut by the pass's thread, parsed by a worker.
struct Segment {
  std::string bytes;
  XmlSegment where;      // where.head is the reader's head_
  bool give_up = false;  // no record line found: the rest is read on the pass's thread
  // The worker's results, once done: the records, each with its line and
  // the calls told before it was complete, then the calls after the last.
  struct Read {
    TPoiRecord record;
    std::int64_t line = 0;
    std::size_t calls_end = 0;
  };
  std::vector<Read> records;  // the first used of them
  std::size_t used = 0;
  std::vector<FormatNotes::Call> calls;
  bool failed = false;  // one reader reads it again, and tells why
  bool ended_in_head = false;
  std::int64_t line_feeds = 0;
  std::optional<HeldInstead> held;
  std::exception_ptr error;
  bool done = false;
};

class SegmentedXmlReader final : public RecordReader {
 public:
  SegmentedXmlReader(ByteReader& input, FormatNotes& notes, const XmlSegmentedKind& kind,
                     std::size_t head_size);
  ~SegmentedXmlReader() override { StopWorkers(); }
  SegmentedXmlReader(const SegmentedXmlReader&) = delete;
  SegmentedXmlReader& operator=(const SegmentedXmlReader&) = delete;

  ReadReport Read(TPoiRecord& record) override;
  bool AtEnd() override;
  std::optional<FormatError> Failure() const override { return failure_; }

 private:
  void Work();
  void Parse(Segment& segment) const;
  void Submit(Segment& segment);
  void WaitFor(Segment& segment);
  void StopWorkers();
  // Cuts the next segment from the input and gives it to the workers, unless
  // the input has ended or a segment gave up.
  void CutNext();
  // The next segment in order becomes the current one; false when the rest
  // is to be read alone (or has been).
  bool Advance();
  // Reads the document from the next segment on with one reader, here.
  void ReadOnAlone();
  bool AloneAtEnd();
  void ReplayAlone();
  // Makes the calls from next to end on the pass's notes, their lines those of the document.
  void ReplayTo(const std::vector<FormatNotes::Call>& calls, std::size_t& next, std::size_t end);
  std::int64_t Shifted(std::int64_t line) const { return line == 0 ? 0 : line + base_; }
  std::optional<FormatError> Shifted(std::optional<FormatError> error) const;
  void Finish();

  ByteReader& input_;
  FormatNotes& notes_;
  const XmlSegmentedKind kind_;
  std::string head_;  // without a byte-order mark
  std::int64_t head_lines_ = 0;

  // Cutting.
  std::string carry_;  // read past the last cut: the start of the next segment
  std::uint64_t next_offset_ = 0;
  bool input_ended_ = false;
  bool gave_up_ = false;
  std::deque<std::unique_ptr<Segment>> order_;  // cut, not yet current; in document order
  std::vector<std::unique_ptr<Segment>> spare_;

  // The workers.
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::deque<Segment*> pending_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;

  // Handing on.
  std::unique_ptr<Segment> current_;
  std::size_t taken_ = 0;       // of its records
  std::size_t call_ = 0;        // of its calls
  std::int64_t base_ = 0;       // added to the current segment's lines
  std::int64_t next_line_ = 1;  // the document's line where the next segment begins
  std::int64_t handed_ = 0;
  HeldInstead held_;
  std::optional<FormatError> failure_;
  bool ended_ = false;

  // Reading alone.
  std::deque<std::string> rest_;  // the cut bytes not taken, before the input's
  std::size_t rest_at_ = 0;
  std::optional<ByteReader> alone_input_;
  XmlSegment alone_where_;
  FormatNotes alone_notes_;
  std::vector<FormatNotes::Call> alone_calls_;
  std::unique_ptr<XmlSegmentReader> alone_;
};

SegmentedXmlReader::SegmentedXmlReader(ByteReader& input, FormatNotes& notes,
                                       const XmlSegmentedKind& kind, std::size_t head_size)
    : input_(input), notes_(notes), kind_(kind), held_(notes) {
  // The head is the first segment, read as the document's start.
  auto first = std::make_unique<Segment>();
  first->bytes.resize(head_size);
  first->bytes.resize(input_.Read(first->bytes.data(), head_size));
  first->where = XmlSegment{{}, 0, 0, true, true};
  head_ = first->bytes;
  if (std::string_view(head_).starts_with(kUtf8ByteOrderMark)) {
    head_.erase(0, kUtf8ByteOrderMark.size());
  }
  head_lines_ = std::count(head_.begin(), head_.end(), '\n');
  next_offset_ = first->bytes.size();
  for (std::size_t i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
  Submit(*first);
  order_.push_back(std::move(first));
  while (order_.size() < kSegmentsInFlight && !input_ended_ && !gave_up_) CutNext();
}

void SegmentedXmlReader::Work() {
  ClearUpperVectorState();
  for (;;) {
    Segment* segment = nullptr;
    {
      std::unique_lock lock(mutex_);
      work_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      if (stopping_) return;
      segment = pending_.front();
      pending_.pop_front();
    }
    try {
      Parse(*segment);
    } catch (...) {
      segment->error = std::current_exception();
    }
    {
      std::lock_guard lock(mutex_);
      segment->done = true;
    }
    done_.notify_all();
  }
}

void SegmentedXmlReader::Parse(Segment& segment) const {
  segment.used = 0;
  segment.calls.clear();
  FormatNotes notes;
  notes.LogTo(&segment.calls);
  ByteReader input{std::string_view(segment.bytes)};
  const std::unique_ptr<XmlSegmentReader> reader = kind_.make(input, notes, segment.where);
  const auto take = [&segment, &reader] {
    if (segment.used == segment.records.size()) segment.records.emplace_back();
    Segment::Read& read = segment.records[segment.used++];
    // The reader hands every field over, so the record needs no clearing.
    read.line = reader->Read(read.record).line;
    read.calls_end = segment.calls.size();
  };
  reader->HandEachTo(take);
  while (!reader->AtEnd()) take();
  notes.LogTo(nullptr);
  segment.failed = reader->Failure().has_value();
  segment.ended_in_head = reader->EndedInHead();
  segment.held.emplace(reader->Held());
  segment.line_feeds = reader->LinesRead();
  segments_parsed.fetch_add(1, std::memory_order_relaxed);
}

void SegmentedXmlReader::Submit(Segment& segment) {
  {
    std::lock_guard lock(mutex_);
    segment.done = false;
    segment.error = nullptr;
    pending_.push_back(&segment);
  }
  work_.notify_one();
}

void SegmentedXmlReader::WaitFor(Segment& segment) {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&segment] { return segment.done; });
}

void SegmentedXmlReader::StopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
}

void SegmentedXmlReader::CutNext() {
  std::unique_ptr<Segment> segment;
  if (spare_.empty()) {
    segment = std::make_unique<Segment>();
  } else {
    segment = std::move(spare_.back());
    spare_.pop_back();
  }
  segment->bytes.swap(carry_);
  carry_.clear();
  segment->where = XmlSegment{head_, head_lines_, next_offset_, true, true};
  segment->give_up = false;
  const std::size_t wanted = segment_bytes.load(std::memory_order_relaxed);
  // The carried bytes begin with a record line; one later is looked for.
  std::size_t searched = 0;
  for (;;) {
    const std::size_t old = segment->bytes.size();
    segment->bytes.resize(old + wanted);
    const std::size_t got = input_.Read(segment->bytes.data() + old, wanted);
    segment->bytes.resize(old + got);
    if (got < wanted) {
      input_ended_ = true;
      segment->where.open_ended = false;
      break;
    }
    const std::size_t cut = LastRecordLine(segment->bytes, searched, kind_.record_tag);
    if (cut != std::string::npos) {
      carry_.assign(segment->bytes, cut);
      segment->bytes.resize(cut);
      break;
    }
    if (segment->bytes.size() >= kSegmentsWithoutRecordLine * wanted) {
      segment->give_up = gave_up_ = true;
      break;
    }
    // A record line cut by the end of what was read is looked at again.
    searched = segment->bytes.size() - std::min<std::size_t>(segment->bytes.size(), 4096);
  }
  next_offset_ += segment->bytes.size();
  if (!segment->give_up) Submit(*segment);
  order_.push_back(std::move(segment));
}

bool SegmentedXmlReader::Advance() {
  Segment& next = *order_.front();
  if (!next.give_up) {
    WaitFor(next);
    if (next.error) std::rethrow_exception(next.error);
  }
  // Where a segment ends elsewhere than the head left the parser, the next
  // cannot begin as if it had: the document is read on from this one. So it
  // is where the parse at once failed, which one reader tells in its words.
  if (next.give_up || next.failed || (next.where.open_ended && !next.ended_in_head)) {
    ReadOnAlone();
    return false;
  }
  current_ = std::move(order_.front());
  order_.pop_front();
  taken_ = 0;
  call_ = 0;
  base_ = current_->where.head.empty() ? 0 : next_line_ - (head_lines_ + 1);
  return true;
}

ReadReport SegmentedXmlReader::Read(TPoiRecord& record) {
  if (AtEnd()) return {};
  if (alone_) {
    ReadReport report = alone_->Read(record);
    ReplayAlone();
    report.line = Shifted(report.line);
    ++handed_;
    return report;
  }
  Segment::Read& read = current_->records[taken_++];
  ReplayTo(current_->calls, call_, read.calls_end);
  HandOverRecord(record, read.record);
  ReadReport report;
  report.line = Shifted(read.line);
  ++handed_;
  return report;
}

bool SegmentedXmlReader::AtEnd() {
  while (!ended_) {
    if (alone_) return AloneAtEnd();
    if (current_ == nullptr && !Advance()) continue;
    if (taken_ < current_->used) return false;
    ReplayTo(current_->calls, call_, current_->calls.size());
    held_.AddUnknown(*current_->held);
    const bool last = !current_->where.open_ended;
    next_line_ += current_->line_feeds;
    spare_.push_back(std::move(current_));
    if (last) {
      Finish();
      break;
    }
    if (!input_ended_ && !gave_up_) CutNext();
  }
  return true;
}

void SegmentedXmlReader::ReadOnAlone() {
  // The workers finish what they were given; the bytes are read again.
  for (const std::unique_ptr<Segment>& segment : order_) {
    if (!segment->give_up) WaitFor(*segment);
  }
  StopWorkers();
  const Segment& from = *order_.front();
  base_ = from.where.head.empty() ? 0 : next_line_ - (head_lines_ + 1);
  alone_where_ = from.where;
  alone_where_.open_ended = false;
  alone_where_.at_once = false;
  for (const std::unique_ptr<Segment>& segment : order_) rest_.push_back(std::move(segment->bytes));
  rest_.push_back(std::move(carry_));
  order_.clear();
  alone_input_.emplace([this](char* out, std::size_t size, std::string& error) -> std::ptrdiff_t {
    while (!rest_.empty()) {
      const std::string& bytes = rest_.front();
      if (rest_at_ < bytes.size()) {
        const std::size_t count = std::min(size, bytes.size() - rest_at_);
        std::memcpy(out, bytes.data() + rest_at_, count);
        rest_at_ += count;
        return static_cast<std::ptrdiff_t>(count);
      }
      rest_.pop_front();
      rest_at_ = 0;
    }
    const std::size_t count = input_.Read(out, size);
    if (count == 0 && !input_.Error().empty()) {
      error = input_.Error();
      return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
  });
  alone_notes_.LogTo(&alone_calls_);
  alone_ = kind_.make(*alone_input_, alone_notes_, alone_where_);
}

void SegmentedXmlReader::ReplayAlone() {
  std::size_t next = 0;
  ReplayTo(alone_calls_, next, alone_calls_.size());
  alone_calls_.clear();
}

bool SegmentedXmlReader::AloneAtEnd() {
  if (!alone_->AtEnd()) return false;
  ReplayAlone();
  held_.AddUnknown(alone_->Held());
  failure_ = Shifted(alone_->Failure());
  if (!failure_ && !alone_input_->Error().empty())
    failure_ = FormatError{0, 0, alone_input_->Error()};
  Finish();
  return true;
}

void SegmentedXmlReader::ReplayTo(const std::vector<FormatNotes::Call>& calls, std::size_t& next,
                                  std::size_t end) {
  for (; next < end; ++next) {
    FormatNotes::Call call = calls[next];
    using What = FormatNotes::Call::What;
    if (call.what == What::replaced || call.what == What::bad_point || call.what == What::tell) {
      call.line = Shifted(call.line);
    }
    notes_.Replay(call);
  }
}

std::optional<FormatError> SegmentedXmlReader::Shifted(std::optional<FormatError> error) const {
  if (!error) return error;
  error->line = Shifted(error->line);
  // The parser names the line of the start tag that an end tag does not
  // match: a segment's line unless it lies in the head.
  constexpr std::string_view kMismatch = "Opening and ending tag mismatch: ";
  constexpr std::string_view kLine = " line ";
  std::string& text = error->text;
  const std::size_t at = text.starts_with(kMismatch) ? text.find(kLine) : std::string::npos;
  if (at == std::string::npos) return error;
  const std::size_t digits = at + kLine.size();
  std::int64_t line = 0;
  const auto [end, problem] =
      std::from_chars(text.data() + digits, text.data() + text.size(), line);
  if (problem == std::errc() && line > head_lines_) {
    text.replace(digits, static_cast<std::size_t>(end - (text.data() + digits)),
                 std::to_string(Shifted(line)));
  }
  return error;
}

void SegmentedXmlReader::Finish() {
  ended_ = true;
  StopWorkers();
  if (handed_ == 0 && !failure_) notes_.Tell(0, held_.Text(kind_.no_record, notes_));
}

}  // namespace

std::unique_ptr<RecordReader> OpenXmlSegmentedReader(const ReaderSource& source,
                                                     const XmlSegmentedKind& kind) {
  if (!source.threads) return nullptr;
  ByteReader& input = source.input;
  const std::uint64_t left = input.Size() > input.Position() ? input.Size() - input.Position() : 0;
  if (left < 2 * segment_bytes.load(std::memory_order_relaxed)) return nullptr;
  const std::string_view start = input.Peek(kLongestHead);
  if (!XmlDocumentInUtf8(start)) return nullptr;
  const std::size_t head_size = FirstRecordLine(start, kind.record_tag);
  if (head_size == std::string_view::npos) return nullptr;
  const std::string_view head = start.substr(0, head_size);
  if (head.find("<!DOCTYPE") != std::string_view::npos || !IsUtf8(head)) return nullptr;
  return std::make_unique<SegmentedXmlReader>(input, source.notes, kind, head_size);
}

void SetXmlSegmentBytes(std::size_t bytes) {
  segment_bytes.store(bytes, std::memory_order_relaxed);
}

std::size_t XmlSegmentsParsed() { return segments_parsed.load(std::memory_order_relaxed); }
