/*
 * Turns points as read into a record's coordinates, and a record's coordinates into the numbers to
 * write. On the writing side, Take gives those numbers with flags for what was unusual, and
 * TellWrittenCoordinates makes notes of the flags. It needs the same record again, since a flag
 * does not say whether the value was NaN or infinite. The check remembers between records that one
 * outside the degrees was found, so one CoordinateCheck has to last for a whole output.
 */
#include "formats/exchange/exchange_coordinates.h"

#include <bit>
#include <cmath>

#include "formats/exchange/exchange_text.h"
#include "record/windows1252.h"

void PlacePoint(TPoiRecord& record, double x, double y, std::optional<double> x2,
                std::optional<double> y2) {
  record.X = x;
  record.Y = y;
  // X2 and Y2 fall back separately: a point with x2 alone keeps it and takes Y2 from y. The copy
  // has the same bits as Y, by which Take later sees that there is nothing more to write.
  record.X2 = x2.value_or(x);
  record.Y2 = y2.value_or(y);
  record.ShownX = {true, record.X};
  record.ShownY = {true, record.Y};
  record.ShownX2 = {true, record.X2};
  record.ShownY2 = {true, record.Y2};
}

void SkipPointWithoutCoordinates(FormatNotes& notes, std::int64_t line, std::string_view why) {
  std::string told = "a point without valid coordinates is skipped";
  if (!why.empty()) told.append(": ").append(why);
  notes.BadPoint(line, told);
}

void SkipPointWithBadNumber(FormatNotes& notes, std::int64_t line, std::string_view number) {
  SkipPointWithoutCoordinates(notes, line, DescribeBadNumber(number));
}

std::string BadSecondCoordinateText(std::string_view name, std::string_view text, bool x) {
  return std::string(name) + " " + DescribeBadNumber(text) + "; " + (x ? "X" : "Y") +
         " stands in for it";
}

void TellWrittenCoordinates(FormatNotes& notes, std::int64_t record_number,
                            const TPoiRecord& record, const WrittenCoordinates& coordinates,
                            const RecordChoices& choices) {
  // Nearly every record has nothing to tell: its text is made only when it has.
  if (coordinates.not_finite == 0 && !coordinates.first_outside_degrees) return;
  const std::string which = "record " + std::to_string(record_number) + ": ";
  const double values[] = {record.X, record.Y, record.X2, record.Y2};
  for (const CoordinateIndex index : {kCoordinateX, kCoordinateY, kCoordinateX2, kCoordinateY2}) {
    // The flags are a set of bits: with X and Y2 not finite, not_finite is 1 + 8 = 9, and notes
    // for these two follow.
    if (((coordinates.not_finite >> index) & 1u) == 0) continue;
    notes.Tell(0, which + std::string(kCoordinateNames[index]) + " is " +
                      (std::isnan(values[index]) ? "not a number" : "infinite") + ", written as 0");
  }
  if (coordinates.first_outside_degrees) {
    std::string text = which + "the coordinates ";
    AppendShortestNumber(text, coordinates.x);
    text += ", ";
    AppendShortestNumber(text, coordinates.y);
    text += " lie outside -180..180, -90..90 degrees; written as they are";
    // Metres read as degrees are the likely cause, unless they were read as metres.
    if (choices.input_numbers != TNumberForm::nfMercator) {
      text += " (--in-numbers mercator may be meant)";
    }
    notes.Tell(0, text);
  }
}

WrittenCoordinates CoordinateCheck::Take(const TPoiRecord& record) {
  WrittenCoordinates written;
  const auto finite = [&written](double value, CoordinateIndex index) {
    if (std::isfinite(value)) return value;
    written.not_finite |= 1u << index;
    return 0.0;
  };
  written.x = finite(record.X, kCoordinateX);
  written.y = finite(record.Y, kCoordinateY);
  // Compared by bits, because a NaN differs from itself by value: an X2 copied from a NaN X would
  // count as a second coordinate and be told twice.
  written.with_x2 =
      std::bit_cast<std::uint64_t>(record.X2) != std::bit_cast<std::uint64_t>(record.X);
  written.with_y2 =
      std::bit_cast<std::uint64_t>(record.Y2) != std::bit_cast<std::uint64_t>(record.Y);
  if (written.with_x2) written.x2 = finite(record.X2, kCoordinateX2);
  if (written.with_y2) written.y2 = finite(record.Y2, kCoordinateY2);
  // Tested after values that are not finite became 0, so an infinite X does not use up the one
  // mark. Exactly 180 and 90 still pass.
  if (!found_outside_ && (std::fabs(written.x) > 180 || std::fabs(written.y) > 90)) {
    found_outside_ = written.first_outside_degrees = true;
  }
  return written;
}
