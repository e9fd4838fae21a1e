/*
 * Picks one KML entry out of a zip archive and streams its unzipped bytes, with libzip called
 * through function pointers looked up at run time. Open goes from the library check through the
 * limit, the archive and the choice of entry to the entry's handle; Source then hands out a
 * function that reads from that handle. Open must have returned true before that function is
 * called, since the handle, the limit and the name used in messages all come from it. The size is
 * checked twice against the same limit: as the archive states it, and as bytes really arrive.
 */
#include "formats/exchange/xml/kmz_archive.h"

#include <zip.h>

#include <charconv>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "io/shared_library.h"
#include "record/ascii_text.h"

namespace {

// The archive library's functions, found in it the first time a KMZ file is read.
struct LibZip {
  decltype(&zip_open) Open;
  decltype(&zip_discard) Discard;
  decltype(&zip_error_init_with_code) ErrorInitWithCode;
  decltype(&zip_error_strerror) ErrorStrerror;
  decltype(&zip_error_fini) ErrorFini;
  decltype(&zip_get_num_entries) GetNumEntries;
  decltype(&zip_get_name) GetName;
  decltype(&zip_stat_index) StatIndex;
  decltype(&zip_fopen_index) FopenIndex;
  decltype(&zip_strerror) Strerror;
  decltype(&zip_fread) Fread;
  decltype(&zip_file_strerror) FileStrerror;
  decltype(&zip_fclose) Fclose;
  std::string error;  // why the library cannot be used; empty when it can
};

const LibZip& Zip() {
  static const LibZip functions = [] {
    // Static like the table itself, because the pointers in the table lead into this library.
    static SharedLibrary library(POICONV_LIBZIP_SONAME);
    LibZip found;
    library.Find(found.Open, "zip_open");
    library.Find(found.Discard, "zip_discard");
    library.Find(found.ErrorInitWithCode, "zip_error_init_with_code");
    library.Find(found.ErrorStrerror, "zip_error_strerror");
    library.Find(found.ErrorFini, "zip_error_fini");
    library.Find(found.GetNumEntries, "zip_get_num_entries");
    library.Find(found.GetName, "zip_get_name");
    library.Find(found.StatIndex, "zip_stat_index");
    library.Find(found.FopenIndex, "zip_fopen_index");
    library.Find(found.Strerror, "zip_strerror");
    library.Find(found.Fread, "zip_fread");
    library.Find(found.FileStrerror, "zip_file_strerror");
    library.Find(found.Fclose, "zip_fclose");
    // Taken after the last lookup, so that callers have one string to test before they use any
    // pointer.
    found.error = library.Error();
    return found;
  }();
  return functions;
}

bool EndsWithKml(std::string_view name) {
  // A bare ".kml" is refused, while "a.KML" passes.
  return name.size() > 4 && EqualIgnoringAsciiCase(name.substr(name.size() - 4), ".kml");
}

// The limit POICONV_KMZ_LIMIT sets, or the default; false for a value that
// is no number of bytes.
bool KmzLimit(std::uint64_t& limit, std::string& error) {
  limit = kDefaultKmzLimit;
  const char* set = std::getenv(kKmzLimitVariable);
  // A variable that is set but empty counts as unset.
  if (set == nullptr || *set == '\0') return true;
  const std::string_view text(set);
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), limit);
  // The whole text must be the number: "512M" stops at the M and is refused, as are a minus sign
  // and a value beyond 64 bits.
  if (status == std::errc() && end == text.data() + text.size()) return true;
  error = std::string(kKmzLimitVariable) + " is no number of bytes: " + set;
  return false;
}

std::string TooLargeText(const std::string& name, std::uint64_t limit) {
  return "the KMZ archive's " + name + " unzips to more than " + std::to_string(limit) +
         " bytes; --kmz-limit or " + kKmzLimitVariable + " sets a larger limit";
}

}  // namespace

bool IsZipArchive(ByteReader& input) {
  const std::string_view start = input.Buffered();
  // The second signature is how a zip archive without entries starts.
  return start.starts_with("PK\x03\x04") || start.starts_with("PK\x05\x06");
}

// Discarding closes the archive without writing anything back. A unique_ptr skips its deleter when
// null, so this runs only after the library was found.
void KmzEntry::CloseArchive::operator()(zip* archive) const { Zip().Discard(archive); }

void KmzEntry::CloseEntry::operator()(zip_file* entry) const { Zip().Fclose(entry); }

bool KmzEntry::Open(const std::string& path, std::string& error) {
  if (!Zip().error.empty()) {
    error = "the KMZ archive cannot be read: " + Zip().error;
    return false;
  }
  if (!KmzLimit(limit_, error)) return false;
  int code = 0;
  archive_.reset(Zip().Open(path.c_str(), ZIP_RDONLY, &code));
  if (!archive_) {
    zip_error_t zip_error;
    // There is no archive to ask for its error, so the code is turned into text through a
    // temporary error object. The text may belong to that object, hence the copy into error before
    // ErrorFini.
    Zip().ErrorInitWithCode(&zip_error, code);
    error = std::string("the KMZ archive cannot be read: ") + Zip().ErrorStrerror(&zip_error);
    Zip().ErrorFini(&zip_error);
    return false;
  }
  std::optional<zip_uint64_t> chosen;
  const zip_int64_t entries = Zip().GetNumEntries(archive_.get(), 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* name = Zip().GetName(archive_.get(), static_cast<zip_uint64_t>(i), 0);
    if (name == nullptr || !EndsWithKml(name)) continue;
    // Only this exact name ends the search early: with "a.kml" before "doc.kml" the latter wins,
    // but "files/doc.kml" ranks like any other .kml name.
    if (std::string_view(name) == "doc.kml") {
      chosen = static_cast<zip_uint64_t>(i);
      break;
    }
    if (!chosen) chosen = static_cast<zip_uint64_t>(i);
  }
  if (!chosen) {
    error = "the KMZ archive holds no .kml file";
    return false;
  }
  name_ = Zip().GetName(archive_.get(), *chosen, 0);
  // Told before any work when the archive says so; a read past the limit fails anyway.
  zip_stat_t stat;
  // A size that is absent or cannot be had is no failure here; the count kept while reading still
  // applies.
  if (Zip().StatIndex(archive_.get(), *chosen, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
      stat.size > limit_) {
    error = TooLargeText(name_, limit_);
    return false;
  }
  entry_.reset(Zip().FopenIndex(archive_.get(), *chosen, 0));
  if (!entry_) {
    error = std::string("the KMZ archive cannot be read: ") + Zip().Strerror(archive_.get());
    return false;
  }
  return true;
}

ByteReader::Source KmzEntry::Source() {
  // The function holds this object's address, so the KmzEntry must stay in place and outlive it.
  return [this](char* out, std::size_t size, std::string& error) -> std::ptrdiff_t {
    const zip_int64_t count = Zip().Fread(entry_.get(), out, size);
    if (count < 0) {
      error = std::string("the KMZ archive is damaged: ") + Zip().FileStrerror(entry_.get());
      return -1;
    }
    unzipped_ += static_cast<std::uint64_t>(count);
    // Exactly the limit is allowed. With a limit of 100 and reads of 64 bytes, the second read
    // brings the count to 128 and fails, and its bytes are not reported as read.
    if (unzipped_ > limit_) {
      error = TooLargeText(name_, limit_);
      return -1;
    }
    return static_cast<std::ptrdiff_t>(count);
  };
}
