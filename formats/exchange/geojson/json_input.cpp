#include "formats/exchange/geojson/json_input.h"

bool JsonInput::Slide() {
  const std::string_view piece = utf8_.Next();
  if (piece.empty()) return false;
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
  return true;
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
