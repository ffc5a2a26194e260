// Helpers of the save tests: small documents built in code, saving into a
// string, and an object-by-object comparison of two documents.
#pragma once

#include <string>

#include "Common/Exception.h"
#include "Filters/FilterReader.h"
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

// The decoded bytes of a stream, or its raw bytes when it does not decode.
inline std::string StreamBytes(Obj* stream, bool decoded) {
  std::string out;
  try {
    Filters::Filter::Ptr f = decoded ? stream->GetDecodedStream() : stream->GetRawStream(true);
    Filters::FilterReader r(f.get());
    char buf[4096];
    while (std::size_t n = r.Read(buf, sizeof buf)) out.append(buf, n);
  } catch (const Common::Exception&) {
    out += "<undecodable>";
  }
  return out;
}

// Empty when every in-use object of `a` equals the one of the same number
// in `b` (references compared by number), else the first difference.
inline std::string CompareDocs(SDFDoc& a, SDFDoc& b, UInt32 skip = 0) {
  DeepCompareOptions opts;
  opts.resolve_refs = false;
  Obj* ta = a.GetTrailer()->Resolve();
  Obj* tb = b.GetTrailer()->Resolve();
  for (const char* key : {"Root"}) {
    Obj* va = ta->FindObj(key);
    Obj* vb = tb->FindObj(key);
    if ((va == nullptr) != (vb == nullptr)) return std::string("trailer key ") + key;
    if (va && va->IsIndirect() && va->GetObjNum() != vb->GetObjNum()) return std::string("trailer key ") + key;
  }
  for (UInt32 i = 1; i < a.XRefSize(); ++i) {
    Indirect* ea = a.FindEntry(i);
    if (!ea || ea->IsFree() || i == skip) continue;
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
    if (oa->IsStream() && ob->IsStream()) {
      // Length is rewritten to match the bytes (a direct number now).
      if (oa->Size() != ob->Size() && !oa->FindObj("Length") == !ob->FindObj("Length"))
        return "object " + std::to_string(i) + " dictionary size";
      for (auto it = oa->DictBegin(); it != oa->DictEnd(); ++it) {
        if (std::string(it->first->GetName()) == "Length") continue;
        Obj* vb = ob->FindObj(*it->first);
        if (!vb || !it->second->IsDeepEqual(vb, &opts))
          return "object " + std::to_string(i) + " key " + it->first->GetName();
      }
      if (StreamBytes(oa, true) != StreamBytes(ob, true) || StreamBytes(oa, false) != StreamBytes(ob, false))
        return "object " + std::to_string(i) + " data";
      continue;
    }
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
