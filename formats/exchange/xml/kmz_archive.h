// A KMZ file: a zip archive that holds a KML document, read through libzip,
// which is opened the first time a KMZ file is read.
#pragma once

#include <memory>
#include <string>

#include "io/byte_stream.h"

struct zip;
struct zip_file;

// Whether the input starts as a zip archive does, whatever its name says.
bool IsZipArchive(ByteReader& input);

// The KML entry of a KMZ archive, opened for reading: doc.kml, or else the
// first entry whose name ends in .kml.
class KmzEntry {
 public:
  // On failure, error says why.
  bool Open(const std::string& path, std::string& error);
  // Its bytes, decompressed as they are read.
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
};
