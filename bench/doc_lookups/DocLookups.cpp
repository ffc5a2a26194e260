// Walks the form fields and resolves the named destinations of each PDF
// named on the command line, printing what it found and the CPU time per
// file. With --check it also compares the endstream check with the
// parser's measured stream lengths, mends the pages' /Parent links and
// saves the mended files into a folder (for `qpdf --check`).
// Run by bench/doc_lookups.py beside qpdf and pdfinfo on the same files.
//
// Usage: zel_doc_lookups [--check SAVE_DIR | --break-parents SAVE_DIR] file...
// --break-parents removes every page's /Parent, mends the links and saves
// each file, to try the mending on every page tree of the corpus.
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
#include "Filters/MappedFile.h"
#include "PDF/Destination.h"
#include "PDF/FieldIterator.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/PageIterator.h"
#include "SDF/EndStreamCheck.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/ParseHooks.h"
#include "SDF/SDFDoc.h"
#include "SDF/SDFDocImpl.h"
#include "SDF/Stream.h"

namespace {

using namespace zel;

double CpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Printable form of a name's bytes: other bytes as \xHH.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  char hex[8];
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out + "\"";
}

std::string StringBytes(SDF::Obj* s) {
  return std::string(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
}

void WalkFields(PDF::PDFDoc& doc) {
  PDF::FieldIterator it = PDF::FieldIterator::Begin(doc);
  for (SDF::Obj* f = it.Current(); f; f = it.Next()) {
    if (f->IsIndirect() || f->GetOwnerIndirect())
      std::printf("FIELD %u\n", f->GetOwnerIndirect() ? f->GetOwnerIndirect()->GetObjNum() : f->GetObjNum());
    else
      std::printf("FIELD direct\n");
  }
}

// Every key of a name tree, depth first, each node once.
void CollectNameTree(SDF::Obj* node, std::set<const SDF::Obj*>& seen, std::vector<SDF::Obj*>& keys, int depth) {
  if (!node || node->IsFree() || !node->IsDict() || depth > 64) return;
  const SDF::Obj* id = node->GetOwnerIndirect() ? static_cast<const SDF::Obj*>(node->GetOwnerIndirect()) : node;
  if (!seen.insert(id).second) return;
  if (SDF::Obj* names = node->FindObj("Names"); names && names->IsArray())
    for (UInt32 i = 0; i + 1 < names->Size(); i += 2)
      if (SDF::Obj* k = names->GetAt(i); k && k->IsString()) keys.push_back(k);
  if (SDF::Obj* kids = node->FindObj("Kids"); kids && kids->IsArray())
    for (UInt32 i = 0; i < kids->Size(); ++i) CollectNameTree(kids->GetAt(i), seen, keys, depth + 1);
}

void ResolveDests(SDF::SDFDoc& sdf) {
  SDF::Obj* root = sdf.GetRoot();
  if (!root || !root->IsDict()) return;
  std::vector<SDF::Obj*> keys;
  std::set<const SDF::Obj*> seen;
  if (SDF::Obj* names = root->FindObj("Names"); names && names->IsDict())
    CollectNameTree(names->FindObj("Dests"), seen, keys, 0);
  for (SDF::Obj* k : keys)
    std::printf("DEST %s %s\n", Quote(StringBytes(k)).c_str(), PDF::ResolveNamedDestination(&sdf, k) ? "ok" : "bad");
  if (SDF::Obj* dests = root->FindObj("Dests"); dests && !dests->IsFree() && dests->IsDict()) {
    for (auto it = dests->DictBegin(); it != dests->DictEnd(); ++it) {
      SDF::Obj* key = it->first;
      std::printf("DEST %s %s\n", Quote(key->GetName()).c_str(), PDF::ResolveNamedDestination(&sdf, key) ? "ok" : "bad");
    }
  }
}

bool IsWhite(int c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The endstream check at the stated length against the parser's own
// measurement: the check should pass exactly when the stated length ends
// between the measured data end and the keyword after it.
void CheckStreams(SDF::SDFDoc& sdf) {
  Filters::Filter* file = sdf.GetImpl().GetFile();
  if (!file) return;
  UInt32 streams = 0, agree = 0, unmeasured = 0;
  for (UInt32 i = 1; i < sdf.XRefSize(); ++i) {
    SDF::Indirect* e = sdf.FindEntry(i);
    if (!e || e->IsFree()) continue;
    SDF::Obj* o = nullptr;
    try {
      o = e->GetRefObj();
    } catch (const Common::Exception&) {
      continue;
    }
    auto* fs = dynamic_cast<SDF::FileStream*>(o);
    if (!fs) continue;
    SDF::Obj* len = fs->FindObj("Length");
    if (!len || !len->IsNumber() || len->GetNumber() < 0) continue;
    const UInt64 declared = static_cast<UInt64>(len->GetNumber());
    ++streams;
    Filters::Filter::Ptr it = file->CreateInputIterator();
    Filters::FilterReader reader(it.get());
    const bool check = SDF::HasEndStreamAt(reader, fs->GetDataOffset(), declared);
    UInt64 measured = 0;
    try {
      reader.Seek(static_cast<Int64>(fs->GetDataOffset()));
      measured = SDF::CalcStmLength(reader, declared == 0);
    } catch (const Common::Exception&) {
      ++unmeasured;
      std::printf("STREAM %u unmeasured check=%d declared=%llu\n", i, check, static_cast<unsigned long long>(declared));
      continue;
    }
    // The white bytes between the measured end and the keyword.
    reader.Seek(static_cast<Int64>(fs->GetDataOffset() + measured));
    UInt64 white = 0;
    while (IsWhite(reader.Peek())) {
      reader.Get();
      ++white;
    }
    const bool expected = declared >= measured && declared <= measured + white;
    if (check == expected) {
      ++agree;
    } else {
      std::printf("STREAM %u disagree check=%d declared=%llu measured=%llu white=%llu\n", i, check,
                  static_cast<unsigned long long>(declared), static_cast<unsigned long long>(measured),
                  static_cast<unsigned long long>(white));
    }
  }
  std::printf("STREAMS %u agree %u unmeasured %u\n", streams, agree, unmeasured);
}

// Walks the pages with the repairing iterator, mending /Parent links; the
// count of pages whose link changed. With `break_first` every page loses
// its /Parent before it is mended.
UInt32 MendParents(PDF::PDFDoc& doc, bool break_first) {
  UInt32 mended = 0;
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  PDF::PageIterator end = PDF::CreatePageEndIterator(sdf);
  for (PDF::PageIterator it = PDF::CreateRepairPageBeginIterator(sdf); it != end; ++it) {
    SDF::Obj* page = it.Current().GetSDFObj();
    if (break_first && page && page->IsDict() && page->FindObj("Parent")) page->Erase("Parent");
    SDF::Obj* before = page ? page->FindObj("Parent") : nullptr;
    SDF::Obj* was = before ? before->Resolve(false) : nullptr;
    it.GetImpl().FixParentLinks();
    SDF::Obj* after = page ? page->FindObj("Parent") : nullptr;
    if ((after ? after->Resolve(false) : nullptr) != was) ++mended;
  }
  return mended;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::string save_dir;
  bool break_parents = false;
  if (argc > 2 && (std::strcmp(argv[1], "--check") == 0 || std::strcmp(argv[1], "--break-parents") == 0)) {
    break_parents = std::strcmp(argv[1], "--break-parents") == 0;
    save_dir = argv[2];
    first = 3;
  }
  for (int i = first; i < argc; ++i) {
    const double start = CpuMs();
    std::printf("FILE %s\n", argv[i]);
    try {
      Filters::Filter::Ptr input = std::make_unique<Filters::MappedFile>(argv[i]);
      RefCountedPtr<SDF::SDFDoc> sdf(new SDF::SDFDoc(input, false));
      PDF::PDFDoc doc(sdf);
      if (!break_parents) {
        WalkFields(doc);
        ResolveDests(*sdf);
      }
      if (!save_dir.empty()) {
        if (!break_parents) CheckStreams(*sdf);
        const UInt32 mended = MendParents(doc, break_parents);
        std::printf("PARENTS %u\n", mended);
        if (mended > 0) {
          std::string base = argv[i];
          base = base.substr(base.rfind('/') + 1);
          const std::string out = save_dir + "/" + base;
          sdf->SaveToPath(out, 0);
          std::printf("SAVED %s\n", out.c_str());
        }
      }
    } catch (const Common::Exception& e) {
      std::printf("ERROR %s\n", e.GetMessage());
    }
    std::printf("TIME %.3f\n", CpuMs() - start);
    std::fflush(stdout);
  }
  return 0;
}
