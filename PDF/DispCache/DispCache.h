// The per-document display-list cache.
//
// One Disp per cached page owns a parse thread, the page's two cache files
// and one DispView per content object parsed for the page (the page, and
// each form, pattern, soft-mask group and Type 3 glyph procedure met while
// parsing it). Readers get the page's view, pull published bytes from it
// with Next while the thread is still writing, and release it. Storage of
// all Disps stays within a byte budget; idle Disps are evicted farthest
// page first.
//
// Locks, outermost first: the cache mutex, a Disp's reader lock, a view's
// lock; a cache file's own mutex is a leaf. The parse thread holds the
// document's read lock (taken without waiting) for its whole parse; no lock
// is held while a thread is joined.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Exception.h"
#include "PDF/DispCache/CacheException.h"
#include "PDF/DispCache/CacheFiles.h"
#include "PDF/DispCache/DispCacheIdentifier.h"
#include "PDF/DispCache/DispListWriter.h"
#include "SDF/DocExtension.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Disp;
class DispCache;
class TextArrayStore;
class ContentResources;
class Element;
class CachedImage;
class CachedImageHold;
struct CachedImageRequest;

// The list of one content object, as its readers see it: closed ranges of
// the content file, then the open range [published end, write end).
class DispView {
 public:
  // Where a reader stands: the range it reads and the bytes it consumed
  // there. The chunk it was given stays mapped through `pin`.
  struct Position {
    size_t range = 0;
    UInt64 offset = 0;
    CacheStorageViewPtr pin;
  };

  // `file` holds the view's bytes: the page's content file, or the file
  // of the lists built after the page's parse.
  DispView(SDF::Obj* obj, Disp* owner, ContentCacheFile* file) : mp_obj(obj), mp_disp(owner), mp_file(file) {}

  // The next readable bytes after those already handed out, waiting for
  // the parse when it has not got there. Both null at the end of the list
  // (or with `no_wait` when nothing is published yet). Throws the stored
  // parse error, or CacheException when caching failed for this view.
  void Next(Position& pos, const Byte*& begin, const Byte*& end, bool no_wait = false);

  SDF::Obj* GetObj() const noexcept { return mp_obj; }
  Disp* GetDisp() const noexcept { return mp_disp; }
  bool IsDone() const;
  bool IsFailed() const;
  bool HasError() const;

 private:
  friend class Disp;
  // The parse side, each under the view lock and waking the readers.
  void SetEnds(UInt64 published, UInt64 write_end);
  void SetWriteEnd(UInt64 write_end);
  void CloseOpenRange(UInt64 next_start);
  void MarkDone();
  void MarkFailed(UInt64 write_end);
  void StoreError(const Common::Exception& e, UInt64 write_end);

  SDF::Obj* mp_obj;
  Disp* mp_disp;
  ContentCacheFile* mp_file;
  // How long a reader waits for a parse thread to take up its page before
  // it parses the page itself.
  static constexpr Int64 kClaimWaitMicros = 0;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  UInt64 m_write_end = 0;
  UInt64 m_published_end = 0;
  bool m_error = false;
  bool m_caching_failed = false;
  bool m_done = false;
  std::unique_ptr<Common::Exception> m_stored_error;
  std::vector<std::pair<UInt64, UInt64>> m_closed;
};

class Disp : public IListSink, public std::enable_shared_from_this<Disp> {
 public:
  Disp(DispCache* cache, SDF::Obj* key, Int32 page, UInt64 generation, const std::string& folder, bool on_disk);
  ~Disp() override;

  SDF::Obj* GetKey() const noexcept { return mp_key; }
  Int32 GetPage() const noexcept { return m_page; }
  UInt64 GetGeneration() const noexcept { return m_generation; }
  bool IsInvalid() const { return m_identifier.IsInvalid(); }

