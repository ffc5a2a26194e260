// The implementation behind a low-level document handle: it owns the
// object table, the shared null and the missing-object reference, the file
// and its parser, the security handlers, the temporary file, the cache
// invalidator and the locks.
//
// Locks, outermost first: the document lock (RecursiveSharedMutex, taken by
// callers), the table mutex, the object mutex (recursive; guards every
// entry's loaded object), the resource mutex (recursive).
#pragma once

#include <map>
#include <functional>
#include <atomic>
#include <memory>
#include <set>
#include <vector>
#include <mutex>
#include <string>

#include "Common/BasicTypes.h"
#include "Common/RecursiveSharedMutex.h"
#include "Filters/Filter.h"
#include "SDF/Obj.h"
#include "SDF/DocExtension.h"
#include "SDF/DocJBIG2State.h"
#include "SDF/DocParseState.h"
#include "SDF/DocSaveState.h"
#include "SDF/XRefTable.h"

namespace zel {

class UString;

namespace SDF {

class Obj;
class Null;
class Indirect;
class SDFDoc;
class SecurityHandler;
class PasswordHashMemo;
class CacheInvalidator;
class TempFile;
class ObjParser;
class PageNumberCache;
class SharedResourceRegistry;
class PlaceholderTable;
class ObjVisitor;
class iDownloadState;
struct DocSecHdlrInfo;
class iProgressMonitor;
class WriteContext;
class UndoHistory;

class SDFDocImpl {
 public:
  // An empty table (room for 256 entries), the shared null and the
  // missing-object reference. `handle` may be null for a scratch table.
  explicit SDFDocImpl(SDFDoc* handle);
  ~SDFDocImpl();
  SDFDocImpl(const SDFDocImpl&) = delete;
  SDFDocImpl& operator=(const SDFDocImpl&) = delete;

  SDFDoc* GetSDFDoc() const noexcept { return mp_handle; }
  void SetSDFDoc(SDFDoc* handle) noexcept { mp_handle = handle; }

  // ---- object table ----
  // The entry of object number n; the missing-object reference for numbers
  // the table does not hold. Throws "Corrupt PDF" on an empty table.
  Indirect* GetObj(UInt32 obj_num);
  // Adds `obj` as a new indirect object (reusing a free number when the
  // free list offers one); an object of this document is answered as is.
  Indirect* AddObj(Obj* obj);
  // The same for a new object, owned until the table holds it (a template
  // so that AddObj(nullptr) keeps its one meaning).
  template <class T>
  Indirect* AddObj(ObjPtrOf<T> obj) {
    Indirect* entry = AddObj(static_cast<Obj*>(obj.get()));
    obj.release();
    return entry;
  }
  // Frees the entry: its object is deleted, its number heads the free list.
  void FreeObj(Indirect* entry);
  // Exchanges the contents (loaded objects, or kind and offset) of two entries.
  void Swap(Int32 a, Int32 b);
  // Table slot 0: the trailer holder.
  Indirect** GetTrailer();
  // A new table entry (not stored in the table). With `is_new` it starts
  // dirty and changed and enters the modified set.
  Indirect* NewEntry(UInt32 obj_num, UInt32 gen_num, UInt64 offset, UInt32 kind, bool is_new);

  Null* GetSharedNull() const noexcept { return m_shared_null.get(); }
  Indirect* GetMissingObjRef() const noexcept { return m_missing_ref.get(); }
  CacheInvalidator& GetCacheInvalidator() const noexcept { return *m_invalidator; }
  std::recursive_mutex& GetObjMutex() noexcept { return m_obj_mutex; }
  std::recursive_mutex& GetResourceMutex() noexcept { return m_resource_mutex; }
  // The document lock, made on first use.
  Common::RecursiveSharedMutex& GetDocLock();

  // With `page` null, finds the page of `number` (1-based); otherwise the
  // number of `page`. False when there is no such page.
  bool FindPageInCache(Obj*& page, UInt32& number);
  PageNumberCache& GetPageNumberCache();

  // The copy of `obj` (of another document) in this one: with `deep_copy`
  // everything it refers to is copied once; without, its references
  // become the shared null.
  Obj* ImportObj(Obj* obj, bool deep_copy = true);
  // A deep direct copy of `obj` whose references are all the shared null.
  ObjPtr CopyWithoutReferences(const Obj* obj);
  // Copies of the objects of one source document, sharing one cloner so a
  // common object is copied once; objects in `skip` are left out.
  std::vector<Obj*> ImportObjs(const std::vector<Obj*>& obj_list, const std::set<const Obj*>* skip = nullptr);

