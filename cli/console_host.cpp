#include "cli/console_host.h"

#include <string_view>

#include "record/windows1252.h"
#include "run/record_panel.h"

namespace {

constexpr int kBarWidth = 40;

}  // namespace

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
  if (!running) ClearProgressBar();
}

void ConsoleHost::SetProgress(int, std::uint64_t bytes_read, std::uint64_t bytes_total) {
  if (options_.quiet || !options_.progress_bar || bytes_total == 0) return;
  const int percent =
      static_cast<int>(std::min<std::uint64_t>(100, bytes_read * 100 / bytes_total));
  if (percent == bar_percent_) return;
  bar_percent_ = percent;
  const int filled = percent * kBarWidth / 100;
  std::string bar = "\r[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  bar += "] " + std::to_string(percent) + "%";
  std::fputs(bar.c_str(), err_);
  std::fflush(err_);
}

void ConsoleHost::ClearProgressBar() {
  if (bar_percent_ < 0) return;
  std::fprintf(err_, "\r%*s\r", kBarWidth + 8, "");
  bar_percent_ = -1;
}

void ConsoleHost::ShowRecord(const TPoiRecord& record) { shown_ = &record; }

void ConsoleHost::WaitForNext(TPassCounters& counters) {
  if (shown_ != nullptr) {
    if (listed_ > 0) std::fputc('\n', out_);
    ++listed_;
    std::fputs(ListRecord(*shown_, settings_.InputKind, counters.RecordCount + 1).c_str(), out_);
  }
  counters.NextRequested = true;
}

void ConsoleHost::ShowMessage(const PassMessage& message) {
  ClearProgressBar();
  std::fprintf(err_, "%s: %s\n", options_.program.c_str(), ConsoleMessageLine(message).c_str());
}
