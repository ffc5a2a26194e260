// The XML configuration file of font substitution: one font file per CJK
// character collection and any number of font files under a font name.
//
//   <config><fonts>
//     <subst collection="japan1" file="/fonts/ipag.ttf"/>
//     <subst name="Arial" file="/fonts/arial.ttf" file="..."/>
//   </fonts></config>
#pragma once

#include <string>
#include <vector>

#include "Common/UString.h"

namespace zel {
namespace PDF {

// Reads the file; throws "Failed to find specified Morlex configuration
// file." when nothing exists at the path, and the XML reader's exception
// for malformed XML (entries read before it keep their effect).
void LoadConfigFile(const char* path);

// The font file set for a collection ("identity", "japan1", "japan2",
// "gb1", "cns1", "korea1"); empty when none was set or the name is unknown.
UString GetCJKCollectionFontPath(const char* collection);
// Forgets every collection font path.
void ClearCJKCollectionFontPaths();

// Registers a font file under a font name for substitution; false when the
// file cannot be used.
using FontSubstituteRegistrar = bool (*)(const char* font_name, const UString& path);
// The font layer installs its registrar here (null restores the built-in
// one, which only records the names and paths of files that open).
void SetFontSubstituteRegistrar(FontSubstituteRegistrar registrar) noexcept;
bool AddFontSubstitute(const char* font_name, const UString& path);

struct FontSubstituteEntry {
  std::string name;
  UString path;
};
// What the built-in registrar recorded, in order.
std::vector<FontSubstituteEntry> GetRecordedFontSubstitutes();
void ClearRecordedFontSubstitutes();

}  // namespace PDF
}  // namespace zel
