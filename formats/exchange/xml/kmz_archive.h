// A KMZ file: a zip archive that holds a KML document, read through libzip,
// which is opened the first time a KMZ file is read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "io/byte_stream.h"

struct zip;
struct zip_file;

// Whether the input starts as a zip archive does, whatever its name says.
bool IsZipArchive(ByteReader& input);

// The most bytes the KML document of a KMZ archive may unzip to: a few
// kilobytes of archive can unzip to gigabytes. The environment variable
// POICONV_KMZ_LIMIT, a number of bytes, sets another.
inline constexpr std::uint64_t kDefaultKmzLimit = std::uint64_t{1} << 30;
inline constexpr const char* kKmzLimitVariable = "POICONV_KMZ_LIMIT";

// The KML entry of a KMZ archive, opened for reading: doc.kml, or else the
// first entry whose name ends in .kml.
class KmzEntry {
 public:
  // On failure, error says why: an entry that says it unzips past the limit
  // among the reasons.
  bool Open(const std::string& path, std::string& error);
  // Its bytes, decompressed as they are read; a read past the limit fails.
  ByteReader::Source Source();

 private:
  struct CloseArchive {
    void operator()(zip* archive) const;
  };
  struct CloseEntry {
    void operator()(zip_file* entry) const;
  };

  std::unique_ptr<zip, CloseArchive> archive_;
  std::unique_ptr<zip_file, CloseEntry> entry_;  // closed before the archive
  std::string name_;                             // of the entry
  std::uint64_t limit_ = kDefaultKmzLimit;
  std::uint64_t unzipped_ = 0;  // bytes read so far
};