  // The placeholder objects numbered past the table.
  PlaceholderTable& GetPlaceholders();

  // The shared resources made from this document's objects; callers hold
  // the resource mutex while they use it.
  SharedResourceRegistry& GetSharedResources();
  // Objects owned by the document under a key (deleted with it).
  std::map<std::string, ObjPtr>& GetOwnedObjects() noexcept { return m_owned_objects; }

  // Called when a loaded object is unloaded: drops its shared resources.
  void ForgetSharedResources(Obj* obj);
  // False while no shared resource was ever made: forgetting is then void.
  bool HasSharedResources() const noexcept { return m_has_shared_resources.load(std::memory_order_acquire); }

  // ---- document-level operations ----
  // The trailer's "Root", resolved; throws "Doc root not found".
  Obj* GetRoot();
  // When the saving handler leaves metadata unencrypted: puts /Crypt first
  // in the catalog's metadata stream's Filter (once: filters that already
  // begin with it stay) and answers that stream; null otherwise.
  Obj* AddCryptFilterToMetadata();
  // A saving handler that encrypts metadata takes away an Identity crypt
  // filter the catalog's metadata stream has, so the stream is encrypted.
  void RemoveCryptFilterFromMetadata();
  // Marks every entry reachable from the trailer (and clears the others);
  // references to free entries are repaired to the shared null. Answers
  // how many such references were repaired.
  UInt32 MarkReferencedObjects();
  // Loads every entry in use (slot 1 on) and lets it accept `visitor`.
  void AcceptAll(ObjVisitor& visitor);
  // Exchanges the entries of two slots and renumbers them, marking both dirty.
  void SwapXRefEntries(UInt32 a, UInt32 b);
  // Records the path of the file the document now belongs to; a move from
  // another path is told to the file-move listener.
  void SetFilePath(const std::string& path);
  const std::string& GetFilePath() const noexcept { return m_parse.file_path; }
  // Hands the form's XFA datasets packet to the XFA datasets reader, once
  // and only with full access; failures are soft.
  void InitXFAData();
  // Field values read from the XFA data and not yet written into the
  // fields, by full field name (UTF-8); the forms layer fills and empties it.
  std::map<std::string, ObjPtr>& XFAPendingValues() noexcept { return m_xfa_values; }
  // The progressive-download state (owned; null unless downloading).
  iDownloadState* GetDownloadState() const noexcept { return m_download.get(); }
  // True unless the file is still arriving through a progressive download.
  bool IsComplete() const;
  void SetDownloadState(std::unique_ptr<iDownloadState> state);
  // Holders of the document lock's exclusive side, kept by DocLockGuard.
  UInt32 GetExclusiveCount() const noexcept { return m_exclusive_count; }
  void AddExclusiveHolder() noexcept { ++m_exclusive_count; }
  void RemoveExclusiveHolder() noexcept {
    if (m_exclusive_count) --m_exclusive_count;
  }

  // ---- loading and data sources (the parsing side) ----
  // Reads the object of a non-free entry and attaches it with SetRefObj.
  void LoadObj(Indirect& entry);
  // Rebuilds the cross-reference table by scanning the file (a rebuilder
  // bound to this implementation, for one run).
  void RebuildXRef();
  // The document's file, or null for a document made in memory.
  Filters::Filter* GetFile() const noexcept { return m_file.get(); }
  void SetFile(Filters::Filter::Ptr file) { m_file = std::move(file); }
  // A new reader of the document's temporary file (made on first use).
  Filters::Filter::Ptr OpenTempFileReader();
  // A new writer over the temporary file, positioned at its end.
  Filters::Filter::Ptr GetTempFileWriter();
  // Whether new stream data goes to the temporary file (else to memory);
  // new documents take the process-wide default.
  bool GetNewStreamsToTempFile() const noexcept { return m_new_streams_to_temp; }
  void SetNewStreamsToTempFile(bool on) noexcept { m_new_streams_to_temp = on; }
  static bool GetDefaultNewStreamsToTempFile() noexcept;
  static void SetDefaultNewStreamsToTempFile(bool on) noexcept;

