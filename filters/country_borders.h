// The countries' borders compiled into the program: Natural Earth's 1:10m
// admin-0 countries (public domain), as scripts/make-country-borders.py
// writes them into assets/countries-10m.bin.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/area_set.h"

struct Country {
  std::string alpha2;     // ISO 3166-1; empty for a territory without one
  std::string alpha3;     // ISO 3166-1, or Natural Earth's own code where ISO has none
  std::string name;       // UTF-8: "Germany"
  std::string long_name;  // "Bosnia and Herzegovina" where name is "Bosnia and Herz."
};

class CountryBorders {
 public:
  const std::vector<Country>& Countries() const { return countries_; }
  // The countries a code or name stands for, in any letter case: the ISO
  // alpha-2 or alpha-3 code, the name or the long name. Empty for none.
  std::vector<std::size_t> Find(std::string_view code) const;
  // Up to three codes and names near an unknown one, as "Germany (DE)".
  std::vector<std::string> Suggestions(std::string_view code) const;
  // The country's polygons, each its outline then its holes, in degrees.
  void AddTo(std::size_t country, AreaSet& areas) const;
  // Every polygon of the other countries that reaches into bounds.
  void AddOthersTo(const std::vector<std::size_t>& countries, const DegreeBounds& bounds,
                   AreaSet& areas) const;

 private:
  friend std::optional<CountryBorders> ReadCountryBorders(std::string_view bytes,
                                                          std::string& error);
  using Polygon = std::vector<std::vector<std::int64_t>>;  // rings of arc references

  GeoRing Ring(const std::vector<std::int64_t>& references) const;
  void AddPolygon(const Polygon& polygon, AreaSet& areas) const;

  std::vector<Country> countries_;
  std::vector<std::vector<Polygon>> polygons_;  // by country
  std::vector<GeoRing> arcs_;                   // in degrees
};

// Reads the layout described in country_borders.cpp; nullopt, with error
// set, for bytes that do not hold it whole.
std::optional<CountryBorders> ReadCountryBorders(std::string_view bytes, std::string& error);

// The borders built into the program, read once on first use.
const CountryBorders& BuiltInCountryBorders();
