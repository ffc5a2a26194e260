// Reads XFDF into PDF objects of a scratch document, element by element:
// one dictionary per annotation or widget, one per form-field definition
// (registered by name, copied into its widgets), and the value lists of
// fields. The merge steps it through Advance (stop depth up after a start,
// down after an end) and between steps takes what finished: a field's
// values, an annotation, or the id of a delete command. Attribute texts go
// through per-element tables into dictionary entries; texts that become
// content-stream operators (DA) are written as names and numbers only.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "Common/BasicTypes.h"
#include "Expat/XMLParser.h"

namespace zel {
namespace SDF {
class Obj;
class SDFDoc;
}  // namespace SDF
namespace FDF {

class XFDFParser;

// How the attributes of one element kind become dictionary entries.
struct AttributeTable {
  using Converter = void (XFDFParser::*)(SDF::Obj* target, const std::string& value);
  std::map<std::string, Converter> converters;
  std::map<std::string, std::string> names;
  std::set<std::string> bool_keys;
  std::set<std::string> number_keys;
  std::set<std::string> name_keys;
};

// The attribute names of a destination kind (0 XYZ ... 7 FitBV), in array
// order after "Page".
std::vector<std::string> DestinationKeys(int kind);
// Adds a handler for an attribute name; a name's first handler stays.
void RegisterAttributeHandler(std::map<std::string, AttributeTable::Converter>& table, const std::string& name,
                              AttributeTable::Converter handler);

class XFDFParser : public XML::XMLParser {
 public:
  XFDFParser(Filters::FilterReader& reader, SDF::SDFDoc& scratch);
  ~XFDFParser();

  void StartElement(const char* name, const char** attributes) override;
  void EndElement(const char* name) override;
  void CharacterData(const char* text, UInt32 length) override;

  // Stores every attribute the table knows on `target`.
  void ApplyAttributes(SDF::Obj* target, const char** attributes, const AttributeTable& table);
  // Appends a new dictionary to `array` (nothing when there is no array)
  // and reads the element's attributes into it.
  void AppendNewDictAndRead(SDF::Obj* array, const char** attributes, const AttributeTable& table);
  void PutConverted(SDF::Obj* target, const std::string& key, const std::string& value,
                    const AttributeTable& table);

  // Outputs read (and cleared) by the merge between steps.
  std::vector<std::string> m_field_values;
  std::string m_ready_field_name;
  bool m_field_ready = false;
  SDF::Obj* m_annot = nullptr;
  bool m_annot_ready = false;
  bool m_in_add = false, m_in_modify = false, m_in_delete = false;
  bool m_id_ready = false;
  std::string m_id;
  Int32 m_widget_index = 0;
  SDF::SDFDoc& m_scratch_doc;

  // Bytes of text one element may hold.
  static constexpr size_t kMaxElementText = 32u << 20;
  // Actions one trigger or link may chain.
  static constexpr int kMaxChainedActions = 1000;

  // Converters (public for the attribute tables).
  void ConvFlags(SDF::Obj* t, const std::string& v);
  void ConvJustification(SDF::Obj* t, const std::string& v);
  void ConvColor(SDF::Obj* t, const std::string& v);
  void ConvAFC(SDF::Obj* t, const std::string& v);
  void ConvIC(SDF::Obj* t, const std::string& v);
  void ConvTextColor(SDF::Obj* t, const std::string& v);
  void ConvRect(SDF::Obj* t, const std::string& v);
  void ConvRD(SDF::Obj* t, const std::string& v);
  void ConvQuadPoints(SDF::Obj* t, const std::string& v);
  void ConvCallout(SDF::Obj* t, const std::string& v);
  void ConvStart(SDF::Obj* t, const std::string& v);
  void ConvEnd(SDF::Obj* t, const std::string& v);
  void ConvHead(SDF::Obj* t, const std::string& v);
  void ConvTail(SDF::Obj* t, const std::string& v);
  void ConvDashes(SDF::Obj* t, const std::string& v);
  void ConvStyle(SDF::Obj* t, const std::string& v);
  void ConvWidth(SDF::Obj* t, const std::string& v);
  void ConvIntensity(SDF::Obj* t, const std::string& v);
  void ConvReplyType(SDF::Obj* t, const std::string& v);
  void ConvSymbol(SDF::Obj* t, const std::string& v);
  void ConvCaptionH(SDF::Obj* t, const std::string& v);
  void ConvCaptionV(SDF::Obj* t, const std::string& v);
  void ConvWidgetPage(SDF::Obj* t, const std::string& v);
  void ConvWidgetFlags(SDF::Obj* t, const std::string& v);
  void ConvWidgetRotation(SDF::Obj* t, const std::string& v);
  void ConvAppearanceState(SDF::Obj* t, const std::string& v);
  void ConvWidgetIndex(SDF::Obj* t, const std::string& v);
  void ConvSize(SDF::Obj* t, const std::string& v);

