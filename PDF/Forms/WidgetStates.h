// Appearance states of check boxes and radio buttons (AS against the keys
// of AP N), the state to draw, and the widget refresh that regenerates a
// widget's appearance by its field's type.
#pragma once

#include <string>

#include "PDF/Annot.h"

namespace zel {
namespace PDF {

class Field;

// The first key of AP N other than "Off" (any case) whose value is a
// stream; "Yes" when there is none.
std::string GetOnStateName(SDF::Obj* widget);
bool IsOffName(const char* name) noexcept;
// Sets AS on the widgets of a field node for a new value; true on change.
bool SetAppearanceStates(SDF::Obj* node, const char* name);
// Sets AS from the field value.
void SyncAppearanceState(SDF::Obj* widget, SDF::Obj* target);
// Renames the widget's on state.
void SetOnStateName(SDF::Obj* widget, const char* name);
// The state whose appearance to draw (none: no AS).
std::optional<std::string> GetAppearanceStateName(SDF::Obj* annot);
// A DA string with its font selections removed, blank at both ends.
std::string StripFontOperators(std::string da);
// The widget's current normal appearance, with a pending XFA value of a
// check box deciding the state.
SDF::Obj* GetWidgetAppearance(SDF::Obj* annot);

namespace Forms {

// The widget annotation: its refresh regenerates the field's appearance.
class Widget : public Annot {
 public:
  using Annot::Annot;
  void RefreshAppearanceImpl(RefreshContext& ctx) override;
};

// The field-type dispatch after the button generators.
void DispatchFieldRefresh(const Field& field, RefreshContext& ctx);

}  // namespace Forms
}  // namespace PDF
}  // namespace zel
