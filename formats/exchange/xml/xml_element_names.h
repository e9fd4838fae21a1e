// The table through which the GPX and KML readers match element names: a
// name's namespace, its local name and its parent give what it means, and a
// name met again is remembered rather than compared once more.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "formats/exchange/xml/xml_stream.h"

// Where an element's name belongs: the namespace of the document's root
// element, one of the extensions the readers know, or another.
enum class XmlSpace : unsigned char { kMain, kGarmin, kGoogle, kPoiconv, kOther };
XmlSpace SpaceOf(std::string_view uri, std::string_view main_uri);

// One row of a reader's table of the elements it knows: what a name means
// where the enclosing element is one of parents (a set of bits of Element).
template <typename Element>
struct XmlElementRow {
  XmlSpace space;
  std::string_view local;
  unsigned parents;
  Element element;
};

template <typename Element>
Element LookUpElement(std::span<const XmlElementRow<Element>> table, XmlSpace space,
                      std::string_view local, Element parent, Element unknown) {
  for (const XmlElementRow<Element>& row : table) {
    if (((row.parents >> parent) & 1u) && row.space == space && row.local == local) {
      return row.element;
    }
  }
  return unknown;
}

// What a reader found element names to mean inside a parent, remembered by
// where the names' characters are (see XmlName): a name met again costs no
// comparison of text. A document uses few names; should it use many, the
// oldest meanings give way.
template <typename Element>
class XmlNameMemory {
 public:
  // What name means inside parent: remembered, or found by look_up() and remembered.
  template <typename LookUp>
  Element Recall(const XmlName& name, Element parent, LookUp look_up) {
    // The names lie close together, a few bytes apart: a multiplicative hash
    // spreads them over the slots.
    const std::uint64_t key = reinterpret_cast<std::uintptr_t>(name.local.data()) ^
                              (reinterpret_cast<std::uintptr_t>(name.space.data()) << 1) ^
                              (std::uint64_t{parent} << 48);
    const std::size_t home = (key * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits);
    for (std::size_t probe = 0; probe < kProbes; ++probe) {
      Slot& slot = slots_[(home + probe) % slots_.size()];
      if (slot.local == name.local.data() && slot.space == name.space.data() &&
          slot.parent == parent) {
        return slot.element;
      }
      if (slot.local == nullptr)
        return (slot = {name.local.data(), name.space.data(), parent, look_up()}).element;
    }
    return (slots_[home] = {name.local.data(), name.space.data(), parent, look_up()}).element;
  }

 private:
  static constexpr int kSlotBits = 8;
  static constexpr std::size_t kProbes = 8;
  struct Slot {
    const char* local = nullptr;  // none: the slot is free
    const char* space = nullptr;
    Element parent{};
    Element element{};
  };
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};
