// The public handle of a low-level document: a reference-counted owner of
// its SDFDocImpl, with the trailer, the catalog and the creation of new
// indirect objects. A document is either new and empty or opened over a PDF
// file (a filter chain or a buffer) whose objects load on demand; opening
// reads the cross-reference data and, when that fails or the page tree is
// unusable, rebuilds the table by scanning the file.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Common/RefCountedObject.h"
#include "Filters/Filter.h"
#include "SDF/Conformance.h"
#include "SDF/Obj.h"

namespace zel {
class UString;
namespace Common {
class IntKeyedRegistry;
class RecursiveSharedMutex;
}  // namespace Common
namespace SDF {

class SDFDocImpl;
class Dict;
class DocExtension;
class DocJBIG2State;
class iProgressMonitor;
class SharedResourceRegistry;
class ObjVisitor;

class SDFDoc : public RefCountedObject {
 public:
  // Save flags; bits may be combined.
  enum SaveOptions : UInt32 {
    e_incremental = 0x01,           // append one update section
    e_prune_unreferenced = 0x02,    // leave out objects the trailer cannot reach
    e_strings_as_hex = 0x04,        // unencrypted strings in hexadecimal
    e_no_xref_section = 0x08,       // no "startxref" (and no classic table)
    e_linear_layout = 0x10,         // linearized layout
    e_classic_xref = 0x20,          // no object streams, no cross-reference stream
    e_incremental_data_only = 0x8000,  // deliver the update alone
  };

  // A new, empty document: entry 0 holds the trailer (free, generation
  // 65535), entry 1 the document information dictionary.
  SDFDoc();
  // Opens the bytes of `input`, which the constructor takes out of the
  // holder. check_pages: verify the page tree (a bad one makes it rebuild).
  // conformance_level: 0 for none, 1 to 11 for the PDF/A parts.
  explicit SDFDoc(Filters::Filter::Ptr& input, bool check_pages = true, Int32 conformance_level = 0);
  // Opens a private copy of `size` bytes.
  SDFDoc(const void* data, UInt64 size, bool check_pages = true, Int32 conformance_level = 0);
  ~SDFDoc() override;
  SDFDoc(const SDFDoc&) = delete;
  SDFDoc& operator=(const SDFDoc&) = delete;

  virtual const char* GetClassName() const { return "SDFDoc"; }
  const char* RefCountedClassName() const noexcept override { return "SDFDoc"; }

  // The implementation, for the classes of SDF/ (and their tests); the
  // layers above use the operations of the handle.
  SDFDocImpl& GetImpl() const noexcept { return *mp_impl; }
  // The trailer holder (table entry 0).
  Indirect* GetTrailer() const;
  // The entry in main slot n, or null beyond the table (never the
  // missing-object reference).
  Indirect* FindEntry(UInt32 obj_num) const;
  // The catalog; throws "Doc root not found".
  Obj* GetRoot() const;
  UInt32 XRefSize() const;
  // True when the cross-reference data had to be rebuilt.
  bool IsRepaired() const;
  // True when the trailer names an encryption dictionary that no security
  // handler has unlocked: strings and streams cannot be decrypted yet.
  bool NeedsAuthorization() const;
  // Shortcuts over the implementation's table.
  Indirect* GetObj(UInt32 obj_num) const;
  Indirect* AddObj(Obj* obj);
  // The same for a new object, owned until the table holds it (a template
  // so that AddObj(nullptr) keeps its one meaning).
  template <class T>
  Indirect* AddObj(ObjPtrOf<T> obj) {
    Indirect* entry = AddObj(static_cast<Obj*>(obj.get()));
    obj.release();
    return entry;
  }
  void FreeObj(Indirect* entry);

