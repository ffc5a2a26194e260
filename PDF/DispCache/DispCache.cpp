#include "PDF/DispCache/DispCache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "Common/FileSystem.h"
#include "Common/ProcessIdentity.h"
#include "Common/RecursiveSharedMutex.h"
#include "Common/Task.h"
#include "PDF/ContentResources.h"
#include "PDF/DispCache/DispListBuilder.h"
#include "PDF/DispCache/TextArray.h"
#include "PDF/Element.h"
#include "PDF/ElementReaderImpl.h"
#include "PDF/Image/Image.h"
#include "PDF/Render/Images/CachedImage.h"
#include "SDF/Obj.h"
#include "SDF/SDFDoc.h"
#include "SDF/TempFile.h"

namespace zel {
namespace PDF {

namespace {
// Thread starts the tests make fail, to follow the path a process out of
// threads takes.
std::atomic<Int32> g_failed_thread_starts{0};
// Bytes of lists a cache keeps in memory instead of in files.
std::atomic<UInt64> g_memory_list_budget{DispCache::kMemoryListBytes};
}  // namespace

// ---- DispView ----

void DispView::Next(Position& pos, const Byte*& begin, const Byte*& end, bool no_wait) {
  begin = end = nullptr;
  UInt64 from = 0, to = 0;
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
      if (pos.range < m_closed.size()) {
        const auto& r = m_closed[pos.range];
        if (r.first + pos.offset < r.second) {
          from = r.first + pos.offset, to = r.second;
          break;
        }
        ++pos.range;
        pos.offset = 0;
        continue;
      }
      if (m_published_end + pos.offset < m_write_end) {
        from = m_published_end + pos.offset, to = m_write_end;
        break;
      }
      if (m_error && m_stored_error) throw *m_stored_error;
      if (m_caching_failed)
        ZEL_CACHE_THROW("m_caching_failed", "Next", "Caching Failed for this DispView, revert to ElementReader");
      if (m_done || no_wait) return;
      // A parse thread that has not taken up the page yet (a busy machine
      // can leave a new thread waiting for milliseconds, and each hand-over
      // costs a wake-up) is not waited for: the reader parses the page
      // itself, once, and replays what it wrote.
      if (!mp_disp->ParseClaimed()) {
        if (kClaimWaitMicros > 0) m_cv.wait_for(lock, std::chrono::microseconds(kClaimWaitMicros));
        if (!mp_disp->ParseClaimed()) {
          lock.unlock();
          mp_disp->ParseHere();
          lock.lock();
        }
        continue;
      }
      m_cv.wait(lock);
    }
  }
  Byte* segment_end = nullptr;
  Byte* p = mp_file->GetReadBuffer(from, pos.pin, segment_end);
  if (!p) ZEL_CACHE_THROW("p", "Next", "Failed to create read mapping");
  const UInt64 room = static_cast<UInt64>(segment_end - p);
  const UInt64 len = std::min(room, to - from);
  begin = p;
  end = p + len;
  pos.offset += len;
}

bool DispView::IsDone() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_done;
}
bool DispView::IsFailed() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_caching_failed;
}
bool DispView::HasError() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_error;
}

void DispView::SetEnds(UInt64 published, UInt64 write_end) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_write_end > m_published_end) m_closed.emplace_back(m_published_end, m_write_end);
    m_published_end = published;
    m_write_end = write_end;
  }
  // Woken after the unlock, readers do not run into the held lock.
  m_cv.notify_all();
}

void DispView::SetWriteEnd(UInt64 write_end) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (write_end > m_published_end) m_write_end = write_end;
  }
  m_cv.notify_all();
}

void DispView::CloseOpenRange(UInt64 next_start) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_write_end > m_published_end) m_closed.emplace_back(m_published_end, m_write_end);
    m_published_end = m_write_end = next_start;
  }
  m_cv.notify_all();
}

void DispView::MarkDone() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_done = true;
  }
  m_cv.notify_all();
}

void DispView::MarkFailed(UInt64 write_end) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (write_end > m_published_end && write_end > m_write_end) m_write_end = write_end;
    m_caching_failed = true;
  }
  m_cv.notify_all();
}

void DispView::StoreError(const Common::Exception& e, UInt64 write_end) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (write_end > m_published_end && write_end > m_write_end) m_write_end = write_end;
    m_stored_error = std::make_unique<Common::Exception>(e);
    m_error = true;
  }
  m_cv.notify_all();
}

// ---- Disp ----

Disp::Disp(DispCache* cache, SDF::Obj* key, Int32 page, UInt64 generation, const std::string& folder, bool on_disk)
    : mp_cache(cache),
      mp_key(key),
      m_page(page),
      m_generation(generation),
      m_folder(folder),
      m_on_disk(on_disk),
      m_content(cache, page, on_disk),
      m_glyphs(cache, page, false),
      m_image(cache, page, on_disk),
      m_identifier(key) {}

Disp::~Disp() {
  // A queued or running task holds the Disp: its task has ended here.
  m_stop = true;
  {
    std::lock_guard<std::mutex> lock(m_views_mutex);
    m_views.clear();
  }
  mp_cache->Dispose(m_content);
  mp_cache->ReleaseMemoryList(m_memory_list);
  mp_cache->Dispose(m_glyphs);
  mp_cache->Dispose(m_image);
  for (SDF::Obj* o : m_kept) SDF::DeleteObj(o);
}

