/*
 * Turns text into a field value and holds the process-wide script runner in one atomic pointer, so
 * it can be swapped and read from several threads without a lock.
 */
#include "PDF/Forms/FieldScriptHook.h"

#include <atomic>

#include "Common/UString.h"
#include "PDF/Field.h"
#include "PDF/Forms/WidgetStates.h"
#include "SDF/Objects.h"

namespace zel {
namespace PDF {

namespace {
std::atomic<iFieldScriptRunner*> g_runner{nullptr};
}

void SetFieldScriptRunner(iFieldScriptRunner* runner) noexcept { g_runner.store(runner); }
iFieldScriptRunner* GetFieldScriptRunner() noexcept { return g_runner.load(); }

SDF::ObjPtr FieldValueFromText(const Field& field, const std::string& utf8) {
  switch (field.GetType()) {
    case Field::e_text:
    case Field::e_choice:
      return SDF::MakeObj<SDF::Str>(UString(StringRef(utf8)));
    case Field::e_check:
    case Field::e_radio:
      // The length test keeps a longer text with an embedded zero byte from passing as Off.
      if (utf8.size() == 3 && IsOffName(utf8.c_str())) return SDF::ObjPtr(SDF::Name::FromString("Off", 3));
      return SDF::ObjPtr(SDF::Name::FromString(utf8.data(), static_cast<UInt32>(utf8.size())));
    default:
      return SDF::ObjPtr();
  }
}

}  // namespace PDF
}  // namespace zel
