// Document-level operations over the trailer and the catalog: catalog and
// name-tree lookups, the metadata crypt filter, file identifiers, the
// replacement font, marking reachable objects, whole-table visits, slot
// swaps, the file path and the document lock guard.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <vector>

#include "Common/Exception.h"
#include "Crypto/MD5.h"
#include "SDF/DocHooks.h"
#include "SDF/DocLockGuard.h"
#include "SDF/ObjVisitor.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SecurityHandler.h"

namespace zel {
namespace SDF {

namespace {

std::atomic<iFileMoveListener*> g_file_move_listener{nullptr};
std::atomic<iXFADatasetsReader*> g_xfa_reader{nullptr};

// The trailer dictionary (slot 0's loaded object), or null.
Obj* TrailerDict(SDFDocImpl& impl) {
  if (impl.GetXRef().empty()) return nullptr;
  Indirect* holder = *impl.GetXRef().GetEntry(0);
  return holder ? holder->GetLoadedTarget() : nullptr;
}

// A dictionary value resolved, or null when absent or not a dictionary.
Obj* DictAt(Obj* dict, const Name& key) {
  if (!dict) return nullptr;
  Obj* v = dict->FindObj(key);
  v = v ? v->Resolve() : nullptr;
  return v && (v->IsDict() || v->IsStream()) ? v : nullptr;
}

// Walks the graph from the trailer, marking every entry it reaches. Entries
// wait in a queue instead of being visited recursively, and direct
// containers are walked with a stack of their own, so neither long
// reference chains nor deep nesting can exhaust the stack.
class MarkReferencedVst : public ContainerVisitor {
 public:
  explicit MarkReferencedVst(SDFDocImpl& doc) : m_doc(doc) {}

  void VisitArray(Array& obj) override { Walk(&obj); }
  void VisitDict(Dict& obj) override { Walk(&obj); }
  void VisitStream(Stream& obj) override { Walk(&obj); }

  void VisitIndirect(Indirect& obj) override {
    if (obj.IsShared()) return;  // the missing-object reference
    if (obj.IsFree() && obj.GetObjNum() != 0) {
      Common::OnSoftAssertion("false", __LINE__, __FILE__, "MarkReferencedVst",
                              "Corrupt file: a reference to a free object encountered.");
      obj.SetRefObjNoBind(m_doc.GetSharedNull());
      obj.SetEntryKind(Indirect::e_in_use);
      obj.SetDirty(true);
      obj.SetMark(true);
      ++m_free_refs;
      return;
    }
    if (obj.IsMarked()) return;
    obj.SetMark(true);
    m_queue.push_back(&obj);
  }

  std::deque<Indirect*> m_queue;
  UInt32 m_free_refs = 0;

 private:
  // Values and elements below `root`; keys are names and lead nowhere.
  void Walk(Obj* root) {
    std::vector<Obj*> stack{root};
    while (!stack.empty()) {
      Obj* o = stack.back();
      stack.pop_back();
      if (!o) continue;
      if (o->IsIndirect()) {
        VisitIndirect(*static_cast<Indirect*>(o));
      } else if (o->GetType() == Obj::e_array) {
        for (Obj* item : static_cast<Array*>(o)->Items()) stack.push_back(item);
      } else if (o->GetType() == Obj::e_dict) {
        for (const auto& kv : static_cast<Dict*>(o)->Entries()) stack.push_back(kv.second);
      } else if (o->GetType() == Obj::e_stream) {
        for (const auto& kv : static_cast<Stream*>(o)->GetDict().Entries()) stack.push_back(kv.second);
      }
    }
  }

