/*
 * Creates PDF documents in memory, or opens them from a filter or a block of bytes, and passes the
 * public calls on to SDFDocImpl. The opening constructors prepare an input and hand it to Open,
 * which attaches the file and the object parser, reads the cross-reference data, sets up security
 * and checks the page tree. A Common::Exception in those reading steps leads to one rebuild of the
 * cross-reference table. The parse state in SDFDocImpl carries the outcome, such as encrypted,
 * repaired and full access, to the later queries.
 */
#include "SDF/SDFDoc.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "Common/RefCountedLargeBuffer.h"
#include "Common/UString.h"
#include "Filters/CWrapFilterBase.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterPool.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/MappedFile.h"
#include "Filters/MemoryFilter.h"
#include "Filters/StdFile.h"
#include "Filters/ThreadSafeFilter.h"
#include "SDF/CacheInvalidator.h"
#include "SDF/DocHooks.h"
#include "SDF/ObjParser.h"
#include "SDF/ParseSupport.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Placeholders.h"
#include "SDF/TempFile.h"
#include "SDF/XRefParser.h"
#include "SDF/XRefRebuilder.h"

namespace zel {
namespace SDF {

namespace {

// Bounds the walk in FirstPage, so that a tree whose first kid leads back to an ancestor ends
// after 64 nodes with null instead of looping.
constexpr int kMaxPageTreeDepth = 64;

// The first page of a page tree: the first leaf below the root's kids, or
// null when the walk finds none (a root without kids holds no page).
Obj* FirstPage(Obj* root, Obj* trailer) {
  Obj* node = root;
  for (int depth = 0; node && depth < kMaxPageTreeDepth; ++depth) {
    // Reaching the trailer or something that is not a dictionary means the tree is damaged.
    if (node == trailer || !IsValidDict(node)) return nullptr;
    Obj* kids = node->FindObj("Kids");
    // A node without a Kids array counts as a page, except for the root itself, which is no page.
    if (!IsValidArray(kids)) return node == root ? nullptr : node;
    if (kids->Size() == 0) return nullptr;
    // Only the first kid is followed; when that branch ends in an empty Kids array, its siblings
    // are not tried.
    node = kids->GetAt(0);
  }
  return nullptr;
}

// The page-tree check of opening: throws when the tree cannot be used.
void CheckPageTree(SDFDocImpl& impl) {
  Obj* trailer = *impl.GetTrailer();
  Obj* root = trailer ? trailer->FindObj("Root") : nullptr;
  if (!(root && IsValidDict(root)))
    throw Common::Exception("root", __LINE__, __FILE__, "GetRoot", "Doc root not found");
  Obj* pages = root->FindObj("Pages");
  if (!(pages && IsValidDict(pages)))
    throw Common::Exception("pages", __LINE__, __FILE__, "DocImpl", "Bad Root");
  Obj* count = pages->FindObj("Count");
  // An empty document is valid, so a Count of 0 skips the search for a first page. A Count that is
  // missing or not a number does not skip it.
  const bool count_zero = Obj::IsNumber(count) && count->GetNumber() == 0;
  if (!count_zero) {
    Obj* first = FirstPage(pages, trailer);
    const bool first_page_ok = first != nullptr;
    if (!(first_page_ok && first != trailer))
      throw Common::Exception("first_page_ok && pitr->GetSDFObj() != trailer", __LINE__, __FILE__,
                              "DocImpl", "Invalid Page Tree");
  }
  // A kid that resolves to the trailer points to a wrong cross-reference entry. Only the root's
  // direct kids are checked, and this also happens when Count is 0.
  Obj* kids = pages->FindObj("Kids");
  if (IsValidArray(kids)) {
    for (UInt32 i = 0; i < kids->Size(); ++i)
      if (!(kids->GetAt(i) != trailer))
        throw Common::Exception("kids->GetAt(i) != trailer", __LINE__, __FILE__, "DocImpl",
                                "Invalid Page Tree");
  }
}

// The security set-up of opening: a document without /Encrypt reads as it
// is; one with /Encrypt opens at once when the empty user password unlocks
// it, else it stays locked until a security handler is installed. A filter
// that no handler serves leaves it locked too.
bool InitSecurity(SDFDocImpl& impl) {
  Obj* trailer = *impl.GetTrailer();
  Obj* encrypt = trailer ? trailer->FindObj("Encrypt") : nullptr;
  impl.GetParseState().encrypted = encrypt != nullptr && !encrypt->IsNull();
  // A handler already in place is kept, so the second call after a rebuild does not replace it.
  if (impl.GetParseState().encrypted && !impl.GetSecurityHandler()) {
    try {
      // An exception here is no failure of opening. It is dropped, and the missing handler makes
      // the result false, so the document stays locked.
      impl.InitSecurityHandler(nullptr, true);
    } catch (const Common::Exception&) {
    }
  }
  return !impl.GetParseState().encrypted || impl.GetSecurityHandler() != nullptr;
}

// The time is UTC, which the closing Z states. The struct counts years from 1900 and months from
// 0, so tm_year 100 with tm_mon 0 prints as 200001.
std::string CurrentPdfDate() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  // Room for any int the fields may hold, not only for a real date.
  char buf[80];
  std::snprintf(buf, sizeof buf, "D:%04d%02d%02d%02d%02d%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

SDFDoc::SDFDoc() : mp_impl(std::make_unique<SDFDocImpl>(this)) {
  SDFDocImpl& impl = *mp_impl;
  impl.GetParseState().created_in_memory = true;
  impl.GetXRef().Reserve(256);
  // The trailer dictionary is itself held by a table entry. The calls below mark that entry free
  // with generation 65535, which is how PDF describes object 0, the head of the free list.
  Indirect* trailer = impl.AddObj(MakeObj<Dict>());
  Indirect* info = impl.AddObj(MakeObj<Dict>());
  trailer->Put(Name("Info"), info);
  trailer->SetEntryKind(Indirect::e_free);
  trailer->SetGenNum(65535);
  trailer->SetOffset(0);
  char producer[64];
  // %g prints 1.0 as 1, so the text ends in V1 and a line feed, and the line feed becomes part of
  // the stored string.
  std::snprintf(producer, sizeof producer, "Vornial Morlex, V%g\n", 1.0);
  info->PutNew<Str>("Producer", reinterpret_cast<const Byte*>(producer),
                    static_cast<UInt32>(std::strlen(producer)));
  // One string serves both dates, so a new document has equal modification and creation times even
  // when the clock ticks in between.
  const std::string date = CurrentPdfDate();
  info->PutNew<Str>("ModDate", reinterpret_cast<const Byte*>(date.data()), static_cast<UInt32>(date.size()));
  info->PutNew<Str>("CreationDate", reinterpret_cast<const Byte*>(date.data()),
                    static_cast<UInt32>(date.size()));
}

// Takes the filter over: once Open is called, the caller's pointer is empty, even when opening
// fails with an exception.
SDFDoc::SDFDoc(Filters::Filter::Ptr& input, bool check_pages, Int32 conformance_level)
    : mp_impl(std::make_unique<SDFDocImpl>(this)) {
  ZEL_VERIFY(input != nullptr, "The input filter is null");
  // A filter implemented by the application through callbacks is read from
  // several threads later on; a thread-safe family of readers wraps it.
  if (dynamic_cast<Filters::CWrapFilterBase*>(input.get()) && input->CanSeek()) {
    // Only a filter that can seek is wrapped; one that cannot is copied into memory by Open and
    // not read again afterwards.
    RefCountedPtr<Filters::FilterPool> pool(new Filters::FilterPool());
    input = std::make_unique<Filters::ThreadSafeFilter>(std::move(input), pool);
  }
  if (auto* download = dynamic_cast<iDownloadFilter*>(input.get())) download->ResetReadBookkeeping();
  Open(std::move(input), check_pages, conformance_level);
}

// Works on a copy of the data, so the caller may free or change its block once the constructor
// returns.
SDFDoc::SDFDoc(const void* data, UInt64 size, bool check_pages, Int32 conformance_level)
    : mp_impl(std::make_unique<SDFDocImpl>(this)) {
  RefCountedPtr<RefCountedLargeBuffer> buf = RefCountedLargeBuffer::Create(size);
  if (!buf) throw Common::BadAllocException("buf", __LINE__, __FILE__, "SDFDoc", "Bad Allocation");
  // A size of 0 skips the copy, because memcpy must not be given a null pointer even for no bytes.
  if (size) std::memcpy(buf->Data(), data, static_cast<size_t>(size));
  const Byte* bytes = buf->Data();
  // The filter is handed a counted reference to the buffer, since the local one ends with this
  // constructor while the document goes on reading the bytes.
  Filters::Filter::Ptr f = std::make_unique<Filters::ExtSharedBufInputFilter>(
      RefCountedPtr<RefCountedObject>(buf.Get()), bytes, size);
  Open(std::move(f), check_pages, conformance_level);
}

// Shared by both opening constructors. The steps depend on each other: the input must be able to
// seek before it is stored, and the file and object parser must be in place before the
// cross-reference data is read.
void SDFDoc::Open(Filters::Filter::Ptr input, bool check_pages, Int32 conformance_level) {
  SDFDocImpl& impl = *mp_impl;
  impl.GetParseState().conformance_level = conformance_level;
  if (!(input->IsInputFilter()))
    throw Common::Exception("stream->IsInputFilter()", __LINE__, __FILE__, "DocImpl",
                            "The filter must be of the input type");
  // A filter that cannot seek is read into memory once.
  if (!input->CanSeek()) {
    auto mem = std::make_unique<Filters::MemoryFilter>(20000, false);
    {
      // Reader and writer hold plain pointers to the two filters, so they live in a block of their
      // own and are gone before the memory filter changes direction and the old input is
      // destroyed.
      Filters::FilterReader reader(input.get());
      Filters::FilterWriter writer(mem.get());
      Byte buf[8192];
      for (size_t n = reader.Read(buf, sizeof buf); n > 0; n = reader.Read(buf, sizeof buf))
        writer.WriteBuffer(buf, n);
      // Pushes out what the writer still buffers; without it the end of the file could be missing
      // from the copy.
      writer.FlushAll();
    }
    mem->SwitchToInput();
    input = std::move(mem);
  }
  // A 32-bit build keeps file offsets and buffer sizes to 32 bits, so it
  // refuses a larger file before reading anything of it.
  if (sizeof(void*) < 8 &&
      (dynamic_cast<Filters::MappedFile*>(input.get()) || dynamic_cast<Filters::StdFile*>(input.get())) &&
      input->GetTotalSize() > 0xffffffffu)
    throw Common::Exception("file_size <= 0xffffffff", __LINE__, __FILE__, "DocImpl", "%s",
                            "The 32-bit Zentok SDK does not support PDF files larger than 4GB");
  // A filter with this name may not have all its data yet. Without full access the page-tree check
  // is skipped and unreadable objects are not turned into null.
  impl.GetParseState().full_access = std::strcmp(input->GetName(), "LinearDownloader") != 0;
  if (auto* mapped = dynamic_cast<Filters::MappedFile*>(input.get()))
    impl.SetFilePath(mapped->GetFileName());
  else if (auto* file = dynamic_cast<Filters::StdFile*>(input.get()))
    impl.SetFilePath(file->GetFileName());
  else
    impl.SetFilePath(input->GetFilePath().ConvertToUtf8());
  // The plain pointer is taken before the move empties input. The document owns the filter from
  // the next line on, and the pointer serves the parser and the cross-reference reader.
  Filters::Filter* file = input.get();
  impl.SetFile(std::move(input));
  impl.SetObjParser(std::make_shared<ObjParser>(&impl, file));

  bool ok = false;
  try {
    // The cross-reference reader has its own view of the file, so loads
    // through the object parser (an indirect /Length) cannot move it.
    Filters::Filter::Ptr xref_input = file->CreateInputIterator();
    // Without a separate view the reader works on the file itself. The view is declared before the
    // parser, so it is destroyed after it.
    XRefParser xref(&impl, xref_input ? xref_input.get() : file);
    xref.Parse();
    ok = InitSecurity(impl);
    // Security comes first, because a locked document cannot have its page tree checked; it opens
    // with the tree unchecked.
    if (ok && check_pages && impl.GetParseState().full_access) CheckPageTree(impl);
  } catch (const Common::Exception& e) {
    RecordFinding(Finding::e_repaired, kCheckedLevels);
    const std::string text = std::string("Corrupt PDF: ") + e.what();
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "DocImpl", text.c_str());
    // The failed attempt may have left the parser anywhere in the file, so its input is reset
    // before the rebuild.
    impl.GetObjParser()->ResetInput();
    impl.RebuildXRef();
    // Set only after the rebuild has succeeded. An exception from the rebuild is not caught here
    // and leaves the constructor, so no document object results.
    impl.GetParseState().repaired = true;
    // The page tree is not checked again, so a document can be open and marked as repaired with a
    // page tree that is still unusable.
    ok = InitSecurity(impl);
  }
  // Opening reads through the loader's exceptions (they lead to the
  // rebuild above); a conformance check reports them, and a download
  // waits for the data they ask for.
  impl.GetParseState().unreadable_as_null = impl.GetParseState().full_access && conformance_level == 0;
  if (ok) impl.InitXFAData();
}

// Reads an entry's object from the file. The entry must be in use, and a document made in memory
// has no parser to read with; both cases throw instead of returning an empty object.
void SDFDocImpl::LoadObj(Indirect& obj) {
  if (!(obj.IsFree() == false))
    throw Common::Exception("obj.IsFree() == false", __LINE__, __FILE__, "LoadObj",
                            "Attempt to load a free object");
  if (!(m_obj_parser.get() != NULL))
    throw Common::Exception("m_obj_parser.get() != NULL", __LINE__, __FILE__, "LoadObj",
                            "Document is not attached to a file");
  m_obj_parser->GetObj(obj);
}

// The temporary file is created by the first call and shared by the later ones, so a document that
// never needs it creates none.
Filters::Filter::Ptr SDFDocImpl::OpenTempFileReader() {
  if (!m_temp_file) m_temp_file = std::make_shared<TempFile>();
  return m_temp_file->OpenReadFilter();
}

// While a download is running, this may return a placeholder catalog instead of the real one, so
// callers should not keep the pointer past the end of the download.
Obj* SDFDoc::GetRoot() const {
  if (iDownloadState* download = mp_impl->GetDownloadState()) {
    if (!download->IsDownloadComplete())
      if (Obj* placeholder = download->GetPlaceholderCatalog()) return placeholder;
  }
  return mp_impl->GetRoot();
}

UInt32 SDFDoc::XRefSize() const { return static_cast<UInt32>(mp_impl->GetXRef().size()); }

bool SDFDoc::IsRepaired() const { return mp_impl->GetParseState().repaired; }

// True from opening until a security handler is in place; for a document without encryption it is
// always false.
bool SDFDoc::NeedsAuthorization() const {
  return mp_impl->GetParseState().encrypted && mp_impl->GetSecurityHandler() == nullptr;
}

// Defaulted here, where SDFDocImpl is a complete type, because deleting it through mp_impl needs
// the full definition.
SDFDoc::~SDFDoc() = default;

Indirect* SDFDoc::GetTrailer() const { return *mp_impl->GetTrailer(); }

Indirect* SDFDoc::FindEntry(UInt32 obj_num) const {
  // A number past the end of the table gives null instead of a read outside it.
  if (obj_num >= mp_impl->GetXRef().size()) return nullptr;
  return *mp_impl->GetXRef().GetEntry(obj_num);
}

Indirect* SDFDoc::GetObj(UInt32 obj_num) const { return mp_impl->GetObj(obj_num); }
Indirect* SDFDoc::AddObj(Obj* obj) { return mp_impl->AddObj(obj); }
void SDFDoc::FreeObj(Indirect* entry) { mp_impl->FreeObj(entry); }

Indirect* SDFDoc::CreateIndirectArray(UInt32 capacity) { return mp_impl->AddObj(MakeObj<Array>(capacity)); }
Indirect* SDFDoc::CreateIndirectDict() { return mp_impl->AddObj(MakeObj<Dict>()); }
Indirect* SDFDoc::CreateIndirectName(const char* text) { return mp_impl->AddObj(MakeObj<Name>(text)); }
Indirect* SDFDoc::CreateIndirectString(const Byte* bytes, UInt32 length) {
  return mp_impl->AddObj(MakeObj<Str>(bytes, length));
}

void SDFDoc::Swap(Int32 a, Int32 b) { mp_impl->Swap(a, b); }
// The SDF:: prefix is needed: inside the class the plain name would find this member instead of
// the free function.
Indirect* SDFDoc::GetDummyPage() { return SDF::GetDummyPage(*mp_impl); }
Indirect* SDFDoc::GetDefaultFontObj() { return SDF::GetDefaultFontObj(*mp_impl); }
bool SDFDoc::HasFile() const { return mp_impl->GetFile() != nullptr; }
UInt64 SDFDoc::GetChangeCount() const { return mp_impl->GetCacheInvalidator().GetChangeCount(); }
UInt64 SDFDoc::GetReleaseCount() const { return mp_impl->GetCacheInvalidator().GetReleaseCount(); }
bool SDFDoc::FindPageInCache(Obj*& page, UInt32& number) const { return mp_impl->FindPageInCache(page, number); }
Common::RecursiveSharedMutex& SDFDoc::GetDocLock() const { return mp_impl->GetDocLock(); }
bool SDFDoc::IsComplete() const { return mp_impl->IsComplete(); }
// Page numbers start at 1, so 0 gives null, as does a document that is not being downloaded.
Obj* SDFDoc::GetPageForDownload(unsigned number) const {
  iDownloadState* state = mp_impl->GetDownloadState();
  return state && number > 0 ? state->GetPageForDownload(number) : nullptr;
}
bool SDFDoc::HasFullAccess() const { return mp_impl->GetParseState().full_access; }
std::vector<Obj*> SDFDoc::ImportObjs(const std::vector<Obj*>& obj_list, const std::set<const Obj*>* skip) {
  return mp_impl->ImportObjs(obj_list, skip);
}

bool SDFDoc::InitSecurityHandler(void* custom_data, bool std_only) {
  return mp_impl->InitSecurityHandler(custom_data, std_only);
}
bool SDFDoc::InitStdSecurityHandler(const UString& password) { return mp_impl->InitStdSecurityHandler(password); }
bool SDFDoc::InitStdSecurityHandler(const char* password, Int32 length) {
  return mp_impl->InitStdSecurityHandler(password, length);
}

Int32 SDFDoc::GetConformanceLevel() const { return mp_impl->GetParseState().conformance_level; }
void SDFDoc::SetConformanceLevel(Int32 level) { mp_impl->GetParseState().conformance_level = level; }
void SDFDoc::RecordFinding(Finding finding, LevelWindow levels) { SDF::RecordFinding(mp_impl.get(), finding, levels); }
// An entry can be present without having been seen, so only those marked as seen are collected.
// The set returns the codes in rising order.
std::set<Int32> SDFDoc::GetFindings() const {
  std::set<Int32> codes;
  for (const auto& [code, entry] : mp_impl->GetParseState().findings.Entries())
    if (entry.seen) codes.insert(code);
  return codes;
}
const Common::IntKeyedRegistry& SDFDoc::GetFindingLog() const { return mp_impl->GetParseState().findings; }
void SDFDoc::ClearFindings() { mp_impl->GetParseState().findings.Clear(); }

std::recursive_mutex& SDFDoc::GetResourceMutex() const { return mp_impl->GetResourceMutex(); }
SharedResourceRegistry& SDFDoc::GetSharedResources() const { return mp_impl->GetSharedResources(); }

void SDFDoc::AcceptAll(ObjVisitor& visitor) { mp_impl->AcceptAll(visitor); }
void SDFDoc::ForgetSharedResources(Obj* obj) { mp_impl->ForgetSharedResources(obj); }
bool SDFDoc::HasSharedResources() const { return mp_impl->HasSharedResources(); }

// The result stays owned by the document, and null means nothing is stored under the key.
Obj* SDFDoc::FindOwnedObject(const std::string& key) const {
  auto& owned = mp_impl->GetOwnedObjects();
  auto it = owned.find(key);
  return it == owned.end() ? nullptr : it->second.get();
}

// Storing under a key already in use replaces the object there, so a pointer obtained earlier for
// that key must no longer be used.
Obj* SDFDoc::SetOwnedObject(const std::string& key, ObjPtr obj) {
  ObjPtr& slot = mp_impl->GetOwnedObjects()[key];
  slot = std::move(obj);
  return slot.get();
}

DocExtension& SDFDoc::GetExtension(const std::function<std::unique_ptr<DocExtension>()>& make) {
  return mp_impl->GetExtension(make);
}

void SDFDoc::InitXFAData() { mp_impl->InitXFAData(); }
std::map<std::string, ObjPtr>& SDFDoc::XFAPendingValues() { return mp_impl->XFAPendingValues(); }
DocJBIG2State& SDFDoc::GetJBIG2State() { return mp_impl->GetJBIG2State(); }

DocExtension* SDFDoc::GetDispListCache(const std::function<std::unique_ptr<DocExtension>()>& make) {
  return mp_impl->GetDispListCache(make);
}
DocExtension* SDFDoc::FindDispListCache() const { return mp_impl->FindDispListCache(); }
UInt64 SDFDoc::GetDispCacheLimit() const { return mp_impl->GetDispCacheLimit(); }
// A security handler rules out the disk whatever the setting says, so the answer can change when a
// locked document is unlocked.
bool SDFDoc::MayCacheOnDisk() const { return mp_impl->GetDispCacheOnDisk() && !mp_impl->GetSecurityHandler(); }

}  // namespace SDF
}  // namespace zel
