/*
 * Serves one process-wide document parsed from bytes linked into the program. One static
 * registration files the bytes under a name, by which the lazy open finds them, and another hands
 * the close call to library termination. The dictionary and script lookups go through that lazy
 * open, so they need no earlier call. Opening, closing and lookups take the global lock and call
 * one another while holding it, which works because the mutex is recursive.
 */
#include "PDF/MorlexResources.h"

#include "Common/BuiltinData.h"
#include "Common/Exception.h"
#include "Common/GlobalMutex.h"
#include "Filters/ExtBufInputFilter.h"
#include "PDF/LibraryHooks.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Indirect.h"
#include "SDF/SDFDoc.h"

// The document's bytes, placed in the program image by the build.
extern "C" const unsigned char zel_resource_document_data[];
extern "C" const zel::UInt32 zel_resource_document_size;

ZEL_REGISTER_BUILTIN_DATA(zel::Common::kBuiltinResourceDocument, zel_resource_document_data,
                          zel_resource_document_size);

namespace zel {
namespace PDF {

namespace {

constexpr const char* kSource = "PDF/MorlexResources";

// A function-local static, so the pointer exists by its first use whatever the order of static
// initialisation.
RefCountedPtr<SDF::SDFDoc>& ResourceDocument() {
  static RefCountedPtr<SDF::SDFDoc> doc;
  return doc;
}

// The document opens when it is first read; library termination closes it.
struct RegisterResourceHooks {
  RegisterResourceHooks() {
    SetLibraryHook(LibraryHook::kResourceDocument, nullptr, [] { CloseResourceDocument(); });
  }
};
const RegisterResourceHooks g_register_hooks;

}  // namespace

bool OpenResourceDocument() {
  Common::GlobalLock lock;
  RefCountedPtr<SDF::SDFDoc>& doc = ResourceDocument();
  if (doc) return true;
  const StringRef bytes = Common::BuiltinData::Find(StringRef(Common::kBuiltinResourceDocument));
  if (bytes.empty()) return false;
  OpenResourceDocumentFrom(bytes);
  return true;
}

void OpenResourceDocumentFrom(StringRef bytes) {
  Common::GlobalLock lock;
  // Read in place, without a copy.
  Filters::Filter::Ptr input(new Filters::ExtBufInputFilter(bytes.Data(), bytes.size()));
  // The new document is built before the assignment, so if its constructor throws, the document
  // that was open stays in place.
  ResourceDocument() = RefCountedPtr<SDF::SDFDoc>(new SDF::SDFDoc(input, false));
}

void CloseResourceDocument() {
  Common::GlobalLock lock;
  ResourceDocument() = RefCountedPtr<SDF::SDFDoc>();
}

SDF::SDFDoc* GetResourceDocument() { return ResourceDocument().Get(); }

SDF::Obj* GetResourceDictionary(const char* key) {
  Common::GlobalLock lock;
  SDF::SDFDoc* doc = OpenResourceDocument() ? GetResourceDocument() : nullptr;
  SDF::Obj* trailer = doc ? static_cast<SDF::Obj*>(doc->GetTrailer()) : nullptr;
  if (!doc || !trailer)
    throw Common::Exception("doc", __LINE__, kSource, "GetResourceDictionary",
                            "Cannot find or load Morlex resources", Common::Exception::Code(0));
  return key ? trailer->Get(key)->second : trailer;
}

// Gives null when "JS" or "compiled.js" is absent or of the wrong type, but a missing resource
// document still throws, from GetResourceDictionary.
Filters::Filter::Ptr GetCompiledScript() {
  Common::GlobalLock lock;
  SDF::Obj* trailer = GetResourceDictionary(nullptr);
  SDF::Obj* js = trailer->FindObj("JS");
  SDF::Obj* script = js && js->IsDict() ? js->FindObj("compiled.js") : nullptr;
  if (!script || !script->IsStream()) return Filters::Filter::Ptr();
  return script->GetDecodedStream();
}

}  // namespace PDF
}  // namespace zel
