#include "PDF/DispCache/CacheFiles.h"

#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/DispCache.h"

namespace zel {
namespace PDF {

UInt64 BasicCacheFile::EnsureCapacity(UInt64 n) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_storage) return 0;
  n = PageAlign(n);
  if (n > PageAlign(m_storage->Size())) m_storage->Resize(n);
  return m_storage->Size();
}

void ContentCacheFile::GetWriteBuffer(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset) {
  UInt64 seg_offset = 0, length = 0, grow_to = 0;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_storage) ZEL_CACHE_THROW("m_storage", "GetWriteBuffer", "Failed to create write mapping");
    if (need == 0) {
      for (size_t i = m_segments.size(); i-- > 0;) {
        CacheSegment& s = m_segments[i];
        if (offset >= s.offset && offset < s.offset + s.length) {
          try {
            if (!m_write_view || i + 1 != m_segments.size()) m_write_view = m_storage->CreateView(s.offset, s.length);
          } catch (const Common::Exception&) {
            ZEL_CACHE_THROW("m_write_view", "GetWriteBuffer", "Failed to create write mapping");
          }
          begin = m_write_view->Address(offset - s.offset);
          end = m_write_view->Address(s.length);
          begin_offset = offset;
          return;
        }
      }
    }
    // A new segment: the last one keeps only the bytes used in it.
    if (!m_segments.empty()) {
      CacheSegment& last = m_segments.back();
      if (offset >= last.offset && offset <= last.offset + last.length) last.length = offset - last.offset;
    }
    seg_offset = PageAlign(m_storage->UsedSize(m_segments));
    length = PageAlign(need > kMinSegment ? need : kMinSegment);
    if (m_storage->Size() < seg_offset + length) grow_to = m_storage->GrownSize(seg_offset + length - m_storage->Size());
  }
  if (grow_to) mp_cache->Resize(*this, grow_to);
  std::lock_guard<std::mutex> lock(m_mutex);
  CacheSegment seg;
  seg.offset = seg_offset;
  seg.length = length;
  try {
    m_write_view = m_storage->CreateView(seg_offset, length);
  } catch (const Common::Exception&) {
    ZEL_CACHE_THROW("m_write_view", "GetWriteBuffer", "Failed to create write mapping");
  }
  m_segments.push_back(seg);
  m_read_views.emplace_back();
  begin = m_write_view->Address(0);
  end = m_write_view->Address(length);
  begin_offset = seg_offset;
}

Byte* ContentCacheFile::GetReadBuffer(UInt64 offset, CacheStorageViewPtr& pin, Byte*& segment_end) {
  std::lock_guard<std::mutex> lock(m_mutex);
  for (size_t i = 0; i < m_segments.size(); ++i) {
    const CacheSegment& s = m_segments[i];
    if (offset < s.offset || offset >= s.offset + s.length) continue;
    CacheStorageViewPtr view = m_read_views[i].lock();
    if (!view) {
      if (i + 1 == m_segments.size() && m_write_view) {
        view = m_write_view;
      } else {
        try {
          if (!m_storage->IsOpen()) m_storage->Open();
          view = m_storage->CreateView(s.offset, s.length);
        } catch (const Common::Exception&) {
          ZEL_CACHE_THROW("view", "GetReadBuffer", "Failed to create read mapping");
        } catch (const CacheException&) {
          ZEL_CACHE_THROW("view", "GetReadBuffer", "Failed to create read mapping");
        }
      }
      m_read_views[i] = view;
    }
    pin = view;
    segment_end = view->Address(s.length);
    return view->Address(offset - s.offset);
  }
  return nullptr;
}

void ContentCacheFile::Close() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_write_view.reset();
  if (m_storage) m_storage->Close();
}

}  // namespace PDF
}  // namespace zel
