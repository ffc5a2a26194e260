#include "SDF/ObjStreamBuilder.h"

#include <cstring>
#include <string>

#include "Common/Exception.h"
#include "Filters/ChainedFilter.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FilterWriter.h"
#include "Filters/FlateEncode.h"
#include "Filters/MemoryFilter.h"
#include "SDF/Indirect.h"
#include "SDF/ObjStreamVisitor.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/SignatureManager.h"
#include "SDF/Stream.h"

namespace zel {
namespace SDF {

namespace {

bool IsPlainValue(const Obj* o) { return o->IsNumber() || o->IsNull() || o->IsBool() || o->IsName(); }

bool NameIs(Obj* dict, const char* key, const char* value) {
  Obj* v = dict->FindObj(Name(key));
  return v && v->IsName() && std::strcmp(v->GetName(), value) == 0;
}

std::vector<Byte> Drain(Filters::MemoryFilter& mem) {
  mem.SwitchToInput();
  std::vector<Byte> out;
  Filters::FilterReader r(&mem);
  r.ReadAll(out);
  return out;
}

// Turns the document's string encryption off for the lifetime of the guard:
// strings inside an object stream are covered by the stream's encryption.
class StringEncryptionOff {
 public:
  explicit StringEncryptionOff(SDFDocImpl& doc) : m_doc(doc), m_was_on(doc.IsStringEncryptionOn()) {
    doc.SetStringEncryption(false);
  }
  ~StringEncryptionOff() { m_doc.SetStringEncryption(m_was_on); }
  StringEncryptionOff(const StringEncryptionOff&) = delete;
  StringEncryptionOff& operator=(const StringEncryptionOff&) = delete;