  // Makes (or remakes) the view of `obj` and, on the first call, hands the
  // page's parse to one of the cache's parse workers, or with `parse_here`
  // leaves it to the page's first reader, who needs the page now: parsing
  // on the reader's thread costs no hand-over and no wake-up per published
  // range. Answers the view.
  DispView* StartParse(SDF::Obj* obj, bool parse_here = false);
  // The view of `obj`, or null.
  DispView* FindView(SDF::Obj* obj) const;
  // The view of nested content, made when missing (parse thread only).
  DispView* FindOrParseView(SDF::Obj* obj, bool& made);
  // Parses one content object into its view; re-entered for nested content.
  void DoParse(DispView* view, const ContentResources* resources, const std::set<SDF::Obj*>& recursion);
  // Ends a view without content (nesting past the bounds).
  void DoParseEmpty(DispView* view) { view->MarkDone(); }
  // The view of a Type 3 glyph procedure, its list built now, on the
  // calling reader's thread, when no reader has entered the glyph before:
  // the page's parse lists no glyphs (most are never entered by readers
  // that do not draw). `resources` and `recursion` are those of the level
  // that shows the glyph, `depth` its nesting depth below the page. The
  // list goes to a file of its own, as the page's file may be being stored
  // meanwhile; a list that cannot be built reads as failed.
  DispView* ParseGlyph(SDF::Obj* glyph, const ContentResources& resources, const std::set<SDF::Obj*>& recursion,
                       Int32 depth);
  DispCache* GetCache() const noexcept { return mp_cache; }

  // Whether a thread has taken up the page's parse.
  bool ParseClaimed() const noexcept { return m_claimed.load(std::memory_order_acquire); }
  // Takes up the page's parse on the calling thread unless a thread has;
  // false when one had.
  bool ParseHere();

  // `thread`: the reference of the page's parse task, held from its start
  // to its end.
  void AddRef(bool thread = false);
  void Release(bool thread = false);
  void RequestStop();
  bool StopRequested() const noexcept { return m_stop.load(std::memory_order_relaxed); }
  bool ThreadFinished() const noexcept { return m_finished.load(); }
  bool ThreadStarted() const noexcept { return m_started; }
  // Waits until the page's parse task has run to its end; a task no worker
  // has taken up yet runs here instead. Returns at once on the thread that
  // runs the task.
  void Join();
  // The worker's entry: runs the parse task unless it ran already.
  void RunTask(std::shared_ptr<Disp> self);
  // The worker's entry for a list parsed on a reader's thread: stores the
  // segment still in memory in the page's file, then closes the file when
  // no reader holds the page.
  void StoreList();
  Int64 UseCount() const;
  // The references readers hold: the use count less the parse task's.
  Int64 ReaderCount() const;

  // The record of the image element `e` (or, `main_record` false, of its
  // mask) for a reader of this page, with its levels' buffer in the image
  // file: a record made for an earlier request of the same object, output
  // channels, variant and levels (and colour-space kind, for images that
  // are neither masks nor colour) is handed out again; otherwise a new one
  // replaces it. Inline images and images the file cannot hold get a new
  // record without a buffer. The buffer holds at least the request's
  // `level_bytes` (a record handed out again gets a larger buffer when it
  // asks for more), or the estimate of the levels; a request without
  // `with_buffer` leaves a new record without one. The holder locks the
  // record.
  CachedImageHold GetCachedImage(Element& e, bool main_record, const CachedImageRequest& request,
                                 const void* reader);
  size_t CachedImageCount() const;

  ContentCacheFile& GetContentFile() noexcept { return m_content; }
  ContentCacheFile& GetGlyphFile() noexcept { return m_glyphs; }
  ImageCacheFile& GetImageFile() noexcept { return m_image; }
  UInt64 StorageSize() const { return m_content.StorageSize() + m_glyphs.StorageSize() + m_image.StorageSize(); }

