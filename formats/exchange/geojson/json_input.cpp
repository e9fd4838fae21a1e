/*
 * Moves a window over the checked UTF-8, keeping two copies in step: one that a parse may write
 * into, and one as read, from which lines are counted. Window offsets shift with each slide, while
 * mended numbers are keyed by their place in the whole input and so stay valid.
 */
#include "formats/exchange/geojson/json_input.h"

#include <algorithm>
#include <charconv>

bool JsonInput::Slide() {
  const std::string_view piece = utf8_.Next();
  if (piece.empty()) return false;
  // Must come before the erase, which takes the newlines away; it also brings counted_ up to
  // next_, so the subtraction below cannot wrap.
  CountLinesUpTo(next_);
  window_.erase(0, next_);
  pristine_.erase(0, next_);
  before_window_ += next_;
  counted_ -= next_;
  size_ -= next_;
  next_ = 0;
  window_.resize(size_);
  window_.append(piece);
  window_.append(kPadding, '\0');
  pristine_.append(piece);
  size_ += piece.size();
  mended_numbers_.erase(mended_numbers_.begin(), mended_numbers_.lower_bound(before_window_));
  return true;
}

const std::string* JsonInput::FindMendedNumber(const char* in_window) const {
  const auto found =
      mended_numbers_.find(before_window_ + static_cast<std::size_t>(in_window - window_.data()));
  return found != mended_numbers_.end() ? &found->second : nullptr;
}

JsonInput::Mend JsonInput::MendAt(std::size_t offset, rapidjson::ParseErrorCode code) {
  const std::size_t at = next_ + offset;
  const std::string_view rest(pristine_.data() + at, size_ - at);
  if (code == rapidjson::kParseErrorStringUnicodeSurrogateInvalid && rest.starts_with("\\u") &&
      rest.size() >= 6) {
    unsigned code_point = 0;
    std::from_chars(rest.data() + 2, rest.data() + 6, code_point, 16);
    CountLinesUpTo(at);
    notes_.Replaced(line_, LoneSurrogateText(code_point));
    // Six bytes replace six, so no offset moves, and both copies change, so UndoInMemory does not
    // bring the bad escape back.
    for (std::string* text : {&window_, &pristine_}) text->replace(at, 6, "\\u003f");
    return Mend::kMended;
  }
  if (code != rapidjson::kParseErrorNumberTooBig) return Mend::kNone;
  const std::size_t length = std::min(rest.find_first_not_of("+-.0123456789eE"), rest.size());
  // With "1e99" at the window's end, the next piece may bring more digits.
  if (length == rest.size()) return Mend::kCut;
  mended_numbers_.emplace(before_window_ + at, std::string(rest.substr(0, length)));
  for (std::string* text : {&window_, &pristine_}) {
    // "1e999" becomes "0" and four blanks, which JSON skips.
    text->replace(at, length, std::string(length, ' ')).at(at) = '0';
  }
  return Mend::kMended;
}

void JsonInput::CountLinesUpTo(std::size_t at) {
  while (counted_ < at) {
    const void* found = std::memchr(pristine_.data() + counted_, '\n', at - counted_);
    if (found == nullptr) {
      counted_ = at;
      break;
    }
    counted_ = static_cast<const char*>(found) - pristine_.data() + 1;
    ++line_;
    line_start_ = before_window_ + counted_;
  }
}