namespace {

// The object a cached-image request is for: the image XObject, or for a
// mask request its /SMask, else its /Mask stream; null when there is none
// (inline images).
SDF::Obj* RequestObject(Element& e, bool main_record) {
  if (e.GetType() != Element::e_image) return nullptr;
  SDF::Obj* xobject = e.GetXObject();
  if (!xobject || main_record) return xobject;
  Image image(xobject);
  if (SDF::Obj* smask = image.GetSoftMask(); smask && smask->IsStream()) return smask;
  if (SDF::Obj* mask = image.GetMask(); mask && mask->IsStream()) return mask;
  return nullptr;
}

// Records whose colour-space kind decides whether they can be reused: not
// masks, and not three- or four-colour images.
bool KindMatters(const CachedImage& image) noexcept {
  const UInt32 f = image.GetFlags();
  using namespace ImageFlags;
  return !(f & (kImageMask | kSoftMaskImage)) && (image.GetComponents() < 3 || (f & kIndexed));
}

}  // namespace

ImageCacheFile::Buffer Disp::NewLevelBuffer(UInt64 key, UInt64 bytes, const void* reader) {
  try {
    if (!m_image.HasStorage()) {
      const std::string path = m_folder + "/DispCache-Images#" + std::to_string(mp_key->GetObjNum()) + "_" +
                               std::to_string(m_generation) + ".zel";
      std::lock_guard<std::recursive_mutex> cache_lock(mp_cache->GetMutex());
      if (!m_image.HasStorage()) mp_cache->Create(m_image, path, 0, m_page);
    }
    return m_image.GetMipMapBuffer(key, bytes, true, reader);
  } catch (const CacheException&) {
  } catch (const Common::Exception&) {
  }
  return ImageCacheFile::Buffer();
}

CachedImageHold Disp::GetCachedImage(Element& e, bool main_record, const CachedImageRequest& request,
                                     const void* reader) {
  SDF::Obj* obj = RequestObject(e, main_record);
  if (!obj) return LookupCachedImage(e, main_record, request);
  const bool variant = request.spot_output;
  const UInt64 object_key =
      static_cast<UInt64>(reinterpret_cast<uintptr_t>(obj)) + (main_record ? 2 : 0) + (variant ? 1 : 0);
  const std::pair<UInt64, UInt64> record_key(object_key, request.tag);
  // The buffer's key in the image file; a clash of two records only makes
  // them share (or replace) a buffer, whose readers check what it holds.
  const UInt64 key = object_key ^ (request.tag * UInt64{0x9E3779B97F4A7C15});
  std::unique_lock<std::mutex> lock(m_image_lock);
  if (auto it = m_cached_images.find(record_key); it != m_cached_images.end()) {
    CachedImageEntry& entry = it->second;
    ImageRecordInfo info = entry.image->Info();
    ChooseImageLevels(info, request.sample_scale);
    bool same = entry.device_channels == request.device_channels && entry.variant == variant &&
                entry.first_level == info.first_level && entry.last_level == info.last_level;
    if (same && KindMatters(*entry.image)) {
      const ColorSpace cs = e.GetImageColorSpace();
      same = cs.IsValid() && static_cast<Int32>(cs.GetType()) == entry.cs_kind;
    }
    if (same) {
      // The record is locked outside the image lock: a thread holding one
      // record may ask for another (its mask).
      std::shared_ptr<CachedImage> image = entry.image;
      lock.unlock();
      CachedImageHold hold(std::move(image));
      if (request.with_buffer && request.level_bytes > hold->m_level_bytes) {
        // More than the record's buffer holds: a larger one (the record is
        // locked, so nobody reads the old one meanwhile).
        ImageCacheFile::Buffer buffer = NewLevelBuffer(key, request.level_bytes, reader);
        if (buffer.data) {
          hold->m_level_data = buffer.data;
          hold->m_level_bytes = buffer.size;
          hold->m_level_keep = buffer.view;
        }
      }
      return hold;
    }
  }
  // A new record, made and locked outside the image lock, so that the
  // image lock is never held while a record lock or the cache's mutex is
  // taken (a holder asks for records and buffers while it holds its own).
  lock.unlock();
  CachedImageHold hold = LookupCachedImage(e, main_record, request);
  CachedImageEntry entry;
  entry.device_channels = request.device_channels;
  entry.variant = variant;
  entry.first_level = hold->m_first_level;
  entry.last_level = hold->m_last_level;
  {
    const ColorSpace cs = e.GetImageColorSpace();
    entry.cs_kind = cs.IsValid() ? static_cast<Int32>(cs.GetType()) : -1;
  }
  // The levels' buffer; an image the budget or the file refuses is drawn
  // without one.
  if (request.with_buffer) {
    UInt64 total = request.level_bytes;
    if (total == 0) {
      try {
        ImageRecordInfo info = hold->Info();
        info.first_level = hold->m_first_level;
        info.last_level = hold->m_last_level;
        total = static_cast<UInt64>(EstimateImageBytes(info));
      } catch (const Common::Exception&) {
        total = 0;
      }
    }
    if (total > 0) {
      const ImageCacheFile::Buffer buffer = NewLevelBuffer(key, total, reader);
      hold->m_level_data = buffer.data;
      hold->m_level_bytes = buffer.size;
      hold->m_level_keep = buffer.view;
    }
  }
  entry.image = hold.Shared();
  lock.lock();
  m_cached_images[record_key] = std::move(entry);
  return hold;
}

