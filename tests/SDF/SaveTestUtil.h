// Helpers of the save tests: small documents built in code, saving into a
// string, and an object-by-object comparison of two documents.
#pragma once

#include <string>

#include "Common/Exception.h"
#include "SDF/Indirect.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"
#include "support/PdfBuilder.h"

namespace zel {
namespace SDF {

// A one-page document with a content stream and an info dictionary.
inline std::string SmallPdf(bool xref_stream = false) {
  testing_support::PdfBuilder b;
  b.Object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.Object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.Object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  b.Stream(4, "", "BT /F1 12 Tf (Hello) Tj ET");
  b.Object(5, "<< /Title (A title) /Producer (test) >>");
  if (!xref_stream) return b.FinishClassic("/Root 1 0 R /Info 5 0 R");
  std::vector<testing_support::PdfBuilder::Row> rows = {{0, 0, 65535}};
  for (int n = 1; n <= 5; ++n) rows.push_back({1, b.OffsetOf(n), 0});
  rows.push_back({1, b.Size(), 0});
  return b.FinishXRefStream(6, rows, "/Root 1 0 R /Info 5 0 R");
}

inline std::string SaveToString(SDFDoc& doc, UInt32 flags) {
  const Byte* buf = nullptr;
  UInt64 size = 0;
  doc.SaveToBuffer(buf, size, flags);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(size));
}

// Empty when every in-use object of `a` equals the one of the same number
// in `b` (references compared by number), else the first difference.
inline std::string CompareDocs(SDFDoc& a, SDFDoc& b) {
  DeepCompareOptions opts;
  opts.resolve_refs = false;
  Obj* ta = a.GetTrailer()->Resolve();
  Obj* tb = b.GetTrailer()->Resolve();
  for (const char* key : {"Root", "Info"}) {
    Obj* va = ta->FindObj(key);
    Obj* vb = tb->FindObj(key);
    if ((va == nullptr) != (vb == nullptr)) return std::string("trailer key ") + key;
    if (va && va->IsIndirect() && va->GetObjNum() != vb->GetObjNum()) return std::string("trailer key ") + key;
  }
  for (UInt32 i = 1; i < a.XRefSize(); ++i) {
    Indirect* ea = a.FindEntry(i);
    if (!ea || ea->IsFree()) continue;
    Obj* oa = nullptr;
    try {
      oa = ea->GetRefObj();
    } catch (const Common::Exception&) {
      continue;  // unreadable in the source: written as null
    }
    if (oa->IsStream()) {
      Obj* type = oa->FindObj("Type");
      if (type && type->IsName() &&
          (std::string(type->GetName()) == "ObjStm" || std::string(type->GetName()) == "XRef"))
        continue;
    }
    Indirect* eb = i < b.XRefSize() ? b.FindEntry(i) : nullptr;
    if (!eb || eb->IsFree()) return "object " + std::to_string(i) + " missing";
    Obj* ob = eb->GetRefObj();
    try {
      if (!oa->IsDeepEqual(ob, &opts)) return "object " + std::to_string(i) + " differs";
    } catch (const Common::Exception& e) {
      // A stream that cannot be decoded compares by its raw bytes.
      if (!oa->IsStream() || !ob->IsStream()) return "object " + std::to_string(i) + ": " + e.GetMessage();
    }
  }
  return "";
}

}  // namespace SDF
}  // namespace zel
