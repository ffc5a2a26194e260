// Process-wide start-up and shutdown of the library: the C locale, the
// OpenSSL providers, the environment with its folders, the platform
// information, the subsystems' global state (through LibraryHooks) and a
// private folder for temporary files. A second Initialize does nothing;
// Terminate of an uninitialised library does nothing.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/UString.h"

namespace zel {
namespace PDF {

class Morlex {
 public:
  static void Initialize();
  // Mode 0 (any value below 1) shuts everything down; 1 or more leaves the
  // library initialised.
  static void Terminate(Int32 mode);
};

// True when the library is initialised and not inside Initialize.
bool IsLibraryReady();
// Whether the built-in standard fonts may be loaded now: the library is
// ready, or it was never started (a program that does not start the library
// loads them on demand). False while a start-up runs and after termination,
// which deletes them. Needs no lock, so callers may hold the global lock.
bool StandardFontsUsable();

// Loads the OpenSSL "legacy" and "default" providers unless they are
// loaded; throws "Failed to load providers". The library runs it when it
// first draws random bytes, not at start-up. Thread-safe.
void InitOpenSSL();
void UnloadOpenSSLProviders() noexcept;

// Replaces the resource path and moves its search-folder registration.
void SetResourcesPath(const UString& path);
// Adds (removes) a resource path: a path with a file extension registers
// itself and its folder, any other path only itself.
void AddResourcePath(const UString& path);
void RemoveResourcePath(const UString& path);
// Fills the environment's empty folders from the platform information;
// true only for the call that did it.
bool FillEnvironmentOnce();
// Copies of the environment's folders, or "" without an environment.
UString GetEnvironmentCacheFolder();
UString GetEnvironmentConfigFolder();
UString GetEnvironmentTempFolder();
UString GetEnvironmentResourcePath();

// The folder of the library's own shared-library file, from the process
// map; "" when the library is linked into the program.
std::string GetLibraryFolder();
// The folder of the library file named in a process map text.
std::string LibraryFolderFromMaps(const std::string& maps);
// Adds "./" and the add-on module folders beside `library_folder` to the
// environment's search folders.
void AddDefaultSearchFolders(const std::string& library_folder);

// Finds a private, writable sub-folder of the temporary folder (trying the
// sub-folder name and then the name followed by 2 ... 19) and makes it the
// process-wide sub-folder name; leaves the name alone when none works.
// True when a folder was found.
bool ProbeTempFolder();

}  // namespace PDF
}  // namespace zel