size_t Disp::CachedImageCount() const {
  std::lock_guard<std::mutex> lock(m_image_lock);
  return m_cached_images.size();
}

void Disp::KeepObject(SDF::Obj* obj, bool colour_space) {
  if (!obj) return;
  std::lock_guard<std::mutex> lock(m_kept_mutex);
  m_kept.push_back(obj);
  if (colour_space) m_kept_set.insert(obj);
}

TextArrayStore& Disp::GetTextArrays() {
  if (!m_text_arrays) m_text_arrays = std::make_unique<TextArrayStore>();
  return *m_text_arrays;
}

bool Disp::IsKept(SDF::Obj* obj) const {
  std::lock_guard<std::mutex> lock(m_kept_mutex);
  return m_kept_set.count(obj) != 0;
}

DispView* Disp::FindView(SDF::Obj* obj) const {
  std::lock_guard<std::mutex> lock(m_views_mutex);
  auto it = m_views.find(obj);
  return it == m_views.end() ? nullptr : it->second.get();
}

DispView* Disp::FindOrParseView(SDF::Obj* obj, bool& made) {
  std::lock_guard<std::mutex> lock(m_views_mutex);
  auto it = m_views.find(obj);
  made = it == m_views.end();
  if (!made) return it->second.get();
  auto view = std::make_unique<DispView>(obj, this, mp_write_file);
  DispView* p = view.get();
  m_views.emplace(obj, std::move(view));
  return p;
}

DispView* Disp::StartParse(SDF::Obj* obj, bool parse_here) {
  DispView* view = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_views_mutex);
    auto fresh = std::make_unique<DispView>(obj, this, &m_content);
    view = fresh.get();
    m_views[obj] = std::move(fresh);
  }
  if (!m_started && !mp_start_view && parse_here) {
    // No task: the first reader's Next parses the page (ParseHere), and
    // nothing is left for a join to wait for.
    mp_start_view = view;
    m_task_taken = true;
    {
      std::lock_guard<std::mutex> lock(m_join_mutex);
      m_task_done = true;
    }
    m_finished = true;
  } else if (!m_started && !mp_start_view) {
    AddRef(true);
    m_started = true;
    mp_start_view = view;
    mp_cache->ThreadStarted();
    bool queued = false;
    if (!(g_failed_thread_starts.load() > 0 && g_failed_thread_starts.fetch_sub(1) > 0))
      queued = mp_cache->SubmitParse(shared_from_this());
    if (!queued) {
      // No thread to be had (a 32-bit process runs out of room for stacks
      // first): the task's share is given back and the page's first
      // reader parses it on its own thread, as it does when a thread is slow.
      m_task_taken = true;
      {
        std::lock_guard<std::mutex> lock(m_join_mutex);
        m_task_done = true;
      }
      m_finished = true;
      mp_cache->ThreadExited(std::weak_ptr<Disp>());
      Release(true);
    }
  }
  return view;
}

bool Disp::ParseHere() {
  if (m_claimed.exchange(true, std::memory_order_acq_rel)) return false;
  ParseAll(mp_start_view, false);
  return true;
}

void Disp::ParseAll(DispView* view, bool on_task) {
  bool parse = true;
  if (!m_content.HasStorage()) {
    try {
      const std::string path = m_folder + "/DispCache-ContentStreams#" + std::to_string(mp_key->GetObjNum()) + "_" +
                               std::to_string(m_generation) + ".zel";
      std::lock_guard<std::recursive_mutex> lock(mp_cache->GetMutex());
      // The file itself is made when the list is stored, off the reader's
      // way when a reader parses the page.
      mp_cache->Create(m_content, path, DispCache::kContentFileSize, m_page, true);
    } catch (const CacheException&) {
      parse = false;
    } catch (const std::exception&) {
      parse = false;
    }
  }
  if (parse) {
    SDF::SDFDoc* doc = mp_key->GetDoc();
    Common::RecursiveSharedMutex* lock = doc ? &doc->GetDocLock() : nullptr;
    if (lock && lock->timed_lock_shared(0)) {
      try {
        std::set<SDF::Obj*> recursion;
        DoParse(view, nullptr, recursion);
      } catch (...) {
        // The views concerned are marked already.
      }
      lock->unlock_shared();
    } else {
      parse = false;
    }
  }
  if (!parse) {
    mp_current = view;
    view->MarkFailed(m_write_offset);
  }
  if (mp_current) mp_current->MarkDone();
  mp_current = nullptr;
  const UInt64 list_end = m_write_offset;
  // From here on the write position belongs to the glyph lists readers
  // build: the content file is done with.
  PageParsed(list_end);
  if (parse && m_content.IsOnDisk()) {
    // A small list of one of the first pages stays in memory: no file, and
    // no worker to store it.
    const std::optional<UInt64> length = m_content.MemoryOnlyLength(list_end);
    if (length && mp_cache->TakeMemoryList(*length)) {
      if (m_content.KeepInMemory(list_end)) {
        m_memory_list = *length;
        return;
      }
      mp_cache->ReleaseMemoryList(*length);
    }
  }
  // The list written in memory goes to its file; readers who could not be
  // served from the file fall back to the content. A reader that parsed
  // the page itself does not wait for the write: a worker stores it while
  // the page is read. A list with no segment waiting in memory has nothing
  // to store and wakes no worker.
  if (parse && !on_task && m_content.IsOnDisk() && m_content.HasStagedSegment()) {
    {
      std::lock_guard<std::mutex> lock(m_reader_lock);
      m_store_queued = true;
    }
    if (mp_cache->SubmitParse(shared_from_this(), true)) return;
    std::lock_guard<std::mutex> lock(m_reader_lock);
    m_store_queued = false;
  }
  try {
    m_content.FinishWrites(list_end);
  } catch (const CacheException&) {
  }
}

