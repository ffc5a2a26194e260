// The document-level security set-up for a password given as the bytes
// typed (producers that keep them unencoded), with the same follow-ups as
// PDFDoc::InitStdSecurityHandler: XFA data, then requested field appearances.
#pragma once

#include "Common/BasicTypes.h"

namespace zel {
namespace PDF {

class PDFDoc;

bool InitStdSecurityHandlerWithBytes(PDFDoc& doc, const char* password, Int32 length);

}  // namespace PDF
}  // namespace zel
