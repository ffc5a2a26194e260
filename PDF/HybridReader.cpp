#include "PDF/HybridReader.h"

#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/DispListReader.h"
#include "PDF/ElementReader.h"
#include "PDF/Render/Images/CachedImage.h"

namespace zel {
namespace PDF {

HybridReader::HybridReader(ReaderFactory cache_reader) : m_factory(std::move(cache_reader)) {
  if (!m_factory)
    m_factory = [](UInt32 options) {
      auto r = std::make_shared<DispListReader>();
      r->SetMode(static_cast<Int32>(options));
      return r;
    };
  NewCacheReader();
}

HybridReader::~HybridReader() = default;

void HybridReader::NewCacheReader() {
  m_cache = m_factory(m_options);
  if (mp_owner_data) m_cache->SetOwnerData(mp_owner_data);
  mp_current = m_cache.get();
  m_fallback = false;
}

IPDFElementReader& HybridReader::Fallback() {
  if (!m_plain) {
    m_plain = std::make_shared<ElementReader>();
    m_plain->SetTextMeasures(m_measure_text);
  }
  return *m_plain;
}

void HybridReader::SetTextMeasures(bool on) noexcept {
  m_measure_text = on;
  if (m_plain) m_plain->SetTextMeasures(on);
}

void HybridReader::UseFallback() {
  mp_current = &Fallback();
  m_fallback = true;
}

void HybridReader::SetOptions(UInt32 options) {
  m_options = options;
  if (m_cache) m_cache->SetMode(static_cast<Int32>(options));
}

void HybridReader::SetOwnerData(void* data) {
  mp_owner_data = data;
  if (m_cache) m_cache->SetOwnerData(data);
}

void HybridReader::ClearStack() {
  m_frames.clear();
  if (m_cache) m_cache->ClearStack();
  if (m_fallback) {
    m_plain.reset();
    NewCacheReader();
  }
}

void HybridReader::Begin(SDF::Obj* page, IOCContext* oc) {
  m_frames.clear();
  if (m_fallback) {
    // The plain reader may still hold levels of an abandoned page.
    if (m_plain) {
      m_plain.reset();
    }
    NewCacheReader();
  }
  Frame f;
  f.kind = e_page;
  f.page = page;
  f.oc = oc;
  m_frames.push_back(f);
  // A document with caching off is read the plain way from the start.
  if (!m_page_cache || !DispListReader::IsCacheEnabled(page)) {
    UseFallback();
    mp_current->Begin(page, oc);
    return;
  }
  try {
    mp_current->Begin(page, oc);
  } catch (const CacheException&) {
    UseFallback();
    mp_current->Begin(page, oc);
  }
}

void HybridReader::Begin(SDF::Obj* stream, SDF::Obj* resources, IOCContext* oc, bool ignore_matrix) {
  Frame f;
  f.kind = e_stream;
  f.stream = stream;
  f.resources = resources;
  f.oc = oc;
  f.flag = ignore_matrix;
  m_frames.push_back(f);
  UseFallback();
  mp_current->Begin(stream, resources, oc, ignore_matrix);
}

template <typename Fn>
void HybridReader::NestedBegin(const Frame& f, Fn&& begin) {
  m_frames.push_back(f);
  try {
    begin(*mp_current);
    return;
  } catch (const CacheException&) {
    if (m_fallback) {
      m_frames.pop_back();
      throw;
    }
  } catch (...) {
    // A begin that fails has entered nothing.
    m_frames.pop_back();
    throw;
  }
  // The replay begins this level again on the fallback reader.
  Resynchronise(false);
}

void HybridReader::FormBegin() {
  Frame f;
  f.kind = e_form;
  NestedBegin(f, [](IPDFElementReader& r) { r.FormBegin(); });
}

void HybridReader::FormBeginAsGroup() {
  Frame f;
  f.kind = e_form_as_group;
  NestedBegin(f, [](IPDFElementReader& r) { r.FormBeginAsGroup(); });
}

void HybridReader::SoftMaskBegin(bool ignore_transform) {
  Frame f;
  f.kind = e_soft_mask;
  f.flag = ignore_transform;
  NestedBegin(f, [&](IPDFElementReader& r) { r.SoftMaskBegin(ignore_transform); });
}

void HybridReader::PatternBegin(GState* gs, bool fill, bool ignore_matrix) {
  Frame f;
  f.kind = e_pattern;
  f.pattern = gs;
  f.flag = fill;
  f.flag2 = ignore_matrix;
  NestedBegin(f, [&](IPDFElementReader& r) { r.PatternBegin(gs, fill, ignore_matrix); });
}

void HybridReader::Type3FontBegin(UInt32 char_code, double x, double y, SDF::Obj* fallback_resources) {
  Frame f;
  f.kind = e_type3;
  f.char_code = char_code;
  f.x = x;
  f.y = y;
  f.resources = fallback_resources;
  NestedBegin(f, [&](IPDFElementReader& r) { r.Type3FontBegin(char_code, x, y, fallback_resources); });
}

Element* HybridReader::Next() {
  if (AbortRequested()) return nullptr;
  if (!m_frames.empty()) ++m_frames.back().consumed;
  try {
    return mp_current->Next();
  } catch (const CacheException&) {
    if (m_fallback) throw;
    Resynchronise(true);
    if (!m_frames.empty()) ++m_frames.back().consumed;
    return mp_current->Next();
  }
}

void HybridReader::Replay(const Frame& f) {
  // Qualified calls: a derived reader's own bookkeeping must not see the replay.
  switch (f.kind) {
    case e_page: {
      Frame g = f;
      g.consumed = 0;
      m_frames.push_back(g);
      mp_current->Begin(f.page, f.oc);
      break;
    }
    case e_stream: {
      Frame g = f;
      g.consumed = 0;
      m_frames.push_back(g);
      mp_current->Begin(f.stream, f.resources, f.oc, f.flag);
      break;
    }
    case e_form: HybridReader::FormBegin(); break;
    case e_form_as_group: HybridReader::FormBeginAsGroup(); break;
    case e_soft_mask: HybridReader::SoftMaskBegin(f.flag); break;
    case e_pattern: HybridReader::PatternBegin(f.pattern, f.flag, f.flag2); break;
    case e_type3: HybridReader::Type3FontBegin(f.char_code, f.x, f.y, f.resources); break;
    default: break;
  }
}

void HybridReader::Resynchronise(bool in_next) {
  UseFallback();
  std::deque<Frame> copy;
  copy.swap(m_frames);
  for (size_t i = 0; i < copy.size(); ++i) {
    Replay(copy[i]);
    UInt64 skip = copy[i].consumed;
    if (in_next && i + 1 == copy.size() && skip > 0) --skip;
    for (UInt64 k = 0; k < skip; ++k) HybridReader::Next();
  }
}

bool HybridReader::End() {
  if (!m_frames.empty()) m_frames.pop_back();
  const bool done = mp_current->End();
  if (m_fallback && m_frames.empty()) NewCacheReader();
  return done;
}

CachedImageHold HybridReader::GetCachedImage(const CachedImageRequest& request) {
  return mp_current->GetCachedImage(request);
}
CachedImageHold HybridReader::GetCachedChildMask(const CachedImageRequest& request) {
  return mp_current->GetCachedChildMask(request);
}

Element* HybridReader::Current() { return mp_current->Current(); }
bool HybridReader::IsFormEmpty() { return mp_current->IsFormEmpty(); }
Matrix2D HybridReader::GetElementBaseMatrix(GState* gs, bool fill) {
  return mp_current->GetElementBaseMatrix(gs, fill);
}
GState* HybridReader::CurrentGState() { return mp_current->CurrentGState(); }
Int32 HybridReader::ChangesBegin() { return mp_current->ChangesBegin(); }
Int32 HybridReader::ChangesNext(Int32 attr) { return mp_current->ChangesNext(attr); }
bool HybridReader::IsChanged(Int32 attr) { return mp_current->IsChanged(attr); }
void HybridReader::ClearChangeList() { mp_current->ClearChangeList(); }
UInt32 HybridReader::GetOperatorCount() { return mp_current->GetOperatorCount(); }
SDF::Obj* HybridReader::GetCurrentResources() { return mp_current->GetCurrentResources(); }

}  // namespace PDF
}  // namespace zel
