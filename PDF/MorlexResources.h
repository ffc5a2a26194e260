// The built-in resource document: a PDF carried in the program image whose
// trailer holds the predefined CMaps ("C"), the fourteen standard Type 1
// fonts ("F") and the compiled script ("JS"). It is opened on first use, read
// in place without a copy, and closed at library termination. Every use runs
// under the process-wide recursive mutex, which callers hold while they
// read objects of the document.
#pragma once

#include "Common/RefCountedObject.h"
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
// Closes the resource document; a later Open opens it again.
void CloseResourceDocument();
// The open resource document, or null. Call under the process-wide mutex.
SDF::SDFDoc* GetResourceDocument();
// The trailer dictionary `key` ("C", "F", "JS") of the resource document,
// opening it when needed; throws "Cannot find or load Morlex resources"
// when there is none. Call under the process-wide mutex.
SDF::Obj* GetResourceDictionary(const char* key);
// The decoded script stream "compiled.js" of the resource document; the
// reader is owned by the caller.
Filters::Filter::Ptr GetCompiledScript();

}  // namespace PDF
}  // namespace zel
