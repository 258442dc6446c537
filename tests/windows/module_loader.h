// Loading pottsAnneal's module the way MATLAB does: by its file name, then
// its exported mexFunction. On Linux the drivers link the gateway in, and
// the path is ignored.
#pragma once

#include <cstdio>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "tests/testhost/testhost.h"

namespace testhost {

#if defined(_WIN32)
struct Module {
  HMODULE handle = nullptr;
  MexFunction entry = nullptr;
};

// Says on stderr why, when it fails.
inline bool loadModule(const char* path, Module& module) {
  module.handle = LoadLibraryA(path);
  if (module.handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: error %lu\n", path, GetLastError());
    return false;
  }
  FARPROC found = GetProcAddress(module.handle, "mexFunction");
  if (found == nullptr) {
    std::fprintf(stderr, "%s exports no mexFunction\n", path);
    return false;
  }
  module.entry = reinterpret_cast<MexFunction>(reinterpret_cast<void (*)()>(found));
  return true;
}

inline bool unloadModule(Module& module) { return FreeLibrary(module.handle) != 0; }
#else
struct Module {
  MexFunction entry = nullptr;
};

inline bool loadModule(const char*, Module& module) {
  module.entry = mexFunction;
  return true;
}

inline bool unloadModule(Module&) { return true; }
#endif

}  // namespace testhost
