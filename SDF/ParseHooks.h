// Operations of the parsing side that the object model calls: finding the
// length of stream data, building decoder chains from filter names and
// reading an object again straight from the file.
#pragma once

#include "Filters/Filter.h"
#include "Filters/FilterReader.h"
#include "SDF/Obj.h"

namespace zel {
namespace SDF {

// The data length of a stream whose declared length cannot be trusted: the
// reader stands at the first data byte; the data end before the whitespace
// that precedes "endstream" followed by "endobj".
UInt64 CalcStmLength(Filters::FilterReader& reader, bool allow_empty);

// `input` (taken over) wrapped in the decoder that the PDF filter name
// `filter_name` stands for, with decode parameters `params` (may be null)
// of the stream `stream`.
Filters::Filter::Ptr StreamCreateDecodeFilter(const char* filter_name, Obj* params, Obj* stream,
                                              Filters::Filter::Ptr input);

// A fresh, undecrypted parse of the object of `entry` from its document's
// file, owned by the caller.
ObjPtr ReparseRawObject(const Indirect& entry);

}  // namespace SDF
}  // namespace zel
