// The few annotation and form-field services that copying pages between
// documents needs, read straight off the dictionaries: the annotation type,
// a field's full name, its type and its inherited entries, the lookup of a
// field by full name in a form and the creation of a field or of a new
// widget of an existing one. The form layer will take these over.
#pragma once

#include "Common/BasicTypes.h"
#include <string>

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace PDF {

// Annotation types by /Subtype, in the standard order.
enum AnnotType : Int32 {
  e_annot_text = 0,
  e_annot_link = 1,
  e_annot_widget = 19,
  e_annot_screen = 20,
  e_annot_unknown = 28,
};
// The type of an annotation dictionary; throws "Not a valid annotation"
// for anything that is not a dictionary.
Int32 GetAnnotType(SDF::Obj* annot);

// Field types.
enum FieldType : Int32 {
  e_field_button = 0,
  e_field_check = 1,
  e_field_radio = 2,
  e_field_text = 3,
  e_field_choice = 4,
  e_field_signature = 5,
  e_field_other = 6,
};

// Bits of the field flags (Ff).
inline constexpr Int32 kFieldFlagNoToggleToOff = 1 << 14;
inline constexpr Int32 kFieldFlagRadio = 1 << 15;
inline constexpr Int32 kFieldFlagPushButton = 1 << 16;

// Walks /Parent from a field node; the walk ends at a node met before or
// below this depth.
inline constexpr UInt32 kMaxFieldDepth = 64;

// The entry on the node or its nearest ancestor, or null.
SDF::Obj* FindInheritedFieldEntry(SDF::Obj* field, const char* key);
// The field a widget belongs to: the widget itself when it carries /T or
// /FT, else its /Parent; null for a widget without either.
SDF::Obj* GetWidgetField(SDF::Obj* widget);
// The T texts (as UTF-8) of the node and its ancestors joined by ".".
std::string GetFieldFullName(SDF::Obj* field);
FieldType GetFieldType(SDF::Obj* field);
// True when a signature field's value holds a signature dictionary.
bool IsSignedSignatureField(SDF::Obj* field);

// The terminal field of that full name in the form's /Fields, or null.
SDF::Obj* FindFieldByFullName(SDF::Obj* acro_form, const std::string& full_name);

// A new dictionary for a widget of field `full_name` of type `type` in the
// document's form (the form and /Fields are made when missing): a new
// terminal field, with the missing intermediate nodes of the dotted name,
// when the name is new; a new widget in the /Kids of the field when one of
// that name exists and its type is the same, or when the existing field is
// a check box or a radio button (reported). Another type throws "An existing field with
// the same name has a different type".
SDF::Obj* CreateFieldWidget(SDF::SDFDoc& doc, const std::string& full_name, FieldType type);

}  // namespace PDF
}  // namespace zel