  SDFDocImpl& m_doc;
};

}  // namespace

void SetFileMoveListener(iFileMoveListener* listener) noexcept { g_file_move_listener = listener; }
iFileMoveListener* GetFileMoveListener() noexcept { return g_file_move_listener; }
void SetXFADatasetsReader(iXFADatasetsReader* reader) noexcept { g_xfa_reader = reader; }
iXFADatasetsReader* GetXFADatasetsReader() noexcept { return g_xfa_reader; }

// ---- SDFDocImpl ----

Obj* SDFDocImpl::GetRoot() {
  Obj* trailer = TrailerDict(*this);
  Obj* root = trailer ? trailer->FindObj("Root") : nullptr;
  if (root) root = root->Resolve();
  if (!(root && !root->IsNull()))
    throw Common::Exception("root", __LINE__, __FILE__, "GetRoot", "Doc root not found");
  return root;
}

Obj* SDFDocImpl::AddCryptFilterToMetadata() {
  SecurityHandler* saving = GetSavingSecurityHandler();
  if (!saving || saving->EncryptsMetadata()) return nullptr;
  Obj* metadata = DictAt(GetRoot(), "Metadata");
  if (!metadata || !metadata->IsStream()) return nullptr;
  Obj* filter = metadata->FindObj("Filter");
  Obj* target = filter ? filter->Resolve() : nullptr;
  // A stream saved before already carries the filter; a second one in
  // front would make readers apply it twice.
  auto is_crypt = [](Obj* o) { return o && o->IsName() && std::strcmp(o->GetName(), "Crypt") == 0; };
  if (is_crypt(target) || (target && target->IsArray() && target->Size() > 0 && is_crypt(target->GetAt(0))))
    return metadata;
  // The stored data keeps the encryption it had.
  if (FileStream* fs = dynamic_cast<FileStream*>(metadata->Resolve())) fs->NoteCryptFilterAdded();
  Obj* array = nullptr;
  if (target && target->IsArray() && !filter->IsIndirect()) {
    array = target;
  } else if (target && target->IsArray()) {
    // An array object of its own may serve other streams too, which must
    // not lose their encryption: the metadata gets a copy.
    array = metadata->Put("Filter", ObjPtr(target->Clone()))->second;
  } else if (target && target->IsName()) {
    ObjPtr list(new Array(2));
    list->PushBackNew<Name>(target->GetName());
    array = list.get();
    metadata->Put("Filter", std::move(list));
  } else {
    array = metadata->PutNew<Array>("Filter", 1);
  }
  array->InsertNew<Name>(0, "Crypt");
  // The parameters stay with their filters: the Crypt filter in front takes
  // none, so a parameter list moves up by one and a single filter's
  // dictionary becomes the second entry of a list. A shared list is copied.
  if (target) {
    Obj* parms_entry = metadata->FindObj("DecodeParms");
    Obj* parms = parms_entry ? parms_entry->Resolve() : nullptr;
    if (parms && parms->IsArray()) {
      Obj* list = parms_entry->IsIndirect() ? metadata->Put("DecodeParms", ObjPtr(parms->Clone()))->second : parms;
      list->InsertNew<Null>(0);
    } else if (parms && parms->IsDict()) {
      ObjPtr list(new Array(2));
      list->PushBackNew<Null>();
      list->PushBack(ObjPtr(parms_entry->IsIndirect() ? parms_entry->Clone() : parms->Clone()));
      metadata->Put("DecodeParms", std::move(list));
    }
  }
  return metadata;
}

void SDFDocImpl::RemoveCryptFilterFromMetadata() {
  // A saving handler that leaves metadata clear keeps the filter; with no
  // handler the output is unencrypted and an Identity crypt filter means
  // nothing there, so it goes as well.
  SecurityHandler* saving = GetSavingSecurityHandler();
  if (saving && !saving->EncryptsMetadata()) return;
  Obj* metadata = DictAt(GetRoot(), "Metadata");
  auto* fs = metadata && metadata->IsStream() ? dynamic_cast<FileStream*>(metadata->Resolve()) : nullptr;
  if (!fs || !fs->HasIdentityCryptFilter()) return;
  // The stored data stays readable in the clear.
  fs->NoteCryptFilterRemoved();
  Obj* filter = fs->FindObj("Filter")->Resolve();
  Obj* params = fs->FindObj("DecodeParms");
  if (params) params = params->Resolve();
  if (!filter->IsArray() || filter->Size() <= 1) {
    fs->Erase("Filter");
    fs->Erase("DecodeParms");
    return;
  }
  // Copies: an array object of its own may serve other streams too.
  ObjPtr rest(filter->Clone());
  rest->EraseAt(0);
  fs->Put("Filter", std::move(rest));
  if (params && params->IsArray() && params->Size() > 0) {
    ObjPtr rest_params(params->Clone());
    rest_params->EraseAt(0);
    fs->Put("DecodeParms", std::move(rest_params));
  }
}

UInt32 SDFDocImpl::MarkReferencedObjects() {
  for (UInt64 i = 0; i < m_xref.size(); ++i) {
    if (Indirect* e = *m_xref.GetEntry(i)) e->SetMark(false);
  }
  Obj* trailer = TrailerDict(*this);
  if (!trailer) return 0;
  MarkReferencedVst vst(*this);
  trailer->Accept(vst);
  while (!vst.m_queue.empty()) {
    Indirect* entry = vst.m_queue.front();
    vst.m_queue.pop_front();
    try {
      Obj* target = entry->GetRefObj();
      if (target) target->Accept(vst);
    } catch (const Common::Exception&) {
      // An object that cannot be read keeps its mark; the walk goes on.
    }
  }
  return vst.m_free_refs;
}

void SDFDocImpl::AcceptAll(ObjVisitor& visitor) {
  for (UInt64 i = 1; i < m_xref.size(); ++i) {
    Indirect* e = *m_xref.GetEntry(i);
    if (!e || e->IsFree()) continue;
    if (Obj* target = e->GetRefObj()) target->Accept(visitor);
  }
}

void SDFDocImpl::SwapXRefEntries(UInt32 a, UInt32 b) {
  ZEL_VERIFY(a < m_xref.size() && b < m_xref.size(), "Object numbers %u and %u are not both in the table", a, b);
  if (a == b) return;
  Indirect** slot_a = m_xref.GetEntry(a);
  Indirect** slot_b = m_xref.GetEntry(b);
  // Loaded first: once renumbered, an entry could no longer find its data
  // (the object parser checks the number it reads).
  if (*slot_a && !(*slot_a)->IsFree()) (*slot_a)->GetRefObj();
  if (*slot_b && !(*slot_b)->IsFree()) (*slot_b)->GetRefObj();
  std::swap(*slot_a, *slot_b);
  if (Indirect* e = *slot_a) {
    e->SetObjNum(a);
    e->SetDirty(true);
  }
  if (Indirect* e = *slot_b) {
    e->SetObjNum(b);
    e->SetDirty(true);
  }
}

void SDFDocImpl::SetFilePath(const std::string& path) {
  std::string& current = m_parse.file_path;
  if (path != current && !current.empty()) {
    if (iFileMoveListener* listener = GetFileMoveListener()) {
      try {
        listener->NotifyFileMoved(current, path);
      } catch (const std::exception&) {
        // A cache that cannot follow the move only loses its entries.
      }
    }
  } else if (!path.empty()) {
    m_parse.created_in_memory = false;
  }
  current = path;
  m_file_path_copy = path;
}

bool SDFDocImpl::IsComplete() const { return !m_download || m_download->IsDownloadComplete(); }

void SDFDocImpl::InitXFAData() {
  // A document still arriving is prepared once it is complete.
  if (m_parse.xfa_prepared || !m_parse.full_access || !IsComplete()) return;
  try {
    Obj* root = DictAt(TrailerDict(*this), "Root");
    Obj* form = DictAt(root, "AcroForm");
    Obj* xfa = form ? form->FindObj("XFA") : nullptr;
    xfa = xfa ? xfa->Resolve() : nullptr;
    if (xfa && xfa->IsArray()) {
      const UInt32 n = xfa->Size();
      for (UInt32 i = 0; i + 1 < n; ++i) {
        Obj* key = xfa->GetAt(i);
        key = key ? key->Resolve() : nullptr;
        if (!(key && key->IsString() && key->Size() == 8 && std::memcmp(key->GetBuffer(), "datasets", 8) == 0))
          continue;
        Obj* packet = xfa->GetAt(i + 1);
        packet = packet ? packet->Resolve() : nullptr;
        if (!(packet && packet->IsStream())) continue;
        iXFADatasetsReader* reader = GetXFADatasetsReader();
        Filters::Filter::Ptr xml = packet->GetDecodedStream();
        if (reader && xml && mp_handle) reader->ReadDatasets(*mp_handle, *xml);
      }
    }
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, __FILE__, "InitXFAData", e.what());
  }
  m_parse.xfa_prepared = true;
}

void SDFDocImpl::SetDownloadState(std::unique_ptr<iDownloadState> state) { m_download = std::move(state); }

// ---- SDFDoc ----

Obj* SDFDoc::FindNamesEntry(const char* key) const {
  Obj* names = DictAt(DictAt(TrailerDict(*mp_impl), "Root"), "Names");
  return names ? names->FindObj(key) : nullptr;
}

bool SDFDoc::FindNamesEntry(const Name& key, Obj*& result) const {
  result = FindNamesEntry(key.GetName());
  return result != nullptr;
}

bool SDFDoc::HasSinglePageNeedsRendering() const {
  Obj* root = DictAt(TrailerDict(*mp_impl), "Root");
  if (!root) return false;
  Obj* flag = root->FindObj("NeedsRendering");
  flag = flag ? flag->Resolve() : nullptr;
  if (!(flag && flag->IsBool() && flag->GetBool())) return false;
  Obj* pages = DictAt(root, "Pages");
  if (!pages) return false;
  Obj* count = pages->FindObj("Count");
  if (!count) return true;
  return Obj::IsNumber(count) && count->GetNumber() == 1;
}

bool SDFDoc::HasCalculationOrder() const {
  Obj* form = DictAt(DictAt(TrailerDict(*mp_impl), "Root"), "AcroForm");
  return form && form->FindObj("CO") != nullptr;
}

void SDFDoc::GenerateFileID(std::vector<Byte>& out) {
  Byte block[256] = {};
  const UInt32 size = static_cast<UInt32>(mp_impl->GetXRef().size());
  const UInt32 address = static_cast<UInt32>(reinterpret_cast<std::uintptr_t>(GetTrailer()));
  const UInt32 now = static_cast<UInt32>(std::time(nullptr));
  std::memcpy(block + 0, &size, 4);
  std::memcpy(block + 4, &address, 4);
  std::memcpy(block + 8, &now, 4);
  // File identifiers only need to differ between files, not to be secret.
  std::srand(now);
  for (int i = 0; i < 40; ++i) {
    const UInt16 r = static_cast<UInt16>(std::rand());
    std::memcpy(block + 12 + 2 * i, &r, 2);
  }
  std::memcpy(block + 92, &now, 4);
  // The rest tells apart identifiers made within one second.
  const UInt64 ticks = static_cast<UInt64>(std::chrono::steady_clock::now().time_since_epoch().count());
  static std::atomic<UInt64> s_serial{0};
  const UInt64 serial = ++s_serial;
  std::memcpy(block + 96, &ticks, 8);
  std::memcpy(block + 104, &serial, 8);
  out.resize(Crypto::kMD5DigestSize);
  Crypto::MD5(block, sizeof block, out.data());
}

Obj* SDFDoc::CreateAndAddReplacementFontDictToResourceDict(Obj* resource_dict, const char* font_name) {
  if (!resource_dict || !font_name) return nullptr;
  if (!mp_replacement_font) {
    Indirect* font = CreateIndirectDict();
    font->PutNew<Name>("Type", "Font");
    font->PutNew<Name>("Subtype", "Type1");
    font->PutNew<Name>("BaseFont", "Helvetica");
    font->PutNew<Name>("Encoding", "WinAnsiEncoding");
    mp_replacement_font = font;
  }
  Obj* fonts = DictAt(resource_dict, "Font");
  if (!fonts) {
    resource_dict->PutNew<Dict>("Font");
    fonts = DictAt(resource_dict, "Font");
  }
  if (!(fonts != nullptr))
    throw Common::Exception("res_iter != resource_dict->DictEnd()", __LINE__, __FILE__,
                            "CreateAndAddReplacementFontDictToResourceDict",
                            "Could not put Font dict into Resources");
  fonts->Put(font_name, mp_replacement_font);
  return mp_replacement_font;
}

// ---- DocLockGuard ----

DocLockGuard::DocLockGuard(SDFDoc& doc, bool exclusive) : mp_doc(&doc), m_exclusive(exclusive) {
  SDFDocImpl& impl = doc.GetImpl();
  if (exclusive) {
    impl.GetDocLock().lock();
    impl.AddExclusiveHolder();
  } else {
    impl.GetDocLock().lock_shared();
  }
  m_locked = true;
}

DocLockGuard::DocLockGuard(SDFDoc* doc) : mp_doc(doc), m_exclusive(true) {
  if (!doc) return;
  SDFDocImpl& impl = doc->GetImpl();
  impl.GetDocLock().lock();
  impl.AddExclusiveHolder();
  m_locked = true;
}

DocLockGuard::~DocLockGuard() {
  try {
    Release();
  } catch (...) {
  }
}

void DocLockGuard::SetNotification(std::function<void()> target, bool enabled) {
  m_notify = std::move(target);
  m_notify_enabled = enabled;
}

void DocLockGuard::Release() {
  if (!m_locked) return;
  SDFDocImpl& impl = mp_doc->GetImpl();
  if (m_exclusive) {
    impl.GetDocLock().unlock();
    impl.RemoveExclusiveHolder();
  } else {
    impl.GetDocLock().unlock_shared();
  }
  m_locked = false;
  if (m_notify && m_notify_enabled) m_notify();
}

}  // namespace SDF
}  // namespace zel
