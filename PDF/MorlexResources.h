// The built-in resource document: a PDF carried in the program image whose
// trailer holds the predefined CMaps ("C"), the fourteen standard Type 1
// fonts ("F") and the compiled script ("JS"). It is opened on first use, read
// in place without a copy, and closed at library termination. Every use runs
// under the process-wide recursive mutex, which callers hold while they
// read objects of the document.
#pragma once

#include "Common/RefCountedObject.h"
#include "Common/StringRef.h"
#include "Filters/Filter.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF

namespace PDF {

// Opens the resource document when it is not open; false when the program
// carries no resource document. Takes the process-wide mutex.
bool OpenResourceDocument();
// Opens `bytes` as the resource document in place of the open one (a test
// reads another bundle); the bytes must live while it is open. Closing it
// brings the built-in document back on the next use.
void OpenResourceDocumentFrom(StringRef bytes);
// Closes the resource document; a later Open opens it again.
void CloseResourceDocument();
// The open resource document, or null. Call under the process-wide mutex.
SDF::SDFDoc* GetResourceDocument();
// The trailer dictionary `key` ("C", "F", "JS") of the resource document
// (the trailer itself for a null key),
// opening it when needed; throws "Cannot find or load Morlex resources"
// when there is none. Call under the process-wide mutex.
SDF::Obj* GetResourceDictionary(const char* key);
// The decoded script stream "compiled.js" of the resource document's "JS"
// dictionary, owned by the caller; null when the bundle has none.
Filters::Filter::Ptr GetCompiledScript();

}  // namespace PDF
}  // namespace zel
