// Maps PDF filter names and their decode parameters to decoder chains: the
// one place where the library turns /Filter entries (full names and the
// abbreviations of inline images) into decoders.
#pragma once

#include "Filters/Filter.h"

namespace zel {
namespace SDF {

class Obj;

// Wraps `chain` (owned, read from) in the decoder named by `filter_name`,
// reading its parameters from `decode_parms` (a dictionary, or anything
// else for none). `stream` gives the stream dictionary and the document;
// it is null for inline images. Throws "Unknown filter" for other names.
Filters::Filter::Ptr StreamCreateDecodeFilter(Obj* filter_name, Obj* decode_parms,
                                              Filters::Filter::Ptr chain, Obj* stream);
// The same with the filter name as text (the form stream decoding calls).
Filters::Filter::Ptr StreamCreateDecodeFilter(const char* filter_name, Obj* decode_parms, Obj* stream,
                                              Filters::Filter::Ptr chain);

}  // namespace SDF
}  // namespace zel
