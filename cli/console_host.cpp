/*
 * Shows a pass's messages and progress on a terminal or in a script, and lists the records of a
 * view pass. ShowRecord only keeps a pointer, and WaitForNext prints what it points at, so the
 * record must stay alive between the two calls. Message and record texts are turned from
 * Windows-1252 into UTF-8 on the way out.
 */
#include "cli/console_host.h"

#include <algorithm>
#include <string_view>

#include "record/windows1252.h"
#include "run/record_panel.h"

std::string ConsoleMessageLine(const PassMessage& message) {
  std::string line;
  if (!message.file.empty()) {
    line += message.file;
    if (message.line > 0) {
      line += ':';
      line += std::to_string(message.line);
      if (message.column > 0) {
        line += ':';
        line += std::to_string(message.column);
      }
    }
    line += ": ";
  }
  // The window's line breaks become one blank, none after a blank.
  const std::string text = Windows1252ToUtf8(message.text);
  // "a\r\n\r\nb" becomes "a b": the first break adds a blank, and the second finds one already
  // there. A lone \n is copied as it is.
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text.compare(at, 2, "\r\n") != 0) {
      line += text[at];
      continue;
    }
    if (line.empty() || line.back() != ' ') line += ' ';
    ++at;
  }
  return line;
}

std::string ListRecord(const TPoiRecord& record, TFileKind kind, std::int64_t number) {
  std::string listing = "Datensatz " + std::to_string(number) + "\n";
  for (const RecordPanelField& field : kRecordPanel) {
    if (!ShowsField(field, kind)) continue;
    listing += "  ";
    listing += field.listed_as;
    listing += ':';
    // Pads the captions so that the values line up. A caption may have at most 14 characters,
    // since the unsigned difference would wrap around.
    listing.append(14 - field.listed_as.size(), ' ');
    listing += Windows1252ToUtf8(PanelText(field, record));
    listing += '\n';
  }
  return listing;
}

ConsoleHost::ConsoleHost(TRunSettings settings, ConsoleOptions options, std::FILE* out,
                         std::FILE* err)
    : settings_(std::move(settings)), options_(std::move(options)), out_(out), err_(err) {}

void ConsoleHost::SetPassRunning(bool running, TRunMode) {
  // A batch's line stays for the passes still under way.
  if (!running && options_.progress != nullptr && options_.batch == nullptr) {
    options_.progress->Clear();
  }
}

void ConsoleHost::SetProgress(int, std::uint64_t bytes_read, std::uint64_t bytes_total) {
  if (options_.quiet || options_.progress == nullptr || bytes_total == 0) return;
  // Drawn when the share read moves on, not with every record.
  const int percent =
      static_cast<int>(std::min<std::uint64_t>(100, bytes_read * 100 / bytes_total));
  if (percent == percent_) return;
  percent_ = percent;
  if (options_.batch != nullptr) {
    options_.batch->Bytes(options_.batch_slot, bytes_read, bytes_total);
  } else {
    options_.progress->Show(BarText(bytes_read, bytes_total, options_.progress->Width()));
  }
}

void ConsoleHost::ShowRecord(const TPoiRecord& record) { shown_ = &record; }

void ConsoleHost::WaitForNext(TPassCounters& counters) {
  if (shown_ != nullptr) {
    // The blank line goes between records, so none stands before the first.
    if (listed_ > 0) std::fputc('\n', out_);
    ++listed_;
    std::fputs(ListRecord(*shown_, settings_.InputKind, counters.RecordCount + 1).c_str(), out_);
  }
  // Set whether or not a record was shown: nobody is asked here, and the pass can go on.
  counters.NextRequested = true;
}

void ConsoleHost::ShowMessage(const PassMessage& message) {
  const std::string line = options_.program + ": " + ConsoleMessageLine(message);
  if (options_.progress != nullptr) return options_.progress->Print(line);
  std::fprintf(err_, "%s\n", line.c_str());
}
