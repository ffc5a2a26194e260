// Merges XFDF into an open document: field values are set (or set after the
// walk when their field arrives later), annotations and widgets are added
// or replace the ones they match (by NM, else a widget by field name and
// index), "delete" commands remove annotations by id, and reply references
// and link pages given by number are resolved at the end. Input comes
// either as bytes or as a file path named by the caller: bytes are never
// taken for a path. Changes made before a failure stay in the document.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/StringRef.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class PDFDoc;
class MergeXFDFOptions;
}  // namespace PDF
namespace FDF {

class XFDFParser;

void MergeXFDF(PDF::PDFDoc& doc, StringRef xfdf, PDF::MergeXFDFOptions& options, bool refresh);
void MergeXFDFFile(PDF::PDFDoc& doc, const std::string& path, PDF::MergeXFDFOptions& options, bool refresh);

// The image appearance of an annotation whose "imagedata" holds a data URI;
// failures are reported as soft checks and leave no appearance.
void PutImageAppearance(PDF::PDFDoc& doc, SDF::Obj* annot);

// The rectangle centred in `rect` that a box of aspect ratio `aspect`
// (height over width) turned by `degrees` fills; near 45 degrees (where
// the solution is singular) the rectangle itself.
void ComputeUnrotatedRect(const double rect[4], double degrees, double aspect, double out[4]);

// Bytes of decoded image data an appearance may hold.
inline constexpr size_t kMaxImageDataBytes = 24u << 20;

}  // namespace FDF
}  // namespace zel