 private:
  SDFDocImpl& m_doc;
  bool m_was_on;
};

void SoftReport(const char* func, const char* text) {
  Common::OnSoftAssertion("false", __LINE__, __FILE__, func, text);
}

// The visitor of a compressed save: pages, catalogs and signature objects
// are fenced off (and what only they reach with them); everything else
// follows the grouping rules of the base visitor.
class SaveObjStreamVisitor : public ObjStreamVisitor {
 public:
  using ObjStreamVisitor::ObjStreamVisitor;
  void VisitIndirect(Indirect& obj) override {
    // The missing-object reference and the page placeholder are no entries.
    if (obj.IsShared() || obj.IsDummyPage()) return;
    if (obj.GetObjNum() != 0 && !obj.IsFree() && !obj.IsMarked()) {
      bool fence = false;
      try {
        // A page outside the page tree (reached from a destination, say)
        // and the catalog stay on their own as well.
        Obj* target = obj.GetRefObj();
        SignatureManager* pending = obj.GetDocImpl() ? GetPendingSignatures(*obj.GetDocImpl()) : nullptr;
        fence = target && target->IsDict() &&
                (NameIs(target, "Type", "Page") || NameIs(target, "Type", "Catalog") || IsSignatureObject(obj) ||
                 (pending && pending->IsPendingDictionary(&obj)));
      } catch (const Common::Exception&) {
        // An unreadable object is grouped as the null it reads as.
      }
      if (fence) {
        obj.SetMark(true);
        return;
      }
    }
    ObjStreamVisitor::VisitIndirect(obj);
  }
  // Visits the targets of the queued objects, most recent first.
  void Drain() {
    std::vector<Indirect*>& work = GetWorkList();
    while (!work.empty()) {
      Indirect* next = work.back();
      work.pop_back();
      try {
        Obj* target = next->GetRefObj();
        if (target) target->Accept(*this);
      } catch (const Common::Exception& e) {
        SoftReport("CompressObjects", e.GetMessage());
      }
    }
  }
};

// The pages of the tree in order; each node is entered once, and a kid
// that is no dictionary is passed over (the document's page placeholder
// must not enter the table during a save).
std::vector<Obj*> PageObjects(Obj* root) {
  std::vector<Obj*> pages;
  std::set<const Obj*> entered;
  std::vector<std::pair<Obj*, UInt32>> stack;  // a node's Kids and the next index
  auto enter = [&](Obj* node) {
    Obj* dict = node ? node->Resolve() : nullptr;
    if (!dict || !dict->IsDict() || !entered.insert(dict).second) return;
    Obj* kids = dict->FindObj(Name("Kids"));
    if (kids && kids->IsArray() && !NameIs(dict, "Type", "Page"))
      stack.emplace_back(kids, 0);
    else
      pages.push_back(node);
  };
  enter(root);
  while (!stack.empty()) {
    auto& [kids, next] = stack.back();
    if (next >= kids->Size()) {
      stack.pop_back();
      continue;
    }
    Obj* kid = kids->GetAt(next++);
    try {
      enter(kid);
    } catch (const Common::Exception& e) {
      SoftReport("CompressObjects", e.GetMessage());
    }
  }
  return pages;
}

}  // namespace

bool IsSignatureObject(Indirect& obj) {
  Obj* target = obj.GetRefObj();
  if (!target || !target->IsDict()) return false;
  if (NameIs(target, "Type", "Sig") || NameIs(target, "Type", "DocTimeStamp")) return true;
  // A field's type may come from its ancestors; the chain is bounded so a
  // Parent loop cannot hold the save.
  Obj* node = target;
  for (int depth = 0; node && node->IsDict() && depth < 64; ++depth) {
    Obj* ft = node->FindObj(Name("FT"));
    if (ft && ft->IsName()) return std::strcmp(ft->GetName(), "Sig") == 0;
    Obj* parent = node->FindObj(Name("Parent"));
    node = parent ? parent->Resolve() : nullptr;
  }
  return false;
}

Indirect* BuildObjectStream(SDFDocImpl& doc, const std::vector<Indirect*>& objects, WriteContext* ctx,
                            Indirect* into) {
  if (objects.empty()) return nullptr;
  const std::size_t count = objects.size();
  std::string header;
  header.reserve(count * 10);
  Filters::MemoryFilter body(count * 30 + 64, false);
  {
    Filters::FilterWriter w(&body);
    bool prev_plain = false;
    for (Indirect* member : objects) {
      Obj* value = member->GetRefObj();
      ZEL_VERIFY(value && !value->IsStream(), "Object %u cannot be placed in an object stream",
                 member->GetObjNum());
      const bool plain = IsPlainValue(value);
      if (plain && prev_plain) w.WriteUChar(' ');
      prev_plain = plain;
      header += std::to_string(member->GetObjNum());
      header += ' ';
      header += std::to_string(w.Count());
      header += ' ';
      value->Write(w, ctx);
    }
    w.Flush();
  }
  body.SwitchToInput();
  const UInt64 body_size = body.Size();

  // The offset table and the object bodies are compressed as one stream.
  Filters::ExtBufInputFilter head(header.data(), header.size());
  Filters::Filter* const parts[2] = {&head, &body};
  Filters::ChainedFilter joined(parts, 2);

  auto sink = std::make_unique<Filters::MemoryFilter>((header.size() + body_size) / 3 + 64, false);
  Filters::MemoryFilter* mem = sink.get();
  {
    Filters::FlateEncode flate(std::move(sink), -1, Filters::FlateEncode::kDefaultBufferSize);
    Filters::FilterWriter w(&flate);
    Filters::FilterReader r(joined);
    w.WriteFilter(r);
    w.FlushAll();
    std::vector<Byte> data = Drain(*mem);
    auto* dict = new Dict();
    dict->PutNew<Name>("Filter", "FlateDecode");
    dict->PutNew<Number>("First", static_cast<double>(header.size()));
    dict->PutNew<Number>("Length", static_cast<double>(data.size()));
    dict->PutNew<Number>("N", static_cast<double>(count));
    dict->PutNew<Name>("Type", "ObjStm");
    Indirect* stream = into;
    if (stream) {
      stream->SetRefObj(new FileStream(dict, std::move(data)));
      stream->SetEntryKind(Indirect::e_in_use);
      stream->SetDirty(true);
    } else {
      stream = doc.AddObj(MakeObj<FileStream>(dict, std::move(data)));
    }
    stream->SetGenNum(0);
    for (std::size_t i = 0; i < count; ++i) {
      Indirect* member = objects[i];
      member->SetEntryKind(Indirect::e_compressed);
      member->SetOffset(stream->GetObjNum());
      member->SetGenNum(static_cast<UInt32>(i));
    }
    return stream;
  }
}

void BuildObjectStreamsInto(SDFDocImpl& doc,
                            const std::vector<std::pair<Indirect*, std::vector<Indirect*>>>& groups,
                            WriteContext* ctx) {
  StringEncryptionOff plain_strings(doc);
  for (const auto& [into, members] : groups) BuildObjectStream(doc, members, ctx, into);
}

void CompressObjects(SDFDocImpl& doc, std::set<UInt32>& numbers, WriteContext* ctx) {
  Indirect* trailer_entry = *doc.GetTrailer();
  Obj* trailer = trailer_entry ? trailer_entry->GetLoadedTarget() : nullptr;
  Obj* root = trailer ? trailer->FindObj(Name("Root")) : nullptr;
  Obj* catalog = root ? root->Resolve() : nullptr;
  Obj* pages = catalog && catalog->IsDict() ? catalog->FindObj(Name("Pages")) : nullptr;
  if (!catalog || !catalog->IsDict() || !pages) {
    SoftReport("CompressObjects", "The document does not contain the Root entry.");
    return;
  }
  StringEncryptionOff plain_strings(doc);
  doc.ClearSaveMarks();
  auto pack = [&doc, ctx](const std::vector<Indirect*>& group) { return BuildObjectStream(doc, group, ctx); };
  SaveObjStreamVisitor visitor(numbers, pack);
  try {
    // Objects that must stay on their own are marked before the walks.
    if (root->IsIndirect()) static_cast<Indirect*>(root)->SetMark(true);
    if (Obj* enc = trailer->FindObj(Name("Encrypt")); enc && enc->IsIndirect())
      static_cast<Indirect*>(enc)->SetMark(true);
    const std::vector<Obj*> page_list = PageObjects(pages);
    {
      for (Obj* page : page_list) {
        if (page->IsIndirect()) static_cast<Indirect*>(page)->SetMark(true);
        Obj* annots = page->FindObj(Name("Annots"));
        if (!annots || !annots->IsArray()) continue;
        const UInt32 count = annots->Size();
        for (UInt32 i = 0; i < count; ++i) {
          Obj* a = annots->GetAt(i);
          if (!a || !a->IsIndirect()) continue;
          auto* annot = static_cast<Indirect*>(a);
          try {
            if (annot->IsFree() || !annot->GetRefObj()->IsDict()) continue;
            if (NameIs(annot->GetRefObj(), "Subtype", "Widget") && IsSignatureObject(*annot)) annot->SetMark(true);
          } catch (const Common::Exception&) {
            // An unreadable annotation is no signature widget.
          }
        }
      }
    }
    for (const char* key : {"Outlines", "StructTreeRoot", "Names", "Pages", "PageLabels", "Info"}) {
      Obj* value = catalog->FindObj(Name(key));
      if (!value) continue;
      try {
        value->Accept(visitor);
        visitor.Drain();
      } catch (const Common::Exception& e) {
        SoftReport("CompressObjects", e.GetMessage());
      }
    }
    // The page-level objects start their own groups.
    visitor.StartNewGroup();
    for (Obj* page : page_list) {
      try {
        Obj* dict = page->Resolve();
        if (dict) dict->Accept(visitor);
        visitor.Drain();
      } catch (const Common::Exception& e) {
        SoftReport("CompressObjects", e.GetMessage());
      }
    }
  } catch (const Common::Exception& e) {
    SoftReport("CompressObjects", e.GetMessage());
  }
  doc.ClearSaveMarks();
  try {
    visitor.Finish();
  } catch (const Common::Exception& e) {
    SoftReport("CompressObjects", e.GetMessage());
  }
}

}  // namespace SDF
}  // namespace zel