void Disp::PageParsed(UInt64 list_end) {
  {
    std::lock_guard<std::mutex> lock(m_late_mutex);
    m_list_end = list_end;
    m_page_parsed = true;
  }
  m_late_cv.notify_all();
}

DispView* Disp::ParseGlyph(SDF::Obj* glyph, const ContentResources& resources, const std::set<SDF::Obj*>& recursion,
                           Int32 depth) {
  std::unique_lock<std::mutex> late(m_late_mutex);
  // A reader meets a glyph only in records the page's parse published;
  // that parse runs to its end without readers.
  m_late_cv.wait(late, [this] { return m_page_parsed; });
  if (DispView* found = FindView(glyph)) return found;  // entered meanwhile by another reader
  mp_write_file = &m_glyphs;
  m_write_offset = m_glyphs_offset;
  bool made = false;
  DispView* view = FindOrParseView(glyph, made);
  bool parsed = false;
  try {
    if (!m_glyphs.HasStorage()) {
      std::lock_guard<std::recursive_mutex> lock(mp_cache->GetMutex());
      mp_cache->Create(m_glyphs, std::string(), DispCache::kContentFileSize, m_page, false, true);
    }
    SDF::SDFDoc* doc = glyph ? glyph->GetDoc() : nullptr;
    Common::RecursiveSharedMutex* lock = doc ? &doc->GetDocLock() : nullptr;
    // As the page's parse: a document being changed is not waited for, and
    // a page whose parses are being stopped builds nothing more.
    if (!m_stop && lock && lock->timed_lock_shared(0)) {
      const Int32 saved_depth = m_depth;
      m_depth = depth;
      ++m_nested_entries;
      try {
        DoParse(view, &resources, recursion);
        parsed = true;
      } catch (...) {
        // The view is marked already.
        parsed = true;
      }
      m_depth = saved_depth;
      lock->unlock_shared();
    }
  } catch (const CacheException&) {
  } catch (const std::exception&) {
  }
  if (!parsed) view->MarkFailed(m_write_offset);
  view->MarkDone();
  mp_current = nullptr;
  m_glyphs_offset = m_write_offset;
  return view;
}

void Disp::StoreList() {
  // Without the reader lock: a reader who comes or goes meanwhile does not
  // wait for the file. The parse has ended, so the list does not change.
  UInt64 list_end = 0;
  {
    std::lock_guard<std::mutex> lock(m_late_mutex);
    list_end = m_list_end;
  }
  try {
    m_content.FinishWritesAside(list_end);
  } catch (const CacheException&) {
  }
  std::lock_guard<std::mutex> lock(m_reader_lock);
  m_store_queued = false;
  // Idle already: the descriptor is not kept for it.
  if (m_use_count == 0) m_content.Close();
}

void Disp::RunTask(std::shared_ptr<Disp> self) {
  if (m_task_taken.exchange(true, std::memory_order_acq_rel)) return;
  Run(std::move(self), mp_start_view);
}

void Disp::Run(std::shared_ptr<Disp> self, DispView* view) {
  {
    std::lock_guard<std::mutex> lock(m_join_mutex);
    m_runner = std::this_thread::get_id();
  }
  mp_cache->AddParseThread(1);
  // The page's first reader may have taken the parse on its own thread.
  if (!m_claimed.exchange(true, std::memory_order_acq_rel)) ParseAll(view, true);
  mp_cache->AddParseThread(-1);
  m_finished = true;
  Release(true);
  {
    std::lock_guard<std::mutex> lock(m_join_mutex);
    m_task_done = true;
  }
  m_join_cv.notify_all();
  // Dropping `self` here may destroy this Disp on the thread that ran it;
  // nothing of the Disp is touched after it.
  DispCache* cache = mp_cache;
  std::weak_ptr<Disp> finished = self;
  self.reset();
  cache->ThreadExited(std::move(finished));
}

void Disp::DoParse(DispView* view, const ContentResources* resources, const std::set<SDF::Obj*>& recursion) {
  if (m_stop) ThrowInterrupted();
  if (view->IsDone() || view->IsFailed() || view->HasError()) return;
  DispView* outer = mp_current;
  if (outer) outer->SetEnds(outer->m_write_end, outer->m_write_end);
  mp_current = view;
  view->SetEnds(m_write_offset, m_write_offset);
  auto restore = [&] {
    mp_current = outer;
    if (outer) outer->SetEnds(m_write_offset, m_write_offset);
  };
  try {
    DispListBuilder builder(view->GetObj(), *this, resources, recursion);
    builder.Parse();
    if (builder.Diverged()) view->MarkFailed(m_write_offset);
    view->MarkDone();
  } catch (const CacheException&) {
    view->MarkFailed(m_write_offset);
    restore();
    throw;
  } catch (const InterruptedException&) {
    view->StoreError(Common::Exception("m_stop", __LINE__, __FILE__, "DoParse", "The parse was stopped"),
                     m_write_offset);
    restore();
    throw;
  } catch (const Common::Exception& e) {
    view->StoreError(e, m_write_offset);
  } catch (const std::exception& e) {
    Common::Exception ce("std::exception", __LINE__, __FILE__, "DoParse", "%s", e.what());
    view->StoreError(ce, m_write_offset);
    restore();
    throw ce;
  }
  restore();
}