  // Nesting bounds of one page's parse: the element reader's, so that both
  // readers number the same elements.
  Int32& Depth() noexcept { return m_depth; }
  UInt32& NestedEntries() noexcept { return m_nested_entries; }
  // Objects the lists refer to that the builder took off its operand stack;
  // `colour_space` marks a colour-space operand, the only kind whose
  // records do not tell an owned object from a resource.
  void KeepObject(SDF::Obj* obj, bool colour_space = false);
  // Whether `obj` is a colour-space operand the lists own rather than a
  // colour-space resource.
  bool IsKept(SDF::Obj* obj) const;
  // The operands of TJ records, kept with the lists (filled on the parse
  // thread only).
  TextArrayStore& GetTextArrays();

  // IListSink
  void GetWriteWindow(UInt64 offset, UInt64 need, Byte*& begin, Byte*& end, UInt64& begin_offset) override;
  void PublishEnd(UInt64 end_offset) override;
  void CloseOpenRange(UInt64 next_start) override;
  UInt64 GetWriteOffset() const override { return m_write_offset; }
  void SetWriteOffset(UInt64 offset) override { m_write_offset = offset; }

 private:
  void Run(std::shared_ptr<Disp> self, DispView* view);
  // The page's whole parse, on whichever thread took it up (`on_task`: the
  // page's parse task, which stores the list itself).
  void ParseAll(DispView* view, bool on_task);

  DispCache* mp_cache;
  SDF::Obj* mp_key;
  Int32 m_page;
  UInt64 m_generation;
  std::string m_folder;
  bool m_on_disk;
  DispView* mp_current = nullptr;
  DispView* mp_start_view = nullptr;
  std::atomic<bool> m_claimed{false};
  mutable std::mutex m_views_mutex;
  std::map<SDF::Obj*, std::unique_ptr<DispView>> m_views;
  mutable std::mutex m_reader_lock;
  Int64 m_use_count = 0;
  bool m_thread_ref = false;  // the parse task holds one of the uses
  ContentCacheFile m_content;
  // The lists built after the page's parse (glyphs entered by readers), in
  // memory: the content file is stored by a worker once the page's parse
  // is done, and nothing may be added to it then. Late parses run one at
  // a time, after the page's parse (`m_page_parsed`), and then own the
  // write position: `mp_write_file` and `m_write_offset` are theirs.
  ContentCacheFile m_glyphs;
  ContentCacheFile* mp_write_file = &m_content;
  UInt64 m_glyphs_offset = 0;
  std::mutex m_late_mutex;
  std::condition_variable m_late_cv;
  bool m_page_parsed = false;
  // Where the page's parse ended in the content file, for its store.
  UInt64 m_list_end = 0;
  void PageParsed(UInt64 list_end);
  ImageCacheFile m_image;
  // The cached image records by request key, under the image lock (taken
  // outside the cache mutex: the image file's budget changes take that).
  // Each record keeps its level buffer mapped itself.
  struct CachedImageEntry {
    std::shared_ptr<CachedImage> image;
    Int32 device_channels = 0;
    bool variant = false;
    Int32 first_level = 0;
    Int32 last_level = 0;
    Int32 cs_kind = 0;
  };
  mutable std::mutex m_image_lock;
  std::map<std::pair<UInt64, UInt64>, CachedImageEntry> m_cached_images;  // by key and tag
  // A new buffer of `bytes` for the record under `key`; empty when the
  // budget or the file refuses it. Takes neither the image lock nor a
  // record lock.
  ImageCacheFile::Buffer NewLevelBuffer(UInt64 key, UInt64 bytes, const void* reader);
  UInt64 m_write_offset = 0;
  // The parse task: taken (by a worker or by Join) once; done, under the
  // join mutex, once it has run to its end.
  std::atomic<bool> m_task_taken{false};
  std::mutex m_join_mutex;
  std::condition_variable m_join_cv;
  bool m_task_done = false;
  std::thread::id m_runner;
  bool m_started = false;
  std::atomic<bool> m_finished{false};
  std::atomic<bool> m_stop{false};
  // A worker is to store the list (under the reader lock): the last
  // reader's release leaves the content file open for it.
  bool m_store_queued = false;
  UInt64 m_memory_list = 0;  // bytes of the list kept in memory
  DispCacheIdentifier m_identifier;
  Int32 m_depth = 0;
  UInt32 m_nested_entries = 0;
  mutable std::mutex m_kept_mutex;
  std::vector<SDF::Obj*> m_kept;
  std::set<SDF::Obj*> m_kept_set;
  std::unique_ptr<TextArrayStore> m_text_arrays;
};

