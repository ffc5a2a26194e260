// The element writer's implementation: the content buffer, the writer's
// record of the graphics state in force in the output (a stack with a pool
// of popped states), the pending text of consecutive runs, the resource
// naming and the index of ExtGState dictionaries already written.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Common/Matrix2D.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "PDF/Forms/DocIdentity.h"
#include "PDF/GStateImpl.h"
#include "SDF/Name.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Element;
class Page;

class ElementWriterImpl {
 public:
  static constexpr UInt64 kBufferBlock = 8192;
  static constexpr Byte kEOL = 13;
  // Room for a generated resource name.
  static constexpr std::size_t kNameBufferSize = 256;

  ElementWriterImpl();
  ~ElementWriterImpl();
  static std::unique_ptr<ElementWriterImpl> Create() { return std::make_unique<ElementWriterImpl>(); }

  void Begin(SDF::SDFDoc& doc, Int32 placement);
  void Begin(SDF::SDFDoc& doc, bool compress, Int32 placement);
  void Begin(const Page& page, Int32 placement, bool page_coord_sys, bool compress, SDF::Obj* resources);
  void Begin(const Page& page, bool page_coord_sys, SDF::Obj* resources) {
    Begin(page, 1, page_coord_sys, true, resources);
  }
  void BeginOnObj(SDF::Obj* stream, SDF::Obj* resources, bool compress = true);

  void WriteElement(Element* e);
  // A text element in the very state of the text element written last,
  // with nothing written between them: the caller promises that the state
  // object was not changed since. Only its text matrix (if it has one) and
  // its string are written; anything else is written as WriteElement would.
  void WriteTextInSameState(Element* e);
  // The same for a string of codes that no element carries: in the font of
  // that state, with a position adjustment before it or (when `matrix` is
  // given) a text matrix. False, writing nothing, when the state cannot be
  // taken so or the codes do not divide in its font (the caller then
  // builds an element).
  bool WriteTextStringInSameState(const Byte* data, UInt32 size, double adjustment, const Matrix2D* matrix);
  void WriteElementInGroup(Element* e);
  void WritePlacedElement(Element* e);
  // `reset` makes the written transform the identity in `gs` afterwards.
  void WriteGStateChanges(Element* e, Int32 type, GState* gs, bool reset);
  void SetDefaultGState(GState* gs);
  void QueueGStateChanges(Element* e);
  SDF::Obj* End();

  // Lists `obj` under a new (or, with `reuse`, its existing) name of the
  // category and answers the name.
  std::string AddResource(const char* category, const char* prefix, SDF::Obj* obj, bool reuse);

  void WriteXObjectImage(Element* e);
  void WriteXObjectForm(Element* e);
  void WriteShading(Element* e);
  void WriteInlineImage(Element* e);

  SDF::Obj* GetResources() const noexcept { return mp_resources; }
  GStateImpl* CurrentState() const noexcept { return mp_cur; }
  Filters::FilterWriter& Out() noexcept { return m_writer; }

 private:
  // Codes known to be listed in a font's array of used codes ("_Subst"),
  // by array, with the array's size when last seen: a size this writer did
  // not leave there means the array is not the one the codes were seen in.
  struct KnownCodes {
    UInt32 size = 0;
    std::unordered_set<UInt64> keys;
  };
  void BindDocument(SDF::SDFDoc* doc);
  void BeginCommon();
  void RegisterNames(SDF::Obj* resources);
  void PutResources(SDF::Obj* dict);
  void PushState(const GStateImpl* copy_of);
  void PopState();
  void WritePendingText();
  // `same_font`: the element's font is the one of the text queued last.
  void QueueTextRun(Element* e, bool same_font);
  // Lists a code of `bytes` bytes in the font's used codes (mp_used_codes).
  void NoteUsedCode(KnownCodes& known, SDF::Obj* arr, Int32 bytes, Int32 code);
  void QueueString(const Byte* data, UInt32 size, double adjustment);
  void WritePath(Element* e);
  void WriteMarkedContent(Element* e, const char* with_props, const char* without_props);
  // The operator text and the line end; the length of a literal is known
  // where this is expanded.
  void WriteOp(const char* op) { m_writer.WriteTextAndByte(op, std::strlen(op), kEOL); }
  // A number as the shared formatter writes it. Integers of up to five
  // digits, most of what generated content holds, are written here at
  // once: the formatter writes any integral value in its range as its
  // plain decimal digits (negative zero as "0").
  void WriteNum(double v) {
    if (v > -100000 && v < 100000) {
      const Int32 i = static_cast<Int32>(v);
      if (i == v) {
        WriteSmallInt(i);
        return;
      }
    }
    m_writer.WriteDouble(v);
  }
  void WriteSmallInt(Int32 i) {
    char digits[8];
    char* p = digits + sizeof digits;
    UInt32 u = i < 0 ? static_cast<UInt32>(-i) : static_cast<UInt32>(i);
    do {
      *--p = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u != 0);
    if (i < 0) *--p = '-';
    for (; p != digits + sizeof digits; ++p) m_writer.WriteUChar(static_cast<Byte>(*p));
  }
  void WriteMatrix(const Matrix2D& m);
  void WriteName(const std::string& name);
  void WriteObj(SDF::Obj* obj);
  std::string GStateResourceName(SDF::Obj* dict);
  SDF::Obj* FindInIndex(SDF::Obj* dict);
  SDF::Obj* NewExtGState();
  void PutExt(SDF::NameKey key, SDF::ObjPtr value);
  void WriteColorSpace(bool fill, ColorSpace cs);
  bool WriteColor(bool fill, GState& gs, bool space_written, bool forced);
  void WriteMergedQueue(GStateImpl& from);
  // The element's transformation `m` as a cm (nothing for the identity);
  // `reset` then makes the transformation of `gs` the identity.
  void WriteTransform(const Matrix2D& m, GState& gs, bool reset);
  // The text matrix of a text or new-line element that sets one.
  void WriteTextMatrix(Element* e, Int32 type);

