// Placeholder bodies of the parsing side (object loading, stream lengths,
// decoder chains, the temporary file). They refuse with a clear message
// until the parser's own definitions replace this file.
#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/ParseHooks.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

void SDFDocImpl::LoadObj(Indirect& entry) {
  ZEL_THROW("Object %u cannot be loaded: this document has no parser", entry.GetObjNum());
}

Filters::Filter::Ptr SDFDocImpl::OpenTempFileReader() {
  ZEL_THROW("This document has no temporary file");
}

UInt64 CalcStmLength(Filters::FilterReader& reader, bool allow_empty) {
  ZEL_THROW("The stream length cannot be found without the parser");
}

Filters::Filter::Ptr StreamCreateDecodeFilter(const char* filter_name, Obj* params, Obj* stream,
                                              Filters::Filter::Ptr input) {
  ZEL_THROW("Unsupported stream filter: %s", filter_name);
}

ObjPtr ReparseRawObject(const Indirect& entry) {
  ZEL_THROW("Object %u cannot be read again: this document has no parser", entry.GetObjNum());
}

}  // namespace SDF
}  // namespace zel
