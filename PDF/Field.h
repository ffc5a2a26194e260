// The form-field handle: a non-owning view of one node of a document's
// field tree (a field, a field merged with its widget, or a widget kid).
// Inheritable entries are read along the Parent chain with a record of the
// nodes visited, so a Parent cycle ends every upward walk. Values are read
// with the document's pending XFA values taken into account; setting one
// keeps the choice indices and the widgets' appearance states in step.
#pragma once

#include <string>

#include "Common/BasicTypes.h"
#include "Common/ColorPt.h"
#include "Common/UString.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

class Field {
 public:
  enum Type : Int32 { e_button = 0, e_check, e_radio, e_text, e_choice, e_signature, e_other };
  enum Flag : Int32 {
    e_read_only = 0, e_required, e_no_export, e_pushbutton, e_radio_flag, e_toggle_to_off, e_radios_in_unison,
    e_multiline, e_password, e_file_select, e_no_spellcheck, e_no_scroll, e_comb, e_rich_text, e_combo, e_edit,
    e_sort, e_multiselect, e_commit_on_sel_change
  };

  explicit Field(SDF::Obj* node = nullptr) noexcept : mp_node(node) {}

  SDF::Obj* GetSDFObj() const noexcept { return mp_node; }
  // A node that is usable and finds FT on itself or an ancestor.
  bool IsValid() const;
  Type GetType() const;
  bool GetFlag(Int32 flag) const;
  void SetFlag(Int32 flag, bool value);
  UString GetFullName() const;
  std::string GetFullNameUtf8() const { return GetFullName().ConvertToUtf8(); }
  Int32 GetJustification() const;
  Int32 GetMaxLen() const;
  // The inherited DA, else the interactive form's, when it is a string.
  SDF::Obj* FindDA() const;
  SDF::Obj* GetDefaultValue() const;
  // The Opt array of the first node upward that has T (not inherited).
  SDF::Obj* GetOpt() const;
  // The trigger's action on the node or its nearest ancestor that has one.
  SDF::Obj* GetTriggerAction(Int32 trigger) const;

  // Values (pending XFA value first).
  SDF::Obj* GetPendingXFAValue() const;
  SDF::Obj* GetValue() const;
  UString GetValueAsString(SDF::Obj* value) const;
  UString GetValueAsString() const { return GetValueAsString(GetValue()); }
  bool IsSameValue(SDF::Obj* value) const;
  // Sets (null: clears) the value; true when something changed.
  bool SetValue(SDF::Obj* value, bool update_states);

 private:
  SDF::Obj* mp_node;
};

// The deepest Parent chain walked upward before giving up.
inline constexpr UInt32 kMaxFieldChain = 1000;

// The field itself when it has T, else its Parent dictionary, else none.
Field GetActualField(const Field& field);
// The entry on `node` or its nearest ancestor; `node` becomes the holder.
// Null when the chain ends or loops. Throws "Field is not valid." for null.
SDF::Obj* FindInheritableAttribute(SDF::Obj*& node, const char* key);

// Option lookups over an Opt array of strings and [export display] pairs.
UString ExportValueOf(const Field& field, const UString& display);
UString DisplayTextOf(const Field& field, const UString& value);
UString DisplayTextOfValue(SDF::Obj* value, SDF::Obj* opt);
Int32 OptionIndexOf(SDF::Obj* value, SDF::Obj* opt);
bool HaveSameMaxLen(const Field& a, const Field& b);

// Actions by trigger: 0 is the object's own A, 1..21 keys of its AA.
const char* TriggerKeyName(Int32 trigger) noexcept;
SDF::Obj* GetTriggerAction(SDF::Obj* dict, Int32 trigger);

// Widget appearance characteristics.
SDF::Obj* GetMKDict(SDF::Obj* annot, bool create);
ColorPt GetMKColor(SDF::Obj* annot, const char* key);
Int32 GetMKNumber(SDF::Obj* annot, const char* key);
UString GetMKCaption(SDF::Obj* annot);
bool IsButtonWidget(SDF::Obj* annot);
bool IsNonButtonField(const Field& field);
// The DA text of a widget's field, "/Helv 0 Tf 0 g " when none.
std::string GetWidgetDefaultAppearance(SDF::Obj* widget);

// The form-field highlight the rasterizer draws over a widget: kind in
// bits 0-1 (0 none: not a widget, no field, read-only or signed; 1 a
// field; 2 an unsigned signature field), Required in bit 32, Combo in bit 40.
UInt64 GetWidgetRenderInfo(SDF::Obj* annot);

// The soft-check text for a deliberately unusable node.
bool IsUsableObj(const SDF::Obj* obj) noexcept;
// The object (behind its reference) when it is usable and not null, else null.
SDF::Obj* UsableResolved(SDF::Obj* obj);
// A dictionary's entry resolved as above; null for a missing or unusable one.
SDF::Obj* UsableEntry(SDF::Obj* dict, const char* key);

}  // namespace PDF
}  // namespace zel
