// The identity of an open document (a random UUID made on first request,
// which caches compare to tell whether they still belong to the document)
// and the reply-reference test of the annotation merge, which accepts a
// generated name in place of a missing NM.
#pragma once

#include <array>
#include <functional>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

using DocumentUUID = std::array<Byte, 16>;

// Version 4 with the RFC 4122 variant; the same bytes for the life of the
// document, also for concurrent first requests.
DocumentUUID GetDocumentUUID(SDF::SDFDoc& doc);
// The UUID as two 64-bit words, the first eight bytes high word first.
std::pair<UInt64, UInt64> UUIDWords(const DocumentUUID& uuid);

// The cache record of a content writer: the document and UUID it last
// wrote into, a cache that lives as long as both do, and one per call.
template <class DocCache, class CallCache>
struct WriterCacheRecord {
  const SDF::SDFDoc* doc = nullptr;
  DocumentUUID uuid{};
  DocCache doc_cache;
  CallCache call_cache;
};

// Run when a writer starts writing into `doc`: the document cache goes when
// the document (or its identity) changed, the call cache always.
template <class DocCache, class CallCache>
DocumentUUID SyncWriterCaches(WriterCacheRecord<DocCache, CallCache>& record, SDF::SDFDoc& doc) {
  const DocumentUUID u = GetDocumentUUID(doc);
  if (record.doc != &doc || record.uuid != u) record.doc_cache.clear();
  record.call_cache.clear();
  record.doc = &doc;
  record.uuid = u;
  return u;
}

// IRT of an existing annotation against an imported one. An imported
// dictionary is compared through `difference_count` (0: the same; without
// one such a pair differs); a string against the existing NM, or the name
// generated for an existing annotation without one.
bool CompareReplyReferences(SDF::Obj* existing, SDF::Obj* imported,
                            const std::function<Int32(SDF::Obj*, SDF::Obj*)>& difference_count = {});

}  // namespace PDF
}  // namespace zel