  // The ExtGState being filled for the current element, or null.
  SDF::Obj* mp_pending_ext = nullptr;
  std::string m_last_ext_name;
  GStateImpl* mp_cur = nullptr;
  std::vector<std::unique_ptr<GStateImpl>> m_stack;
  // Popped states keep their values until a push copies over them (equal
  // handles stay linked); entries from m_pool_clean up may hold resources,
  // which the next Begin drops.
  std::vector<std::unique_ptr<GStateImpl>> m_pool;
  size_t m_pool_clean = 0;
  Matrix2D m_last_text_matrix;
  std::unique_ptr<Filters::MemoryFilter> mp_buffer;
  // Whether mp_buffer is the untouched one made with the writer.
  bool m_buffer_fresh = true;
  Filters::FilterWriter m_writer;
  // The strings of the text waiting to be written, one after the other,
  // with where each ends; the adjustments before them.
  std::string m_pending_bytes;
  std::vector<UInt64> m_pending_ends;
  std::vector<double> m_pending_adjust;
  Int32 m_placement = 1;
  bool m_compress = true;
  SDF::Obj* mp_page = nullptr;
  SDF::SDFDoc* mp_doc = nullptr;
  SDF::Obj* mp_target = nullptr;
  SDF::Obj* mp_resources = nullptr;
  UInt32 m_name_counter = 0;
  // ExtGState dictionaries written, held by object number so that a
  // document gone from under the writer cannot leave a dangling entry. A
  // dictionary matches the first earlier one of equal hash and equal
  // values. The first few are kept in a list in the order written, their
  // hashes computed only when values agree (most appearances hold one or
  // two dictionaries unlike each other and never need one); past that they
  // move, in the same order, to the index by hash.
  struct ExtEntry {
    UInt32 num;
    bool hashed;
    UInt32 hash;
  };
  static constexpr std::size_t kExtListed = 16;
  // What stays valid while the writer writes into one document: the
  // ExtGState index and a spare dictionary to reuse.
  struct ExtCache {
    std::vector<ExtEntry> list;
    std::map<UInt32, std::vector<UInt32>> index;
    SDF::Obj* spare = nullptr;
    void clear() {
      list.clear();
      index.clear();
      spare = nullptr;
    }
  };
  // What serves one content only: the resource names given out, and the
  // answer of the last AddResource that looked a shared object up for
  // reuse, by the object and category text it was asked with, so that the
  // same question again (a font run after run) skips the lookups. Any other
  // call drops the last answer.
  struct NameCache {
    std::map<std::pair<const SDF::Obj*, std::string>, std::string> names;
    const SDF::Obj* last_named = nullptr;
    void clear() {
      names.clear();
      last_named = nullptr;
    }
  };
  // Every Begin syncs these with its document: a new document, or one whose
  // identity changed (a new one where an old one was), drops the ExtGState
  // cache; the names go always.
  WriterCacheRecord<ExtCache, NameCache> m_caches;
  std::string m_last_category;
  std::string m_last_name;
  GStateImpl m_queued;
  bool m_queued_flag = false;
  // The state of the text element written last, while nothing else has
  // been written or changed the output's state since; null otherwise.
  GState* mp_text_state = nullptr;
  // The used-code array of the font of the text queued last, or null.
  SDF::Obj* mp_used_codes = nullptr;
  std::vector<Int32> m_code_lengths;
  std::unordered_map<const SDF::Obj*, KnownCodes> m_known_codes;
};

}  // namespace PDF
}  // namespace zel