void Disp::AddRef(bool thread) {
  std::lock_guard<std::mutex> lock(m_reader_lock);
  if (thread) m_thread_ref = true;
  if (m_use_count++ == 0) {
    try {
      m_content.Open();
      m_image.Open();
    } catch (const Common::Exception&) {
      // A file that cannot be reopened fails its readers' mapping.
    }
  }
}

void Disp::Release(bool thread) {
  std::lock_guard<std::recursive_mutex> cache_lock(mp_cache->GetMutex());
  bool idle = false;
  {
    std::lock_guard<std::mutex> lock(m_reader_lock);
    if (thread) m_thread_ref = false;
    if (--m_use_count == 0) {
      // A list a worker is to store keeps its file open until then.
      if (!m_store_queued) m_content.Close();
      m_image.Close();
      idle = true;
    }
  }
  if (idle) mp_cache->MakeIdle(this);
}

Int64 Disp::UseCount() const {
  std::lock_guard<std::mutex> lock(m_reader_lock);
  return m_use_count;
}

Int64 Disp::ReaderCount() const {
  std::lock_guard<std::mutex> lock(m_reader_lock);
  return m_use_count - (m_thread_ref ? 1 : 0);
}

void Disp::RequestStop() { m_stop = true; }

void Disp::Join() {
  {
    // m_started is set under the cache's mutex before the task is queued.
    std::lock_guard<std::recursive_mutex> cache_lock(mp_cache->GetMutex());
    if (!m_started) return;
  }
  // A task still in the queue runs here: no wait on the workers' queue.
  if (!m_task_taken.exchange(true, std::memory_order_acq_rel)) {
    Run(shared_from_this(), mp_start_view);
    return;
  }
  std::unique_lock<std::mutex> lock(m_join_mutex);
  if (m_runner == std::this_thread::get_id()) return;
  m_join_cv.wait(lock, [this] { return m_task_done; });
}

void Disp::GetWriteWindow(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset) {
  mp_write_file->GetWriteBuffer(offset, need, begin, end, begin_offset);
}

void Disp::PublishEnd(UInt64 end_offset) {
  if (mp_current) mp_current->SetWriteEnd(end_offset);
}

void Disp::CloseOpenRange(UInt64 next_start) {
  if (mp_current) mp_current->CloseOpenRange(next_start);
}

// ---- DispCache ----

namespace {

std::string CacheFolderName() {
  const std::string parent = SDF::GetScratchFolder();
  if (!Common::EnsurePrivateFolder(parent))
    ZEL_CACHE_THROW("EnsurePrivateFolder(parent)", "DispCache", "Could not create the cache folder");
  return parent + "/Vornial-" + std::to_string(Common::GetProcessId()) + "-" +
         std::to_string(Common::GetProcessStartTime()) + "-" + SDF::NewUuidText();
}

void MakeCacheFolder(const std::string& path) {
  // Made exclusively: nothing planted at the name is ever used.
  if (::mkdir(path.c_str(), 0700) != 0)
    ZEL_CACHE_THROW("mkdir(path) == 0", "DispCache", "Could not create the cache folder");
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    ZEL_CACHE_THROW("private folder", "DispCache", "Could not create the cache folder");
}

Int32 PageNumberOf(SDF::Obj* key) {
  SDF::SDFDoc* doc = key ? key->GetDoc() : nullptr;
  if (!doc) return 0;
  SDF::Obj* page = key;
  UInt32 number = 0;
  try {
    if (doc->FindPageInCache(page, number)) return static_cast<Int32>(number);
  } catch (const Common::Exception&) {
  }
  return 0;
}

}  // namespace

bool DispCache::IdleOrder::operator()(const Disp* a, const Disp* b) const {
  if (a->GetPage() != b->GetPage()) return a->GetPage() < b->GetPage();
  return std::less<const Disp*>()(a, b);
}

DispCache::DispCache(UInt64 disk_limit, bool on_disk) : m_disk_limit(disk_limit), m_on_disk(on_disk) {
  if (m_on_disk) m_cache_dir = CacheFolderName();
}

void DispCache::EnsureFolder() {
  if (m_cache_dir.empty()) ZEL_CACHE_THROW("m_on_disk", "DispCache", "The cache has no folder");
  std::lock_guard<std::mutex> lock(m_folder_mutex);
  if (m_folder_made) return;
  MakeCacheFolder(m_cache_dir);
  m_folder_made = true;
}

bool DispCache::HasFolder() const {
  std::lock_guard<std::mutex> lock(m_folder_mutex);
  return m_folder_made;
}

bool DispCache::TakeMemoryList(UInt64 bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const UInt64 budget = g_memory_list_budget.load();
  if (m_memory_lists > budget || bytes > budget - m_memory_lists) return false;
  m_memory_lists += bytes;
  return true;
}

