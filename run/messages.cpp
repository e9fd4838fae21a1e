/*
 * Builds the messages of a pass from a fixed text, the reason or source line, and the file's
 * position.
 */
#include "run/messages.h"

#include "record/windows1252.h"

std::string MessageText(const std::string& utf8) {
  std::string text;
  // Problems are not reported; the '?' put in place of each stays in the text.
  AppendUtf8AsWindows1252(text, utf8, [](const Utf8Problem&) {});
  return text;
}

PassMessage InputFailureMessage(const InputFailure& failure, const std::string& path) {
  switch (failure.kind) {
    case InputFailure::Kind::cannot_open:
      return {std::string(kInputOpenMessage) + " (" + failure.reason + ")", path, 0, true};
    case InputFailure::Kind::malformed:
      // The position stands beside the file's name, so the text need not name it.
      return {std::string(kInputFormatMessage) + " (" + MessageText(failure.reason) + ")", path,
              failure.line, false, failure.column};
    case InputFailure::Kind::wrong_kind:
      // Here the reason is the whole message, without a fixed text before it.
      return {failure.reason, path, 0, true};
    case InputFailure::Kind::cannot_read:
      // Leaves the switch for the return below, which also ends the function for a value no case
      // names.
      break;
  }
  return {std::string(kInputReadMessage) + " (" + failure.reason + ")", path, 0, true};
}

PassMessage CoordinateMessage(const std::string& source_line, const std::string& path,
                              std::int64_t line) {
  return {std::string(kCoordinateMessage) + "\r\n" + source_line, path, line, false};
}