  // ---- security ----
  SecurityHandler* GetSecurityHandler() const noexcept { return m_read_handler.get(); }
  SecurityHandler* GetSavingSecurityHandler() const noexcept { return m_save_handler.get(); }
  void SetSecurityHandler(std::unique_ptr<SecurityHandler> handler);
  void SetSavingSecurityHandler(std::unique_ptr<SecurityHandler> handler);
  // ---- security set-up (DocSecurity.cpp) ----
  // The trailer's /Encrypt dictionary, its /Filter and the summary (R, V,
  // key length in bits); false without a usable /Encrypt.
  bool GetDocSecHdlrInfo(Obj*& encrypt, std::string& filter, DocSecHdlrInfo& info);
  // Installs a handler that opens the document without a password (or
  // through the application's handler); true for an unencrypted document.
  bool InitSecurityHandler(void* custom_data, bool std_only);
  // The hardened password hashes computed for this document, shared by
  // every handler initialised on it.
  std::shared_ptr<PasswordHashMemo> GetPasswordHashMemo();
  bool InitStdSecurityHandler(const UString& password);
  // `length` 0 or less: the bytes end at the first zero byte.
  bool InitStdSecurityHandler(const char* password, Int32 length);
  bool InitStdSecurityHandlerInternal(std::unique_ptr<SecurityHandler> handler, Obj* encrypt);
  // Security changes, a removed handler or the redaction marker (in the
  // trailer or among the document's internal flags) ask for a full save.
  bool SecurityRequiresFullSave();
  void ResetSecurityAfterSave();

  // Strings are encrypted when written unless the saver switched this off
  // (object-stream contents are encrypted as a whole).
  bool IsStringEncryptionOn() const noexcept { return m_string_encryption; }
  void SetStringEncryption(bool on) noexcept { m_string_encryption = on; }
  // The save option that writes every unencrypted string in hexadecimal.
  bool GetHexStrings() const noexcept { return m_hex_strings; }
  void SetHexStrings(bool on) noexcept { m_hex_strings = on; }

  // ---- state kept for the parsers, table operations and savers of SDF/ ----
  XRefTable& GetXRef() noexcept { return m_xref; }
  const XRefTable& GetXRef() const noexcept { return m_xref; }
  // What opening found out about the file (header, repair, conformance).
  DocParseState& GetParseState() noexcept { return m_parse; }
  const DocParseState& GetParseState() const noexcept { return m_parse; }
  DocSaveState& GetSaveState() noexcept { return m_save; }
  // The parser that loads objects from the file (null without a file).
  ObjParser* GetObjParser() const noexcept { return m_obj_parser.get(); }
  void SetObjParser(std::shared_ptr<ObjParser> parser) noexcept { m_obj_parser = std::move(parser); }

 private:
  XRefTable m_xref;
  SDFDoc* mp_handle;
  std::recursive_mutex m_obj_mutex;
  std::recursive_mutex m_resource_mutex;
  std::unique_ptr<CacheInvalidator> m_invalidator;
  std::unique_ptr<PageNumberCache> m_page_cache;
  std::mutex m_page_cache_mutex;
  std::unique_ptr<SharedResourceRegistry> m_shared_resources;
  // Set once the registry exists: until then forgetting takes no lock.
  std::atomic<bool> m_has_shared_resources{false};
  std::unique_ptr<PlaceholderTable> m_placeholders;
  std::map<std::string, ObjPtr> m_owned_objects;
  std::unique_ptr<Null> m_shared_null;
  std::unique_ptr<Indirect> m_missing_ref;
  std::unique_ptr<Common::RecursiveSharedMutex> m_doc_lock;
  std::mutex m_doc_lock_mutex;
  UInt32 m_exclusive_count = 0;
  std::unique_ptr<SecurityHandler> m_read_handler;
  std::unique_ptr<SecurityHandler> m_save_handler;
  std::shared_ptr<PasswordHashMemo> m_hash_memo;
  std::mutex m_hash_memo_mutex;
  Filters::Filter::Ptr m_file;
  std::shared_ptr<TempFile> m_temp_file;
  bool m_new_streams_to_temp = GetDefaultNewStreamsToTempFile();
  std::unique_ptr<iDownloadState> m_download;
  std::string m_file_path_copy;
  bool m_string_encryption = true;
  bool m_hex_strings = false;
  // Shared only so that this header needs no parser definition.
  std::shared_ptr<ObjParser> m_obj_parser;
  DocParseState m_parse;
  std::map<std::string, ObjPtr> m_xfa_values;
  DocSaveState m_save;