void DispCache::ReleaseMemoryList(UInt64 bytes) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_memory_lists -= std::min(bytes, m_memory_lists);
}

size_t DispCache::WorkerCount() const {
  std::lock_guard<std::mutex> lock(m_worker_mutex);
  return m_workers.size();
}

DispCache::~DispCache() {
  std::map<SDF::Obj*, std::shared_ptr<Disp>> disps;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    disps.swap(m_disps);
    m_idle.clear();
  }
  for (auto& [key, disp] : disps) disp->RequestStop();
  for (auto& [key, disp] : disps) disp->Join();
  disps.clear();
  {
    std::unique_lock<std::mutex> lock(m_live_mutex);
    m_live_cv.wait(lock, [this] { return m_live_threads == 0; });
  }
  {
    std::lock_guard<std::mutex> lock(m_worker_mutex);
    m_stop_workers = true;
  }
  m_worker_cv.notify_all();
  for (std::thread& t : m_workers)
    if (t.joinable()) t.join();
  if (HasFolder()) Common::RemovePath(m_cache_dir);
}

bool DispCache::SubmitParse(std::shared_ptr<Disp> disp, bool store) {
  {
    std::lock_guard<std::mutex> lock(m_worker_mutex);
    if (m_stop_workers) return false;
    m_tasks.push_back(Task{std::move(disp), store});
    // Waking a worker preempts the reader on a busy machine (the woken
    // thread often takes its processor): while a worker looks for stores
    // every few milliseconds, stores (which no reader waits for) wake none
    // until many are queued. Readers read a list not stored yet from
    // memory; a cache closed before it is stored drops it.
    bool wake = true;
    if (store) {
      wake = !m_store_polling || ++m_unwoken_stores >= kStoreBatch;
      if (wake) m_unwoken_stores = 0;
      m_store_polling = true;
    }
    if (!wake && !m_workers.empty()) return true;
    // One worker stores; parses get one each while none is idle.
    const bool spawn = m_workers.empty() || (!store && m_idle_workers < m_tasks.size());
    if (spawn && m_workers.size() < kMaxParseWorkers) {
      try {
        m_workers.emplace_back([this] { WorkerLoop(); });
      } catch (const std::system_error&) {
        if (m_workers.empty()) {
          m_tasks.pop_back();
          return false;
        }
      }
    }
  }
  // Outside the lock, so the woken worker does not block on it at once.
  m_worker_cv.notify_one();
  return true;
}

void DispCache::WorkerLoop() {
  SetCurrentThreadName("DispCache");
  std::unique_lock<std::mutex> lock(m_worker_mutex);
  for (;;) {
    if (m_tasks.empty()) {
      if (m_stop_workers) return;
      ++m_idle_workers;
      if (m_store_polling) {
        // Polling stops after a while without stores; the next store
        // wakes a worker again.
        const bool timed_out =
            m_worker_cv.wait_for(lock, std::chrono::milliseconds(kStorePollMillis)) == std::cv_status::timeout;
        if (timed_out && m_tasks.empty() && ++m_idle_polls >= kIdlePolls) m_store_polling = false;
      } else {
        m_worker_cv.wait(lock);
      }
      --m_idle_workers;
      continue;
    }
    m_idle_polls = 0;
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    const bool stopping = m_stop_workers;
    lock.unlock();
    Disp* d = task.disp.get();
    if (!task.store) d->RunTask(std::move(task.disp));
    else if (!stopping) d->StoreList();  // a closing cache removes its files anyway
    task.disp.reset();
    lock.lock();
  }
}

DispCache* DispCache::GetDispListCache(SDF::SDFDoc& doc) {
  if (doc.GetDispCacheLimit() == 0) return nullptr;
  SDF::DocExtension* ext = doc.GetDispListCache([&doc]() -> std::unique_ptr<SDF::DocExtension> {
    return std::make_unique<DispCache>(doc.GetDispCacheLimit(), doc.MayCacheOnDisk());
  });
  return static_cast<DispCache*>(ext);
}

DispCache* DispCache::FindDispListCache(SDF::SDFDoc& doc) {
  return static_cast<DispCache*>(doc.FindDispListCache());
}

bool DispCache::IsCacheEnabled(SDF::SDFDoc& doc) {
  return doc.GetDispCacheLimit() > 0;
}

std::shared_ptr<Disp> DispCache::AddDisp(SDF::Obj* key, UInt64 generation) {
  auto disp = std::make_shared<Disp>(this, key, PageNumberOf(key), generation, m_cache_dir, m_on_disk);
  m_disps[key] = disp;
  return disp;
}

DispView* DispCache::GetDispView(SDF::Obj* key, const void* reader, std::shared_ptr<Disp>& hold, bool parse_here) {
  JoinFinishedThreads();
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  auto it = m_disps.find(key);
  std::shared_ptr<Disp> disp;
  if (it == m_disps.end()) {
    disp = AddDisp(key, 0);
    disp->StartParse(key, parse_here);
  } else {
    disp = it->second;
    const bool idle = m_idle.count(disp.get()) != 0;
    if (idle && disp->IsInvalid()) {
      m_idle.erase(disp.get());
      m_disps.erase(key);
      std::shared_ptr<Disp> old = disp;
      disp = AddDisp(key, old->GetGeneration() + 1);
      disp->StartParse(key, parse_here);
      lock.unlock();
      old->RequestStop();
      old->Join();
      old.reset();
      lock.lock();
    } else {
      m_idle.erase(disp.get());
    }
  }
  DispView* view = disp->FindView(key);
  if (!view) throw Common::Exception("view", __LINE__, __FILE__, "GetDispView", "FindDispView failed - parent not in cache");
  disp->AddRef();
  m_idle.erase(disp.get());
  disp->GetImageFile().AddReader(reader);
  hold = disp;
  return view;
}