 private:
  void AnnotStart(const std::string& name, const char** attributes);
  void FFieldStart(const char** attributes);
  void FFieldSubStart(const std::string& name, const char** attributes);
  void WidgetSubStart(const std::string& name, const char** attributes);
  void FormEnd(const std::string& name);
  void AddDefaultAppearance(const std::string& name, const char** attributes);
  void ColorArray(const char* key, const char** attributes);
  void OpenActionElement(const char** attributes);
  void BuildTriggerAction(SDF::Obj* field, const std::string& name, const char** attributes);
  void FillTriggerAction(SDF::Obj* action, const std::string& name, const char** attributes);
  void WriteDestination(SDF::Obj* action, const char** attributes);
  void OpenLinkAction();
  void BuildLinkAction(const std::string& name, const char** attributes);
  // The /D entry of `target` from a destination element of a GoTo action.
  void ReadXfdfDestination(SDF::Obj* target, const std::string& name, const char** attributes);
  void CloseLinkAction();
  void CollectFileAttributes(const char** attributes);
  void InsertFileAttachmentData();
  void InsertSoundStreamData();
  void CustomAppearance();
  void AppendRichStart(const std::string& name, const char** attributes);
  void FlushRichText();
  SDF::Obj* BorderStyle(SDF::Obj* target);
  SDF::Obj* NewDict();
  SDF::Obj* NumberArray(SDF::Obj* target, const char* key, const std::string& text, const char* seps);
  std::vector<double> ReadColor(const std::string& text, const char* attribute);
  bool SubtypeIs(const char* name) const;

  std::string m_character_str;
  std::string m_field_path;
  std::string m_rich_text;
  Int32 m_section = 0;
  bool m_in_rich_text = false;
  std::string m_annot_element;
  std::map<std::string, std::string> m_annot_kinds;
  AttributeTable m_annot_table, m_widget_table, m_file_table, m_measure_table;
  SDF::Obj* m_link_action = nullptr;
  SDF::Obj* m_link_target = nullptr;
  SDF::Obj* m_last_link_action = nullptr;
  Int32 m_link_action_depth = -1;
  int m_link_actions = 0;
  SDF::Obj* m_measure = nullptr;
  SDF::Obj* m_measure_axis = nullptr;
  std::map<std::string, SDF::Obj*> m_ffields;
  std::map<std::string, std::string> m_submit_flag_bits_unused;
  bool m_in_extra = false;
  Int32 m_color_state = 3;
  SDF::Obj* m_ffield = nullptr;
  SDF::Obj* m_options = nullptr;
  SDF::Obj* m_trigger_action = nullptr;
  int m_trigger_actions = 0;
  std::string m_ffield_name;
  std::string m_action_kind;
  std::string m_trigger;
  std::string m_da;
  std::string m_appearance_name;
  double m_widget_rotation = 0;
  std::map<std::string, std::string> m_fs_attribs_map;
  std::string m_pending_display_value;
};

}  // namespace FDF
}  // namespace zel
