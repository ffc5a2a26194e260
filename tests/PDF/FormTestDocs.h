// Form documents for the field tests: object 1 the catalog, 2 an empty
// page tree, 3 the AcroForm with the given Fields; more objects as given.
#pragma once

#include <map>
#include <string>

#include "Common/UnicodeUtils.h"
#include "Filters/FilterReader.h"
#include "PDFTestDocs.h"
#include "SDF/Indirect.h"
#include "SDF/Obj.h"

namespace zel {
namespace PDF {
namespace test {

inline std::map<int, std::string> FormObjects(const std::string& fields, const std::map<int, std::string>& more,
                                              const std::string& form_extra = "") {
  std::map<int, std::string> objects = more;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>";
  objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  objects[3] = "<< /Fields " + fields + " " + form_extra + " >>";
  return objects;
}

inline PDFDoc FormDoc(const std::string& fields, const std::map<int, std::string>& more,
                      const std::string& form_extra = "") {
  Uni::InitUnicodeConverters();  // the library's start-up does this; fonts made for a text need it
  return MakeDoc(FormObjects(fields, more, form_extra));
}

inline SDF::Obj* ObjOf(PDFDoc& doc, int num) { return doc.GetSDFDoc().GetObj(num); }

// The decoded bytes of a stream.
inline std::string StreamBytes(SDF::Obj* stream) {
  std::string out;
  if (!stream) return out;
  Filters::Filter::Ptr f = stream->Resolve()->GetDecodedStream();
  if (!f) return out;
  Filters::FilterReader r(*f);
  char buf[4096];
  for (std::size_t n; (n = r.Read(buf, sizeof buf)) > 0;) out.append(buf, n);
  return out;
}

}  // namespace test
}  // namespace PDF
}  // namespace zel