void DispCache::ReleaseDispView(const void* reader, const std::shared_ptr<Disp>& disp) {
  if (!disp) return;
  disp->GetImageFile().RemoveReader(reader);
  disp->Release();
}

DispView* DispCache::FindDispView(SDF::Obj* key, SDF::Obj* content) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_disps.find(key);
  if (it == m_disps.end())
    throw Common::Exception("it != m_disps.end()", __LINE__, __FILE__, "FindDispView",
                            "FindDispView failed - parent not in cache");
  DispView* view = it->second->FindView(content);
  if (!view)
    throw Common::Exception("view", __LINE__, __FILE__, "FindDispView",
                            "Requested SDF::Obj was never parsed by DispCache!");
  return view;
}

void DispCache::StopAndDrop(std::shared_ptr<Disp> disp, std::unique_lock<std::recursive_mutex>& lock) {
  if (!disp->ThreadFinished()) disp->RequestStop();
  m_disps.erase(disp->GetKey());
  lock.unlock();
  disp->Join();
  lock.lock();
  // The thread's own reference is gone once it has finished; readers'
  // references are refused by the callers before this point.
  m_idle.erase(disp.get());
}

void DispCache::CancelDisp(SDF::Obj* key) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  auto it = m_disps.find(key);
  if (it == m_disps.end() || m_parse_threads <= 1 || it->second->ThreadFinished()) return;
  if (it->second->ReaderCount() > 0) return;  // a reader still holds it
  StopAndDrop(it->second, lock);
}

void DispCache::RemoveDisp(SDF::Obj* key) {
  std::unique_lock<std::recursive_mutex> lock(m_mutex);
  auto it = m_disps.find(key);
  if (it == m_disps.end()) return;
  std::shared_ptr<Disp> disp = it->second;
  if (disp->ReaderCount() > 0)
    throw Common::Exception("UseCount() == 0", __LINE__, __FILE__, "RemoveDisp",
                            "A reader still holds a view of this page; end it first");
  StopAndDrop(disp, lock);
}

void DispCache::StopParses() {
  std::vector<std::shared_ptr<Disp>> noted;
  {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& [key, disp] : m_disps)
      if (!disp->ThreadFinished()) {
        disp->RequestStop();
        noted.push_back(disp);
      }
  }
  for (auto& d : noted) d->Join();
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  for (auto& d : noted) {
    auto it = m_disps.find(d->GetKey());
    if (it != m_disps.end() && it->second == d) m_disps.erase(it);
    m_idle.erase(d.get());
  }
}

void DispCache::Create(BasicCacheFile& file, const std::string& path, UInt64 size, Int32 page, bool deferred,
                       bool in_memory) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  if (static_cast<double>(size) > 0.75 * static_cast<double>(m_disk_limit))
    ZEL_CACHE_THROW("sz > .75*m_disk_limit", "Create", "This cache file exceeds 75% of total cache limit, not worth it");
  // A file made now needs its folder; a deferred one makes it when stored.
  if (m_on_disk && !in_memory && !deferred) EnsureFolder();
  const Int64 s = static_cast<Int64>(PageAlign(size));
  m_curr_disk_sz += s;
  Evict(page);
  if (m_curr_disk_sz > static_cast<Int64>(m_disk_limit)) {
    m_curr_disk_sz -= s;
    ZEL_CACHE_THROW("m_curr_disk_sz > m_disk_limit", "Create", "Exceeded limit, could not create cache");
  }
  std::unique_ptr<CacheStorage> storage;
  try {
    storage = CreateStorage(path, static_cast<UInt64>(s), m_on_disk && !in_memory, deferred);
  } catch (const DispCacheResourceException& e) {
    m_curr_disk_sz -= s;
    ZEL_CACHE_THROW(e.GetCondition(), "Create", "Could not create file mapping");
  }
  const Int64 real = static_cast<Int64>(storage->Size());
  std::unique_ptr<CacheStorage> old = file.TakeStorage();
  if (old) m_curr_disk_sz -= static_cast<Int64>(old->Size());
  old.reset();
  file.SetStorage(std::move(storage));
  m_curr_disk_sz += real - s;
}

void DispCache::Resize(BasicCacheFile& file, UInt64 n) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  const Int64 old = static_cast<Int64>(file.StorageSize());
  const Int64 aligned = static_cast<Int64>(PageAlign(n));
  m_curr_disk_sz += aligned - old;
  Evict(file.GetPage());
  if (m_curr_disk_sz > static_cast<Int64>(m_disk_limit)) {
    m_curr_disk_sz -= aligned - old;
    ZEL_CACHE_THROW("m_curr_disk_sz > m_disk_limit", "Resize", "Exceeded limit, could not resize cache");
  }
  Int64 real = 0;
  try {
    real = static_cast<Int64>(file.EnsureCapacity(static_cast<UInt64>(aligned)));
  } catch (const DispCacheResourceException&) {
    m_curr_disk_sz -= aligned - old;
    ZEL_CACHE_THROW("&interprocess_exception != 0", "Resize", "Could not Resize file mapping");
  } catch (const std::bad_alloc&) {
    m_curr_disk_sz -= aligned - old;
    ZEL_CACHE_THROW("&interprocess_exception != 0", "Resize", "Could not Resize file mapping");
  }
  m_curr_disk_sz += real - aligned;
}

