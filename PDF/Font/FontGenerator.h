// Save-time finalisation of the fonts the library created: private keys
// are removed, fonts marked for subsetting ("_Subst") are rebuilt as
// CID-keyed CFF fonts holding only the used glyphs (taking over the old
// font's object number), and recorded ToUnicode pairs are merged.
#pragma once

#include <string>

#include "PDF/Font/CMapWriters.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace CFF {
class CIDCFFGenerator;
}
namespace PDF {
namespace Fnt {

// Decodes a "_Subst" array into codes and byte lengths; elements whose
// length field is not 1 to 4 are skipped.
CodeMap DecodeUsedCodes(SDF::Obj* subst);

void FinalizeCreatedFonts(SDF::SDFDoc& doc);
void RegenerateSubsetFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, UInt32& counter, CFF::CIDCFFGenerator& gen);
void GenerateAndReplaceFont(SDF::SDFDoc& doc, SDF::Obj* font_dict, const CodeMap& codes, const std::string& number,
                            CFF::CIDCFFGenerator& gen);
// Makes the savers run FinalizeCreatedFonts first (idempotent).
void InstallFontSaveHook();

}  // namespace Fnt
}  // namespace PDF
}  // namespace zel
