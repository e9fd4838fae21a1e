/*
 * Loads a library on construction and looks up its functions by name, keeping the text of the
 * first failure in error_.
 */
#include "io/shared_library.h"

#include <dlfcn.h>

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
  // RTLD_NOW resolves the library's undefined functions here, so that a broken installation fails
  // now and not at some later call.
  handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error_ = std::string(soname) + " cannot be loaded" + (reason ? std::string(": ") + reason : "");
  }
}

void* SharedLibrary::Address(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* address = dlsym(handle_, name);
  if (address == nullptr && error_.empty()) {
    error_ = std::string(soname_) + " has no function " + name;
  }
  return address;
}
