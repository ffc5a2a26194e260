/*
 * Resolves the resource names that content uses against a stack of resource dictionaries, from the
 * innermost level outwards. LookupResource searches without reporting, FindResource also records a
 * finding on a miss, and GetResource throws after that. GetFont remembers the last font found and,
 * on a miss, turns to a replacement or the document's default font.
 */
#include "PDF/ContentResources.h"

#include <cstring>
#include <optional>

#include "Common/Exception.h"
#include "SDF/Dict.h"
#include "SDF/Name.h"
#include "SDF/Obj.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {
// The keys of the categories content operators look names up in, made
// once: a lookup then builds no key for its category (and one for its name,
// only when some level has the category).
const SDF::Name* KnownCategory(const char* category) {
  // The keys are never freed, so returned pointers stay valid. The switch below picks them by
  // position, so both must change together.
  static const SDF::Name* const kKeys[] = {
      new SDF::Name("Font"),    new SDF::Name("XObject"), new SDF::Name("ExtGState"),  new SDF::Name("ColorSpace"),
      new SDF::Name("Pattern"), new SDF::Name("Shading"), new SDF::Name("Properties"),
  };
  if (!category) return nullptr;
  // The first letter leaves at most two candidates.
  int first = -1, second = -1;
  switch (category[0]) {
    case 'F': first = 0; break;
    case 'X': first = 1; break;
    case 'E': first = 2; break;
    case 'C': first = 3; break;
    // "Pattern" and "Properties" share their first letter, so both are candidates.
    case 'P': first = 4; second = 6; break;
    case 'S': first = 5; break;
    default: return nullptr;
  }
  // The full comparison is still needed: the letter alone would take "Foo" for "Font".
  for (const int i : {first, second})
    if (i >= 0 && std::strcmp(kKeys[i]->Text(), category) == 0) return kKeys[i];
  return nullptr;
}
}  // namespace

// `level` receives the index of the dictionary that has the name, or -1. With three levels, a hit
// in the innermost gives 2 and one in the outermost 0.
SDF::Obj* ContentResources::LookupResource(const char* category, const char* name, Int32* level) const {
  if (level) *level = -1;
  // These hold the keys built here, so the pointers below stay valid for the whole loop.
  std::optional<SDF::Name> own_category, own_name;
  const SDF::Name* category_key = nullptr;
  const SDF::Name* name_key = nullptr;
  const Int32 n = static_cast<Int32>(m_resources.size());
  for (Int32 i = n - 1; i >= 0; --i) {
    SDF::Obj* res = m_resources[static_cast<size_t>(i)];
    if (!res || res->IsFree() || !res->IsDict()) continue;
    if (!category_key) {
      category_key = KnownCategory(category);
      if (!category_key) category_key = &own_category.emplace(category);
    }
    SDF::Obj* cat = res->FindObj(*category_key);
    // A level without the category, or with it but without the name, does not end the search; the
    // next outer level is tried.
    if (!cat || !cat->IsDict()) continue;
    if (!name_key) name_key = &own_name.emplace(name);
    if (SDF::Obj* v = cat->FindObj(*name_key)) {
      if (level) *level = i;
      return v;
    }
  }
  return nullptr;
}

bool ContentResources::HasCategory(const char* category) const {
  std::optional<SDF::Name> own_category;
  const SDF::Name* category_key = KnownCategory(category);
  if (!category_key) category_key = &own_category.emplace(category);
  // Innermost first, as a lookup goes.
  for (auto it = m_resources.rbegin(); it != m_resources.rend(); ++it) {
    SDF::Obj* res = *it;
    if (!res || res->IsFree() || !res->IsDict()) continue;
    SDF::Obj* cat = res->FindObj(*category_key);
    // The category's dictionary is enough, even an empty one.
    if (cat && cat->IsDict()) return true;
  }
  return false;
}

void ContentResources::ReportMissing() {
  if (!mp_doc) return;
  // Nothing is recorded while m_contents is empty.
  if (!m_contents.empty()) mp_doc->RecordFinding(SDF::Finding::e_missing_resource, SDF::kPdfA4Levels);
}

SDF::Obj* ContentResources::FindResource(const char* category, const char* name, Int32* level) {
  SDF::Obj* v = LookupResource(category, name, level);
  if (!v) ReportMissing();
  return v;
}

SDF::Obj* ContentResources::GetResource(const char* category, const char* name, Int32* level) {
  SDF::Obj* v = FindResource(category, name, level);
  if (!v) throw Common::Exception("res", __LINE__, __FILE__, "GetResource", "Missing resource");
  return v;
}

SDF::Obj* ContentResources::GetFont(const char* name, bool replace) {
  // Answers without looking at m_resources, so the remembered font holds only while that stack
  // stays the same.
  if (mp_last_font && name && m_last_font_name == name) return mp_last_font;
  if (SDF::Obj* f = LookupResource("Font", name)) {
    if (name) {
      // Only fonts really found are remembered; a name that is missing gets reported again on its
      // next use.
      m_last_font_name = name;
      mp_last_font = f;
    }
    return f;
  }
  ReportMissing();
  Common::OnSoftAssertion("font", __LINE__, __FILE__, "GetFont", "Font reference not found");
  if (replace) {
    SDF::Obj* res = Innermost();
    // Without a dictionary to add to, or without a document, the result is null and not an
    // exception.
    if (!res || !res->IsDict() || !mp_doc) return nullptr;
    // The document keeps one replacement font for all its resources.
    return mp_doc->CreateAndAddReplacementFontDictToResourceDict(res, name);
  }
  // The document's default font stands in for the missing one; the throw is left for when there is
  // none.
  SDF::Obj* font = mp_doc ? mp_doc->GetDefaultFontObj() : nullptr;
  if (!font) throw Common::Exception("font", __LINE__, __FILE__, "GetFont", "Missing resource");
  return font;
}

}  // namespace PDF
}  // namespace zel