 public:
  // ---- saving (SDFDocImplSave.cpp, IncrementalSave.cpp) ----
  // The in-memory state dictionary, made on first use; never written.
  Obj* GetInternalState();
  // True while the redaction marker is set (state dictionary or trailer).
  bool HasRedactionMarker();
  void RemoveRedactionMarker();
  // Writes the document into `out`, whose first byte lies at file offset
  // `base`: a whole file, or with e_incremental one update section. True
  // when bytes were written. Entry offsets change only once all is flushed.
  bool SaveToStreamImpl(Filters::Filter& out, UInt64 base, UInt32 flags, iProgressMonitor* progress,
                        const char* header, WriteContext* ctx);
  // Checks and adjusts save flags before anything is written.
  void ConfirmIncremental(UInt32& flags);
  // The size of the source an update is appended to (0 without source).
  UInt64 GetSourceSize();
  // The attached source as a MultipleFilterAdaptor (made on first use).
  Filters::Filter* GetStitchedFilter();
  // Writes an update behind the source into `dest`: the whole new file,
  // or with e_incremental_data_only only the update appended at its end.
  void IncrementalSaveImpl(Filters::Filter& dest, UInt32 flags, iProgressMonitor* progress, const char* header);
  // Replaces the document's source and parser (null: detaches).
  void ReOpen(Filters::Filter::Ptr stream);

  // ---- undo (DocSnapshotSource.h) ----
  // Starts recording undo states (the current objects are the base); a
  // second call answers the same history.
  UndoHistory& EnableUndo(UInt32 max_states = 536870400);
  // Null while the document records no undo states.
  UndoHistory* GetUndoHistory() const noexcept { return m_undo.get(); }
  void DisableUndo() noexcept;

  // ---- file helpers ----
  // True when `f` is the document's file or, for a stitched file, one of
  // its parts; without a file true only for null.
  bool IsFileFilter(const Filters::Filter* f);
  static Filters::Filter::Ptr OpenMappedFile(const std::string& path);
  // The MappedFile behind `f` (the first part of a stitched file), or null.
  static Filters::Filter* FindMappedFile(Filters::Filter* f);
  // Refreshes the mapping of a mapped file after it changed on disk.
  void RemapFile();
  // Copies the whole file into `out` and flushes.
  void CopyFileTo(Filters::Filter& out);
  // Clears the mark bit of every loaded entry.
  void ClearSaveMarks();

  // The images waiting for JBIG2 encoding at the next save, with the
  // encoder settings image creation recorded.
  DocJBIG2State& GetJBIG2State() noexcept { return m_jbig2; }

  // The state a higher layer keeps for this document, made by `make` on
  // the first call; later calls answer the same object.
  DocExtension& GetExtension(const std::function<std::unique_ptr<DocExtension>()>& make);

  // The display-list cache of this document, made by `make` on first use
  // (under a process-wide mutex); null when `make` answers null.
  DocExtension* GetDispListCache(const std::function<std::unique_ptr<DocExtension>()>& make);
  // Null when no cache was made.
  DocExtension* FindDispListCache() const;
  // The display-list cache settings: the byte budget of all its storage
  // (0 turns caching off) and whether it maps files on disk. Documents
  // start with the process-wide defaults (512 MiB, on disk).
  UInt64 GetDispCacheLimit() const noexcept { return m_disp_cache_limit; }
  void SetDispCacheLimit(UInt64 bytes) noexcept { m_disp_cache_limit = bytes; }
  bool GetDispCacheOnDisk() const noexcept { return m_disp_cache_on_disk; }
  void SetDispCacheOnDisk(bool on) noexcept { m_disp_cache_on_disk = on; }
  static UInt64 GetDefaultDispCacheLimit() noexcept;
  static void SetDefaultDispCacheLimit(UInt64 bytes) noexcept;
  static bool GetDefaultDispCacheOnDisk() noexcept;
  static void SetDefaultDispCacheOnDisk(bool on) noexcept;

 private:
  std::mutex m_extension_mutex;
  std::unique_ptr<DocExtension> m_extension;
  std::unique_ptr<DocExtension> m_disp_cache;
  UInt64 m_disp_cache_limit = GetDefaultDispCacheLimit();
  bool m_disp_cache_on_disk = GetDefaultDispCacheOnDisk();
  DocJBIG2State m_jbig2;
  std::unique_ptr<UndoHistory> m_undo;
};

}  // namespace SDF
}  // namespace zel