void DispCache::Dispose(BasicCacheFile& file) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  std::unique_ptr<CacheStorage> storage = file.TakeStorage();
  if (storage) m_curr_disk_sz -= static_cast<Int64>(storage->Size());
}

std::vector<size_t> DispCache::ChooseEvictions(const std::vector<std::pair<Int32, UInt64>>& idle, Int64 current,
                                               UInt64 limit, UInt64 max_idle, Int32 page, bool& distance_stop) {
  std::vector<size_t> chosen;
  distance_stop = false;
  if (idle.empty()) return chosen;
  size_t lo = 0, hi = idle.size() - 1;
  Int64 freed = 0;
  while (lo < hi) {
    if (current - freed <= static_cast<Int64>(limit) && idle.size() - chosen.size() <= max_idle) break;
    if (idle[lo].first == page && idle[hi].first == page) {
      distance_stop = true;
      break;
    }
    const Int64 dlo = std::llabs(static_cast<Int64>(idle[lo].first) - page);
    const Int64 dhi = std::llabs(static_cast<Int64>(idle[hi].first) - page);
    const size_t take = dhi > dlo ? hi-- : lo++;
    chosen.push_back(take);
    freed += static_cast<Int64>(idle[take].second);
  }
  return chosen;
}

void DispCache::Evict(Int32 page) {
  for (;;) {
    if (m_curr_disk_sz <= static_cast<Int64>(m_disk_limit) && m_idle.size() <= m_max_idle_disps) return;
    std::vector<Disp*> order(m_idle.begin(), m_idle.end());
    std::vector<std::pair<Int32, UInt64>> idle;
    for (Disp* d : order) idle.emplace_back(d->GetPage(), d->StorageSize());
    bool distance_stop = false;
    const std::vector<size_t> chosen =
        ChooseEvictions(idle, m_curr_disk_sz, m_disk_limit, m_max_idle_disps, page, distance_stop);
    std::vector<std::shared_ptr<Disp>> dropped;
    for (size_t i : chosen) {
      Disp* d = order[i];
      m_idle.erase(d);
      auto it = m_disps.find(d->GetKey());
      if (it != m_disps.end() && it->second.get() == d) {
        dropped.push_back(it->second);
        m_disps.erase(it);
      }
    }
    dropped.clear();  // their files give their sizes back
    if (chosen.empty() || distance_stop || m_curr_disk_sz <= static_cast<Int64>(m_disk_limit)) return;
  }
}

Int64 DispCache::GetCurrentSize() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_curr_disk_sz;
}
Int32 DispCache::GetParseThreads() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_parse_threads;
}
void DispCache::AddParseThread(Int32 delta) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  m_parse_threads += delta;
}
size_t DispCache::IdleCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_idle.size();
}
size_t DispCache::DispCount() const {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  return m_disps.size();
}
void DispCache::ThreadStarted() {
  std::lock_guard<std::mutex> lock(m_live_mutex);
  ++m_live_threads;
}

void DispCache::ThreadExited(std::weak_ptr<Disp> disp) {
  std::lock_guard<std::mutex> lock(m_live_mutex);
  if (!disp.expired()) m_finished_threads.push_back(std::move(disp));
  if (--m_live_threads == 0) m_live_cv.notify_all();
}

void DispCache::JoinFinishedThreads() {
  // Each listed thread has given back its share of its Disp and only
  // returns; joining it hands its stack back, where an unjoined thread
  // keeps it until the page is dropped. The last few to finish are left
  // for a later call: on a busy machine they may not have run to their
  // end yet, and a reader should not wait for that.
  constexpr size_t kLeftForLater = 4;
  std::vector<std::weak_ptr<Disp>> finished;
  {
    std::lock_guard<std::mutex> lock(m_live_mutex);
    if (m_finished_threads.size() <= kLeftForLater) return;
    const auto split = m_finished_threads.end() - static_cast<std::ptrdiff_t>(kLeftForLater);
    finished.assign(std::make_move_iterator(m_finished_threads.begin()), std::make_move_iterator(split));
    m_finished_threads.erase(m_finished_threads.begin(), split);
  }
  for (std::weak_ptr<Disp>& w : finished)
    if (std::shared_ptr<Disp> d = w.lock()) d->Join();
}

namespace testing_hooks {
void FailParseThreadStarts(Int32 count) { g_failed_thread_starts.store(count); }
void SetMemoryListBudget(UInt64 bytes) { g_memory_list_budget.store(bytes); }
}  // namespace testing_hooks

void DispCache::MakeIdle(Disp* disp) {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  auto it = m_disps.find(disp->GetKey());
  if (it != m_disps.end() && it->second.get() == disp) m_idle.insert(disp);
  m_cv.notify_all();
}

}  // namespace PDF
}  // namespace zel
