/*
 * Looks up a number's source text by parsing its owning indirect object a second time and taking
 * the number at the same position in that copy. The last copy, its owner and the parser are kept
 * between calls, so asking for the numbers of one object in a row costs a single read.
 */
#include "SDF/OriginalNumberCache.h"

#include "Common/Exception.h"
#include "SDF/DirectPath.h"
#include "SDF/KeepOriginalStringObjParser.h"
#include "SDF/ObjCompare.h"
#include "SDF/Objects.h"
#include "SDF/SDFDocImpl.h"

namespace zel {
namespace SDF {

void OriginalNumberCache::CopyDeleter::operator()(Indirect* copy) const noexcept {
  copy->UnloadRefObj();
  delete copy;
}

OriginalNumberCache::OriginalNumberCache() = default;

OriginalNumberCache::~OriginalNumberCache() {
  // The copy's objects report to their document: they go first.
  mp_copy.reset();
  mp_parser.reset();
}

bool OriginalNumberCache::FindOriginalNumberText(const Number& number, std::string& text) {
  return GetOriginalNumberString(&number, text);
}

bool OriginalNumberCache::GetOriginalNumberString(const Obj* number, std::string& text) {
  if (!number) return false;
  const Indirect* owner = number->GetOwnerIndirect();
  // Offset 0 means there is no place in the file to read the object from.
  if (!owner || owner->GetOffset() == 0) return false;
  try {
    if (owner != mp_last || !mp_parser || !mp_copy) {
      SDFDocImpl* doc = owner->GetDocImpl();
      ZEL_VERIFY(doc && doc->GetFile(), "The number's document has no file to read it again from");
      Filters::Filter* input = doc->GetFile();
      mp_copy.reset();
      mp_copy.reset(new Indirect(doc, nullptr, owner->GetOffset(), owner->GetObjNum(), owner->GetGenNumFull(),
                                 owner->GetEntryKind()));
      mp_last = owner;
      // The parser is kept while document and input stay the same; moving to another object
      // replaces only the copy.
      if (!mp_parser || mp_doc != doc || mp_input != input) {
        mp_parser = std::make_unique<KeepOriginalStringObjParser>(doc, input);
        mp_doc = doc;
        mp_input = input;
      }
      ++m_reads;
      mp_parser->GetObj(*mp_copy);
    }
    DirectPath path;
    FindDirectPath(const_cast<Indirect*>(owner), number, path);
    const auto* twin = dynamic_cast<const OriginalStringNumber*>(FollowDirectPath(path, mp_copy->GetLoadedTarget()));
    ObjCompareOptions options;
    options.tolerance = 0.006;
    // The twin must still match the number's present value, so one changed from 12.5 to 20 after
    // loading does not get its old text back. The cast gives null when that position holds
    // something else.
    if (!twin || !twin->IsEquivalent(number, nullptr, true, &options)) return false;
    const StringRef t = twin->GetOriginalText();
    text.assign(t.Data(), t.size());
    return true;
  } catch (const Common::Exception& e) {
    Common::OnSoftAssertion("false", __LINE__, "SDF/OriginalNumberCache", "GetOriginalNumberString", e.GetMessage());
    return false;
  }
}

}  // namespace SDF
}  // namespace zel