class DispCache : public SDF::DocExtension {
 public:
  static constexpr UInt64 kContentFileSize = 262144;
  static constexpr UInt64 kMaxIdleDisps = 500;

  // With `on_disk`, names the private cache folder below the scratch folder
  // (a scratch folder that cannot be made is a CacheException); the folder
  // itself is made with the first file stored in it.
  DispCache(UInt64 disk_limit, bool on_disk);
  ~DispCache() override;

  // The document's cache, made on first use with the document's settings;
  // null when the document has caching off (limit 0).
  static DispCache* GetDispListCache(SDF::SDFDoc& doc);
  static DispCache* FindDispListCache(SDF::SDFDoc& doc);
  // Whether readers of `doc` should replay from the cache.
  static bool IsCacheEnabled(SDF::SDFDoc& doc);

  // The page's view, starting its parse when needed; `hold` keeps its Disp.
  // With `parse_here` a page not parsed yet is parsed by its first reader
  // (see Disp::StartParse).
  DispView* GetDispView(SDF::Obj* key, const void* reader, std::shared_ptr<Disp>& hold, bool parse_here = false);
  void ReleaseDispView(const void* reader, const std::shared_ptr<Disp>& disp);
  // The view of `content` in the page's Disp.
  DispView* FindDispView(SDF::Obj* key, SDF::Obj* content);
  // Stops and drops the page's Disp when more than one parse runs.
  void CancelDisp(SDF::Obj* key);
  // Stops and drops the page's Disp (its content was changed). Throws when
  // a reader still holds a view of it, instead of waiting for ever.
  void RemoveDisp(SDF::Obj* key);
  // Stops every running parse and drops the Disps concerned.
  void StopParses();

  // Budget: reserves and creates the storage of a cache file; a `deferred`
  // disk file is made when its bytes are first stored.
  // `in_memory` keeps the file's storage in memory whatever the cache's
  // switch says.
  void Create(BasicCacheFile& file, const std::string& path, UInt64 size, Int32 page, bool deferred = false,
              bool in_memory = false);
  void Resize(BasicCacheFile& file, UInt64 n);
  // Gives back a cache file's storage.
  void Dispose(BasicCacheFile& file);

  // The eviction choice over the idle pages (ordered by page): the indices
  // taken, in order. `distance_stop` tells the pass stopped because both
  // ends lay on `page`.
  static std::vector<size_t> ChooseEvictions(const std::vector<std::pair<Int32, UInt64>>& idle, Int64 current,
                                             UInt64 limit, UInt64 max_idle, Int32 page, bool& distance_stop);

