// What the layers of a map share: colours, the lettering and boxes in pixels.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

struct Colour {
  double red, green, blue;
};

constexpr Colour Rgb(std::uint32_t rgb) {
  return {((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

void SetColour(cairo_t* cairo, std::uint32_t rgb, double alpha = 1);

inline constexpr std::uint32_t kTextColour = 0x202020;
inline constexpr double kFontSize = 12;

// A box in pixels, y running down.
struct PixelRect {
  double left, top, right, bottom;
  bool Overlaps(const PixelRect& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

void UseFont(cairo_t* cairo, double size, bool bold);
double TextWidth(cairo_t* cairo, const std::string& text);
