// Shared libraries opened while the program runs, so that a large library
// and the libraries it pulls in are mapped only once a feature needs them.
// A library is opened with every symbol bound at once and its symbols kept
// to itself; an open library stays open until dyn_close.
#pragma once

#include <string>

struct DynLib;

// Opens the shared library called name (a file name looked up the system's
// usual way, or a path): the library, or nullptr with *error saying why.
DynLib* dyn_open(const char* name, std::string* error);

// The address of the symbol called name in lib, or nullptr with *error
// saying why.
void* dyn_symbol(DynLib* lib, const char* name, std::string* error);

void dyn_close(DynLib* lib);

// Looks up the symbol called name into *fn, typed as the function pointer
// it fills: false, with *error saying why, when lib lacks it.
template <typename Fn>
bool dyn_bind(DynLib* lib, const char* name, Fn* fn, std::string* error) {
  void* sym = dyn_symbol(lib, name, error);
  if (!sym) return false;
  *fn = reinterpret_cast<Fn>(sym);
  return true;
}
