// An element reader that replays a page from the display-list cache and,
// when the cache fails (CacheException), goes on with the content-stream
// element reader at the same position: the open levels are begun again on
// the fallback reader and as many elements skipped as were consumed.
// Content streams that are not pages are always read without the cache.
#pragma once

#include <deque>
#include <functional>
#include <memory>

#include "PDF/IElementReader.h"

namespace zel {
namespace PDF {

class ElementReader;

class HybridReader : public IPDFElementReader {
 public:
  // Kinds of the open levels (the begin call that opened them).
  enum FrameKind : Int32 {
    e_stream = 0,
    e_form = 1,
    e_soft_mask = 2,
    e_pattern = 3,
    e_type3 = 4,
    e_form_as_group = 6,
    e_page = 7,
  };
  using ReaderFactory = std::function<std::shared_ptr<IPDFElementReader>(UInt32 options)>;

  // `cache_reader` makes the display-list readers (default: the cache's
  // DispListReader with the option word as its mode).
  explicit HybridReader(ReaderFactory cache_reader = ReaderFactory());
  ~HybridReader() override;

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
  GState* CurrentGState() override;
  void Begin(SDF::Obj* page, IOCContext* oc) override;
  void Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) override;
  Int32 ChangesBegin() override;
  Int32 ChangesNext(Int32 attr) override;
  bool IsChanged(Int32 attr) override;
  void ClearChangeList() override;
  Int32 ReservedQuery() override { return 0; }
  UInt32 GetOperatorCount() override;
  SDF::Obj* GetCurrentResources() override;

  // The mode is the option word handed to the display-list reader.
  void SetMode(Int32 mode) override { SetOptions(static_cast<UInt32>(mode)); }
  void ClearStack() override;
  bool IsCacheEnabled() override { return !m_fallback && mp_current->IsCacheEnabled(); }
  void SetOwnerData(void* data) override;
  CachedImageHold GetCachedImage(const CachedImageRequest& request) override;
  CachedImageHold GetCachedChildMask(const CachedImageRequest& request) override;

  // The option word handed to the display-list reader.
  void SetOptions(UInt32 options);
  // Whether pages are read from the display-list cache (the default). Off,
  // pages are read from their content streams as in a document with
  // caching off; the cache is left as it is.
  void SetPageCache(bool on) noexcept { m_page_cache = on; }
  bool UsesPageCache() const noexcept { return m_page_cache; }
  // Whether the content-stream reader measures text runs (the default).
  // The display-list reader always hands over what its list recorded.
  void SetTextMeasures(bool on) noexcept;
  bool UsesFallback() const noexcept { return m_fallback; }
  size_t Depth() const noexcept { return m_frames.size(); }

 private:
  struct Frame {
    Int32 kind = e_page;
    UInt64 consumed = 0;
    bool flag = false;
    GState* pattern = nullptr;
    bool flag2 = false;
    UInt32 char_code = 0;
    double x = 0, y = 0;
    SDF::Obj* stream = nullptr;
    SDF::Obj* resources = nullptr;
    SDF::Obj* page = nullptr;
    IOCContext* oc = nullptr;
  };

  IPDFElementReader& Fallback();
  void UseFallback();
  void NewCacheReader();
  // Begins the open levels again on the fallback reader and skips what
  // they had consumed (one fewer on the innermost level when `in_next`).
  void Resynchronise(bool in_next);
  // Runs a begin of nested content on the current reader; when the cache
  // cannot serve it, the fallback reader takes over at the same place.
  template <typename Fn>
  void NestedBegin(const Frame& f, Fn&& begin);
  void Replay(const Frame& f);

  std::deque<Frame> m_frames;
  UInt32 m_options = 1;
  ReaderFactory m_factory;
  std::shared_ptr<IPDFElementReader> m_cache;
  std::shared_ptr<ElementReader> m_plain;
  IPDFElementReader* mp_current = nullptr;
  void* mp_owner_data = nullptr;
  bool m_fallback = false;
  bool m_page_cache = true;
  bool m_measure_text = true;
};

}  // namespace PDF
}  // namespace zel