  Indirect* CreateIndirectArray(UInt32 capacity = 0);
  Indirect* CreateIndirectDict();
  Indirect* CreateIndirectName(const char* text);
  Indirect* CreateIndirectString(const Byte* bytes, UInt32 length);
  // New indirect streams with a new dictionary: the bytes pass through the
  // encoder chain (taken over, may be null), which sets "Filter".
  Indirect* CreateIndirectStream(const Byte* data, UInt64 size, Filters::Filter::Ptr encoder = nullptr);
  Indirect* CreateIndirectStream(StringRef bytes, Filters::Filter::Ptr encoder = nullptr);
  // The stream of everything `source` yields, with `dict` (taken over; a new
  // one when null) as its dictionary.
  Indirect* CreateIndirectStream(Filters::Filter& source, Dict* dict = nullptr);
  // A copy of `obj` (and, with `deep_copy`, of everything it refers to) in
  // this document.
  Obj* ImportObj(Obj* obj, bool deep_copy = true);
  // Copies of objects of one source document that share one cloner, so an
  // object they have in common is copied once; objects in `skip` are left out.
  std::vector<Obj*> ImportObjs(const std::vector<Obj*>& obj_list, const std::set<const Obj*>* skip = nullptr);
  // Root / Names / key, or null at the first missing step.
  Obj* FindNamesEntry(const char* key) const;
  // The same with the key as a name; false when there is none.
  bool FindNamesEntry(const Name& key, Obj*& result) const;
  // The catalog's NeedsRendering is true and the page tree's Count is 1 or absent.
  bool HasSinglePageNeedsRendering() const;
  // The catalog's AcroForm dictionary has a calculation order ("CO").
  bool HasCalculationOrder() const;
  // A new 16-byte file identifier: the MD5 digest of the table size, the
  // trailer's address, the time and random values.
  void GenerateFileID(std::vector<Byte>& out);
  // Puts `font_name` into the resources' Font dictionary (made when
  // missing), referring to the document's one replacement font (Type 1
  // Helvetica, WinAnsiEncoding), and answers that font; null when either
  // argument is null.
  Obj* CreateAndAddReplacementFontDictToResourceDict(Obj* resource_dict, const char* font_name);

  // Exchanges the contents (loaded objects, or kind and offset) of two
  // entries of the object table; numbers and generations stay in place.
  void Swap(Int32 a, Int32 b);
  // Loads every object in use, in object-number order, and lets each
  // accept `visitor` (the visitor decides whether to descend).
  void AcceptAll(ObjVisitor& visitor);
  // The entry of the page placeholder: a blank page with its own resources,
  // made on first use.
  Indirect* GetDummyPage();
  // The Helvetica Type 1 font placeholder that content naming a missing
  // font is drawn with; made afresh once it was changed.
  Indirect* GetDefaultFontObj();
  // True when the document reads its objects from a file (one made in
  // memory has none).
  bool HasFile() const;
  // A count that grows with every change of an object of the document.
  UInt64 GetChangeCount() const;
  // A count that grows whenever a loaded object is let go (unloaded or
  // destroyed): pointers into objects kept across calls stay good while
  // it, and the change count, stand still.
  UInt64 GetReleaseCount() const;
  // With `page` null, finds the page of `number` (1-based); otherwise the
  // number of `page`. False when there is no such page.
  bool FindPageInCache(Obj*& page, UInt32& number) const;
  // The document lock (made on first use): readers hold it shared, a
  // change of the document holds it exclusively.
  Common::RecursiveSharedMutex& GetDocLock() const;
  // False while the file is still arriving through a progressive download.
  bool IsComplete() const;
  // Page `number` (1-based) as far as the download has it; null when the
  // document is not downloading, for 0, past the page table and while the
  // page's object has not arrived.
  Obj* GetPageForDownload(unsigned number) const;
  // False while only part of the file is at hand.
  bool HasFullAccess() const;

  // ---- security ----
  // Installs the security handler that the /Encrypt dictionary names, given
  // `custom_data` for the application's handlers (with `std_only` only the
  // standard and the library's own handlers); true when the document may
  // be read without a password. Unknown filters let their exception through.
  bool InitSecurityHandler(void* custom_data = nullptr, bool std_only = false);
  // Unlocks the document with a password given as text (turned into the
  // bytes the revision uses) or as `length` bytes (0 or less: up to the
  // first zero byte); true when the document may be read.
  bool InitStdSecurityHandler(const UString& password);
  bool InitStdSecurityHandler(const char* password, Int32 length);

  // ---- conformance checking ----
  // The PDF/A level the document is checked against (SDF/Conformance.h);
  // opening sets it.
  Int32 GetConformanceLevel() const;
  void SetConformanceLevel(Int32 level);
  // Records `finding` when the level lies in the window; recording never
  // changes a result.
  void RecordFinding(Finding finding, LevelWindow levels);
  // The codes of the findings recorded so far, in ascending order, and the
  // log that holds them; ClearFindings forgets them.
  std::set<Int32> GetFindings() const;
  const Common::IntKeyedRegistry& GetFindingLog() const;
  void ClearFindings();

