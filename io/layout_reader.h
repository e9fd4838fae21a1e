// The compact layouts of the compiled-in data (the basemap, the country
// borders): LEB128 varints (7 bits a byte, low bits first, the top bit set on
// every byte but the last; a signed one zigzag-coded: 0, -1, 1, -2 ... as
// 0, 1, 2, 3 ...), little-endian doubles and texts of a varint length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// Reads the layout's pieces in order; the first thing that does not fit
// stops it and is kept as the error.
class LayoutReader {
 public:
  explicit LayoutReader(std::string_view bytes) : bytes_(bytes) {}

  bool Failed() const { return !error_.empty(); }
  const std::string& Error() const { return error_; }
  bool AtEnd() const { return at_ == bytes_.size(); }

  // what: "a basemap", for the error.
  bool Magic(std::string_view magic, std::string_view what) {
    if (bytes_.substr(0, magic.size()) == magic) {
      at_ = magic.size();
      return true;
    }
    return Fail("not " + std::string(what) + ": it does not start with " + std::string(magic));
  }

  double Double() {
    std::uint64_t bits = 0;
    if (bytes_.size() - at_ < 8) return Fail("cut short in its header"), 0.0;
    for (int i = 0; i < 8; ++i) {
      bits |= std::uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += 8;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  std::uint64_t Unsigned() {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (at_ == bytes_.size()) return Fail("cut short at byte " + std::to_string(at_)), 0;
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      value |= std::uint64_t{byte & 0x7Fu} << shift;
      if ((byte & 0x80) == 0) return value;
    }
    return Fail("a number runs past 64 bits at byte " + std::to_string(at_)), 0;
  }

  std::int64_t Signed() {
    const std::uint64_t coded = Unsigned();
    return (coded & 1) ? -static_cast<std::int64_t>(coded >> 1) - 1
                       : static_cast<std::int64_t>(coded >> 1);
  }

  // A count of things each at least one byte long: never more than the bytes left.
  std::size_t Count() {
    const std::uint64_t count = Unsigned();
    if (count > bytes_.size() - at_) return Fail("a count larger than the file"), 0;
    return static_cast<std::size_t>(count);
  }

  std::string Text() {
    const std::size_t length = Count();
    std::string text(bytes_.substr(at_, length));
    at_ += length;
    return text;
  }

  bool Fail(std::string text) {
    if (error_.empty()) error_ = std::move(text);
    at_ = bytes_.size();
    return false;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  std::string error_;
};

// A ring of a TopoJSON-like layout: its arcs end to end, each reference i
// arc i forwards and ~i (= -i - 1) arc i backwards. Each arc starts where the
// last one ended, so that shared point is taken once.
template <typename Line>
Line JoinedArcs(const std::vector<Line>& arcs, const std::vector<std::int64_t>& references) {
  Line ring;
  for (const std::int64_t reference : references) {
    const bool backwards = reference < 0;
    const Line& points = arcs[static_cast<std::size_t>(backwards ? ~reference : reference)];
    const std::size_t skip = ring.empty() ? 0 : 1;
    if (backwards) {
      ring.insert(ring.end(), points.rbegin() + skip, points.rend());
    } else {
      ring.insert(ring.end(), points.begin() + skip, points.end());
    }
  }
  return ring;
}
