/*
 * Wraps the dlopen family so that a null result comes with an error text; a DynLib pointer is the
 * raw dlopen handle.
 */
#include "platform/dyn_lib.h"

#include <dlfcn.h>

namespace {

std::string last_error(const char* fallback) {
  const char* text = dlerror();
  return text ? text : fallback;
}

}  // namespace

DynLib* dyn_open(const char* name, std::string* error) {
  // Drops any older pending error, so last_error reports this call's.
  dlerror();
  void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (!handle) *error = last_error("cannot be opened");
  return static_cast<DynLib*>(handle);
}

void* dyn_symbol(DynLib* lib, const char* name, std::string* error) {
  if (!lib) {
    *error = "no library";
    return nullptr;
  }
  dlerror();
  void* sym = dlsym(lib, name);
  // A symbol whose address is null also fails here, with the fallback text.
  if (!sym) *error = last_error("symbol not found");
  return sym;
}

void dyn_close(DynLib* lib) {
  if (lib) dlclose(lib);
}