  // ---- state of the higher layers ----
  // The resources (fonts, colour spaces, functions, shadings) made from this
  // document's objects; callers hold the resource mutex while they use them.
  std::recursive_mutex& GetResourceMutex() const;
  SharedResourceRegistry& GetSharedResources() const;
  // Drops the shared resources made from `obj`, before it is unloaded.
  void ForgetSharedResources(Obj* obj);
  // False while no shared resource was ever made: there is none to forget.
  bool HasSharedResources() const;
  // An object the document owns under `key` (deleted with the document), or
  // null; SetOwnedObject stores one, replacing any earlier, and answers it.
  Obj* FindOwnedObject(const std::string& key) const;
  Obj* SetOwnedObject(const std::string& key, ObjPtr obj);
  // The state a higher layer keeps for this document, made by `make` on the
  // first call; later calls answer the same object.
  DocExtension& GetExtension(const std::function<std::unique_ptr<DocExtension>()>& make);
  // The form's XFA data: InitXFAData reads the datasets packet once (with
  // full access; failures are soft) into the values waiting, by full field
  // name, to be written into the fields, which the forms layer empties.
  void InitXFAData();
  std::map<std::string, ObjPtr>& XFAPendingValues();
  // The images waiting for JBIG2 encoding at the next save.
  DocJBIG2State& GetJBIG2State();
  // The display-list cache of this document, made by `make` on first use;
  // null when `make` answers null. FindDispListCache: null before then.
  DocExtension* GetDispListCache(const std::function<std::unique_ptr<DocExtension>()>& make);
  DocExtension* FindDispListCache() const;
  // The byte budget of the display-list cache (0: caching is off), and
  // whether it may keep its data in files on disk (never for a document
  // read through a security handler: decrypted content stays in memory).
  UInt64 GetDispCacheLimit() const;
  bool MayCacheOnDisk() const;

  // Does nothing for a plain document; the linearizing subclass overrides it.
  virtual void Linearize() {}
  // Reorders the objects for a linearized save; nothing for a plain document.
  virtual void LinO(bool use_object_streams) { (void)use_object_streams; }

  // Saves to a file (UTF-8 path). The file at the path is replaced only once
  // the new one is complete; afterwards the document reads from it.
  virtual void SaveToPath(const std::string& path, UInt32 flags, iProgressMonitor* progress = nullptr,
                          const char* header = "%PDF-1.7");
  // Saves into memory owned by the document, valid until the next save or
  // the document's end; afterwards the document reads from it.
  virtual void SaveToBuffer(const Byte*& out_buf, UInt64& out_size, UInt32 flags,
                            iProgressMonitor* progress = nullptr, const char* header = "%PDF-1.7");
  // Saves into a caller's filter and reads from it afterwards.
  virtual void SaveToFilter(Filters::Filter& dest, UInt32 flags, iProgressMonitor* progress = nullptr,
                            const char* header = "%PDF-1.7");
  // Saves into the document's own temporary file (made once and kept).
  void SaveToTempFile(UInt32 flags, iProgressMonitor* progress = nullptr, const char* header = "%PDF-1.7");
  // A signature made outside the library, written as hexadecimal over the
  // start of the Contents placeholder of `field`'s signature dictionary in
  // an otherwise unchanged copy of the current file (so byte ranges
  // computed before stay valid); afterwards the document reads the copy.
  virtual void SaveCustomSignatureToPath(const Byte* signature, UInt64 count, Obj* field, const std::string& path);
  virtual void SaveCustomSignatureToBuffer(const Byte* signature, UInt64 count, Obj* field, const Byte*& out_buf,
                                           UInt64& out_size);
  virtual void SaveCustomSignatureToFilter(const Byte* signature, UInt64 count, Obj* field, Filters::Filter& dest);
  // Objects the last save replaced or left out, one line each.
  const std::vector<std::string>& GetSaveWarnings() const;

 protected:
  void Open(Filters::Filter::Ptr input, bool check_pages, Int32 conformance_level);

  std::unique_ptr<SDFDocImpl> mp_impl;
  Obj* mp_replacement_font = nullptr;
};

}  // namespace SDF
}  // namespace zel
