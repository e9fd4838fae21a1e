// A shared library opened when first needed, so that a run that never reads
// GPX, KML or KMZ does not pay at its start for loading the library and all
// that it loads in turn (libxml2 brings ICU, libzip a crypto library).
#pragma once

#include <string>

class SharedLibrary {
 public:
  // soname as the package installs it, e.g. "libxml2.so.2".
  explicit SharedLibrary(const char* soname);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  // Never closed: the functions found in it are used until the process ends.
  ~SharedLibrary() = default;

  // Points function at the library's function of that name; when the library
  // or the name is missing, function is null and Error() says why.
  template <typename Function>
  void Find(Function*& function, const char* name) {
    function = reinterpret_cast<Function*>(Address(name));
  }

  // Empty while the library and every function asked for were found.
  const std::string& Error() const { return error_; }

 private:
  void* Address(const char* name);

  const char* soname_;
  void* handle_ = nullptr;
  std::string error_;
};