  const std::string& GetCacheDir() const noexcept { return m_cache_dir; }
  // Makes the cache folder unless it was made already; a CacheException
  // when it cannot be. Called before a file is made in it.
  void EnsureFolder();
  bool HasFolder() const;
  // Lists written in memory that stay there instead of going to their
  // files: a small document's pages then cost no file, no folder and no
  // worker. Up to `kMemoryListBytes` of lists per cache (the lists cut to
  // their bytes), the pages parsed first; the lists of later pages and
  // lists of more than one segment are stored as ever. True when the
  // `bytes` of a list were taken; `ReleaseMemoryList` gives them back.
  bool TakeMemoryList(UInt64 bytes);
  void ReleaseMemoryList(UInt64 bytes);
  static constexpr UInt64 kMemoryListBytes = 2u << 20;
  // The worker threads started so far (for tests).
  size_t WorkerCount() const;
  bool IsOnDisk() const noexcept { return m_on_disk; }
  UInt64 GetDiskLimit() const noexcept { return m_disk_limit; }
  Int64 GetCurrentSize() const;
  Int32 GetParseThreads() const;
  void AddParseThread(Int32 delta);
  size_t IdleCount() const;
  size_t DispCount() const;
  void MakeIdle(Disp* disp);
  // Parse threads count themselves out as their very last step, so the
  // cache outlives a detached thread that destroyed its own Disp.
  void ThreadStarted();
  // `disp` (when still alive) is joined by the next reader that asks for a
  // page, so finished threads do not pile up over a long document.
  void ThreadExited(std::weak_ptr<Disp> disp);
  void JoinFinishedThreads();
  std::recursive_mutex& GetMutex() noexcept { return m_mutex; }

 private:
  struct IdleOrder {
    bool operator()(const Disp* a, const Disp* b) const;
  };
  std::shared_ptr<Disp> AddDisp(SDF::Obj* key, UInt64 generation);
  void Evict(Int32 page);
  void StopAndDrop(std::shared_ptr<Disp> disp, std::unique_lock<std::recursive_mutex>& lock);

  mutable std::recursive_mutex m_mutex;
  std::condition_variable_any m_cv;
  std::map<SDF::Obj*, std::shared_ptr<Disp>> m_disps;
  std::string m_cache_dir;
  mutable std::mutex m_folder_mutex;
  bool m_folder_made = false;
  UInt64 m_memory_lists = 0;  // under m_mutex
  std::set<Disp*, IdleOrder> m_idle;
  UInt64 m_disk_limit;
  UInt64 m_max_idle_disps = kMaxIdleDisps;
  Int64 m_curr_disk_sz = 0;
  bool m_on_disk;
  Int32 m_parse_threads = 0;
  std::mutex m_live_mutex;
  std::condition_variable m_live_cv;
  Int32 m_live_threads = 0;
  std::vector<std::weak_ptr<Disp>> m_finished_threads;
  // The parse workers, started as tasks come while none is idle (at most
  // kMaxParseWorkers): a thread made for each page costs more than the
  // parse of many pages on a busy machine. They stop with the cache.
  static constexpr size_t kMaxParseWorkers = 4;
  // Queued stores that wake a worker, how often an idle worker looks for
  // stores once there were some, and for how many looks in a row without
  // any it goes on.
  static constexpr size_t kStoreBatch = 16;
  static constexpr int kStorePollMillis = 20;
  static constexpr int kIdlePolls = 25;
  size_t m_unwoken_stores = 0;
  bool m_store_polling = false;
  int m_idle_polls = 0;
  void WorkerLoop();
  mutable std::mutex m_worker_mutex;
  std::condition_variable m_worker_cv;
  struct Task {
    std::shared_ptr<Disp> disp;
    bool store = false;  // StoreList instead of the parse
  };
  std::deque<Task> m_tasks;
  std::vector<std::thread> m_workers;  // under m_worker_mutex
  size_t m_idle_workers = 0;
  bool m_stop_workers = false;

 public:
  // Queues the parse task of `disp` (or with `store` its StoreList); false
  // when no worker can be had.
  bool SubmitParse(std::shared_ptr<Disp> disp, bool store = false);
};

namespace testing_hooks {
// The next `count` parse threads fail to start, as when the process has no
// room for another thread.
void FailParseThreadStarts(Int32 count);
// The bytes of lists every cache keeps in memory from now on
// (DispCache::kMemoryListBytes at start).
void SetMemoryListBudget(UInt64 bytes);
}  // namespace testing_hooks

}  // namespace PDF
}  // namespace zel
