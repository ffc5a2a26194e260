// Packing indirect objects into object streams for compressed saves: one
// group into one new "ObjStm" stream, and the whole-document gathering of
// a full save with a cross-reference stream.
#pragma once

#include <set>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {

class Indirect;
class SDFDocImpl;
class WriteContext;

// Packs `objects` (in-use, non-stream objects of `doc`) into a new indirect
// object stream of `doc` and answers it; null for an empty group. Each
// member's entry becomes a compressed entry naming the stream and its
// index. The stream data is "num offset ..." followed by the bodies,
// Flate-compressed. `ctx` writes numbers as the rest of the save does.
// With `into` (an entry of `doc` numbered already) the stream becomes that
// entry's object instead of taking a new number.
Indirect* BuildObjectStream(SDFDocImpl& doc, const std::vector<Indirect*>& objects, WriteContext* ctx = nullptr,
                            Indirect* into = nullptr);

// Packs each group into the entry given with it, the document's string
// encryption off while the bodies are written (the stream's encryption
// covers them).
void BuildObjectStreamsInto(SDFDocImpl& doc,
                            const std::vector<std::pair<Indirect*, std::vector<Indirect*>>>& groups,
                            WriteContext* ctx = nullptr);

// Gathers the document-level objects (outlines, structure tree, names,
// page tree, page labels, the catalog's Info) and then the page-level
// objects into groups of at most 100 and packs each group. Pages, streams,
// the catalog, the encryption dictionary and everything of signatures stay
// outside. `numbers` receives every packed object's number and every new
// stream's number. Problems are soft checks: the save goes on with what
// was packed.
void CompressObjects(SDFDocImpl& doc, std::set<UInt32>& numbers, WriteContext* ctx = nullptr);

// True when `obj` is a signature field or widget (its own or an inherited
// "FT" is "Sig") or a signature dictionary ("Type" "Sig" or
// "DocTimeStamp"): such objects must be written on their own.
bool IsSignatureObject(Indirect& obj);

}  // namespace SDF
}  // namespace zel
