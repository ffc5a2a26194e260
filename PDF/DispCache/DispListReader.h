// An element reader that replays display lists instead of parsing content:
// the page's list comes from the document's display-list cache (its parse
// may still be running), nested content from the lists built beside it.
// It keeps one element per nesting level and applies each record through
// the element builder exactly as the content-stream reader applies the
// operator, so both readers give the same elements.
//
// When the cache cannot serve a list, Begin or Next throws CacheException;
// the hybrid reader then goes on with the content-stream reader.
#pragma once

#include <memory>
#include <vector>

#include "PDF/DispCache/DispCache.h"
#include "PDF/NestedContentReader.h"

namespace zel {
namespace PDF {

class DispListReader : public NestedContentReader {
 public:
  DispListReader();
  ~DispListReader() override;
  DispListReader(const DispListReader&) = delete;
  DispListReader& operator=(const DispListReader&) = delete;

  void Begin(SDF::Obj* page, IOCContext* oc) override;
  // Replays the list of a content stream that the parse of the page begun
  // last has listed (a form XObject, a tiling pattern, a soft-mask group),
  // on top of the open levels; End closes it again. The stream reads as
  // the content-stream reader reads it: the given resources, then its own,
  // and its Matrix unless `ignore_matrix`. An invalid stream throws
  // Common::Exception; a stream without a list (no page of its document
  // read, caching off, not met by the page's parse) throws CacheException.
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;

  // Stored for the caller; the replay does not read it.
  void SetMode(Int32 mode) override { m_mode = mode; }
  Int32 GetMode() const noexcept { return m_mode; }
  void SetOwnerData(void* data) override { mp_owner_data = data; }
  void* GetOwnerData() const noexcept { return mp_owner_data; }
  // Closes every open level and gives the page back to the cache.
  void ClearStack() override;
  // Whether the page's document has display-list caching on: of the page
  // begun last, or of `page`.
  bool IsCacheEnabled() override { return IsCacheEnabled(mp_page); }
  // Records of the current image element (its image, or its mask). The
  // renderer's image records are made for the element as it stands; they
  // are not kept in the page's image cache file.
  CachedImageHold GetCachedImage(const CachedImageRequest& request) override;
  CachedImageHold GetCachedChildMask(const CachedImageRequest& request) override;
  static bool IsCacheEnabled(SDF::Obj* page);

 protected:
  bool Advance() override { return Step(); }
  bool OpenNested(SDF::Obj* content, NestedKind kind) override;
  void AttachNested() override;
  void LevelPushed(size_t at) override;
  void LevelPopped(size_t at) override;
  void OutermostClosed() override { ReleasePage(); }

 private:
  // Where a level is in its list; no view: a level that reads as empty.
  struct Cursor {
    DispView* view = nullptr;
    DispView::Position pos;
    const Byte* p = nullptr;
    const Byte* end = nullptr;
    // Resource entries the level holds beyond the one End removes.
    size_t extra_resources = 0;
    // A stream begun over open levels: their optional-content state, given
    // back when the stream's level closes.
    std::unique_ptr<OCState> outer_oc;
  };

  // The view of nested content; null (an empty level follows) past the
  // nesting bounds.
  DispView* NestedView(SDF::Obj* content);
  // The view of a stream begun on its own, waiting for the page's parse
  // when it has not listed the stream yet.
  DispView* StreamView(SDF::Obj* stream, DispView* page_view);
  // The view of a Type 3 glyph, its list built when no reader entered it
  // before.
  DispView* GlyphView(SDF::Obj* glyph);
  // Applies records to the innermost level until one may have made an
  // element ready; false at the end of its list.
  bool Step();
  bool Apply(Cursor& cursor);
  void ReleasePage();
  bool IsImageCurrent() const;

  std::vector<Cursor> m_cursors;
  DispView* mp_pending_view = nullptr;
  SDF::Obj* mp_page = nullptr;
  DispCache* mp_cache = nullptr;
  std::shared_ptr<Disp> m_disp;
  void* mp_owner_data = nullptr;
  Int32 m_mode = 1;
};

}  // namespace PDF
}  // namespace zel
