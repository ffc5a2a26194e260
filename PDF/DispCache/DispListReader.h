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

#include <map>
#include <memory>
#include <vector>

#include "PDF/ContentResources.h"
#include "PDF/DispCache/DispCache.h"
#include "PDF/ElementBuilderImpl.h"
#include "PDF/Font.h"
#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

class DispListReader : public IPDFElementReader {
 public:
  DispListReader();
  ~DispListReader() override;
  DispListReader(const DispListReader&) = delete;
  DispListReader& operator=(const DispListReader&) = delete;

  Element* Next() override;
  Element* Current() override;
  void FormBegin() override;
  void SoftMaskBegin(bool ignore_transform) override;
  void PatternBegin(GState* gs, bool fill, bool ignore_matrix) override;
  void Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) override;
  void FormBeginAsGroup() override;
  bool End() override;
  bool IsFormEmpty() override;
  Matrix2D GetElementBaseMatrix(GState* gs, bool fill) override;
  GState* CurrentGState() override { return mp_element ? mp_element->GetGState() : nullptr; }

  void Begin(SDF::Obj* page, IOCContext* oc) override;
  // Content streams other than pages are not cached: CacheException.
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;
  Int32 ChangesBegin() override;
  Int32 ChangesNext(Int32 attr) override;
  bool IsChanged(Int32 attr) override;
  void ClearChangeList() override;
  UInt32 GetOperatorCount() override { return m_operator_count; }
  SDF::Obj* GetCurrentResources() override { return m_resources.Innermost(); }

  // Stored for the caller; the replay does not read it.
  void SetMode(Int32 mode) noexcept { m_mode = mode; }
  Int32 GetMode() const noexcept { return m_mode; }
  void SetOwnerData(void* data) noexcept { mp_owner_data = data; }
  // Closes every open level and gives the page back to the cache.
  void ClearStack();
  // Whether the page's document has display-list caching on.
  static bool IsCacheEnabled(SDF::Obj* page);
  Int32 ConvertResourceId2DisplistId(Int32 index);

 private:
  struct Level {
    std::unique_ptr<ElementBuilderImpl> element;
    SDF::Obj* content = nullptr;
    DispView* view = nullptr;  // null: a level that reads as empty
    DispView::Position pos;
    const Byte* p = nullptr;
    const Byte* end = nullptr;
  };
  struct OCEntry {
    bool has_membership;
    bool visible;
  };

  void PushLevel(const GStateImpl* gs, SDF::Obj* parent_tree, SDF::Obj* content, DispView* view);
  void PushEmptyLevel(const GStateImpl* gs);
  void PopLevel();
  // The view of nested content; null (an empty level follows) past the
  // nesting bounds.
  DispView* NestedView(SDF::Obj* content);
  bool NestingAllowed();
  bool IsOpenLevel(SDF::Obj* obj) const;
  ElementBuilderImpl& LevelElement(Int32 level) const { return *m_levels[static_cast<size_t>(level)].element; }
  const Font& MakeFont(SDF::Obj* font_dict);
  // Applies records to the innermost level until one may have made an
  // element ready; false at the end of its list.
  bool Step();
  bool Apply(Level& level);
  void ReleasePage();

  void OCPush(SDF::Obj* membership);
  void OCPop();
  bool OCVisible();
  void OCReset();

  std::vector<Level> m_levels;
  Int32 m_depth = 0;
  UInt32 m_nested_entries = 0;
  UInt32 m_operator_count = 0;
  bool m_content_end = true;
  ContentResources m_resources;
  SDF::SDFDoc* mp_sdfdoc = nullptr;
  SDF::Obj* mp_page = nullptr;
  DispCache* mp_cache = nullptr;
  std::shared_ptr<Disp> m_disp;
  ElementBuilderImpl* mp_element = nullptr;
  IOCContext* mp_oc = nullptr;
  std::vector<OCEntry> m_oc_stack;
  bool m_oc_visible = true;
  bool m_oc_in_effect = false;
  std::map<SDF::Obj*, Font> m_font_cache;
  void* mp_owner_data = nullptr;
  Int32 m_mode = 1;
};

}  // namespace PDF
}  // namespace zel
