/*
 * Writes a document's form as JSON through a key-value serializer. Fields come first, found
 * through the form's own iterator and then through the widgets on the pages, with a set of full
 * names keeping one entry per name; widgets and the calculation order follow. Lookups that come
 * back null make the writers skip the entry or leave its key out.
 */
#include "JS/JsonPDFInfoExport.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Common/Exception.h"
#include "Common/JsonSerializer.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/FieldServices.h"
#include "PDF/Forms/MergeActions.h"
#include "PDF/PDFDoc.h"
#include "PDF/Page.h"
#include "PDF/Render/SmallRoutines.h"
#include "SDF/Objects.h"

namespace zel {
namespace JS {

using SDF::Obj;

namespace {

constexpr const char* kSource = "JS/JsonPDFInfoExport";

Obj* Inherited(Obj* node, const char* key) {
  Obj* n = node;
  return PDF::UsableResolved(PDF::FindInheritableAttribute(n, key));
}

// Arrays, dictionaries and other kinds give an empty text. Numbers keep six significant digits:
// 0.5 gives "0.5" and 1234567 gives "1.23457e+06".
std::string TextForm(Obj* v) {
  v = PDF::UsableResolved(v);
  if (!v) return std::string();
  if (v->IsString()) return v->GetAsPDFText();
  if (v->IsName()) return v->GetName();
  if (v->IsBool()) return v->GetBool() ? "true" : "false";
  if (v->IsNumber()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v->GetNumber());
    return buf;
  }
  return std::string();
}

// Finds the field behind a widget or a field node. A node with a T and an FT, own or inherited, is
// the field itself; a radio button's widget without T answers its Parent, or null when it has
// none. Only one step up is taken.
Obj* FieldNodeOf(Obj* entry) {
  entry = PDF::UsableResolved(entry);
  if (!entry) return nullptr;
  if (Inherited(entry, "FT") && PDF::UsableEntry(entry, "T")) return entry;
  return PDF::UsableEntry(entry, "Parent");
}

void WriteField(Common::KeyValueSerializerBase& out, Obj* node) {
  PDF::Field f(node);
  out.StartObject("");
  out.PutText("name", f.GetFullNameUtf8());
  Obj* pending = PDF::UsableResolved(f.GetPendingXFAValue());
  // A pending value wins over V; with neither, the value key is left out.
  Obj* value = pending ? pending : Inherited(node, "V");
  if (value) out.PutText("value", TextForm(value));
  Obj* ft = Inherited(node, "FT");
  if (ft) {
    if (Obj* dv = Inherited(node, "DV")) out.PutText("defaultValue", TextForm(dv));
  }
  if (ft && ft->IsName()) {
    out.PutText("type", ft->GetName());
    Obj* opt = PDF::UsableResolved(f.GetOpt());
    if (opt && opt->IsArray()) {
      out.StartArray("options");
      for (UInt32 i = 0; i < opt->Size(); ++i) {
        Obj* e = PDF::UsableResolved(opt->GetAt(i));
        if (!e) continue;
        std::string text;
        // An option is a text or a pair; of a pair only the first element is written, which in PDF
        // is the export value, so [(1) (One)] gives "1". Other shapes are skipped.
        if (e->IsString()) text = e->GetAsPDFText();
        else if (e->IsArray() && e->Size() == 2) text = TextForm(e->GetAt(0));
        else continue;
        out.StartObject("");
        out.PutText("value", text);
        out.EndObject();
      }
      out.EndArray();
    }
  }
  out.StartArray("flags");
  struct FlagName {
    Int32 flag;
    const char* name;
  };
  static const FlagName kFlags[] = {{PDF::Field::e_edit, "Edit"},          {PDF::Field::e_pushbutton, "PushButton"},
                                    {PDF::Field::e_radio_flag, "Radio"},   {PDF::Field::e_combo, "Combo"},
                                    {PDF::Field::e_multiline, "Multiline"}, {PDF::Field::e_read_only, "ReadOnly"},
                                    {PDF::Field::e_multiselect, "MultiSelect"}};
  for (const FlagName& fl : kFlags)
    if (f.GetFlag(fl.flag)) out.PutText("", fl.name);
  out.EndArray();
  PDF::WriteFieldActions(out, f);
  out.EndObject();
}

}  // namespace

// The page pass catches fields that the iterator does not reach. The first node with a given full
// name is written and later ones are skipped: a field with widgets on pages 1 and 3 gives one
// entry. Names already in `written` on entry are skipped too.
void WriteFields(Common::KeyValueSerializerBase& out, PDF::PDFDoc& doc, std::set<std::string>& written) {
  out.StartArray("fields");
  for (PDF::FieldIterator it = PDF::FieldIterator::Begin(doc); !it.AtEnd(); it.Next()) {
    Obj* node = FieldNodeOf(it.Current());
    if (!node || !PDF::Field(node).IsValid()) continue;
    if (written.insert(PDF::Field(node).GetFullNameUtf8()).second) WriteField(out, node);
  }
  const Int32 pages = doc.GetPageCount();
  for (Int32 n = 1; n <= pages; ++n) {
    Obj* annots = PDF::UsableEntry(doc.GetPage(n).GetSDFObj(), "Annots");
    if (!annots || !annots->IsArray()) continue;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
      Obj* a = PDF::UsableResolved(annots->GetAt(i));
      Obj* sub = PDF::UsableEntry(a, "Subtype");
      if (!sub || !sub->IsName() || std::strcmp(sub->GetName(), "Widget") != 0) continue;
      Obj* node = FieldNodeOf(a);
      if (!node || !PDF::Field(node).IsValid()) continue;
      if (written.insert(PDF::Field(node).GetFullNameUtf8()).second) WriteField(out, node);
    }
  }
  out.EndArray();
}

void WriteWidgets(Common::KeyValueSerializerBase& out, PDF::PDFDoc& doc) {
  out.StartArray("widgets");
  const Int32 pages = doc.GetPageCount();
  for (Int32 n = 1; n <= pages; ++n) {
    Obj* annots = PDF::UsableEntry(doc.GetPage(n).GetSDFObj(), "Annots");
    if (!annots || !annots->IsArray()) continue;
    for (UInt32 i = 0; i < annots->Size(); ++i) {
      Obj* a = PDF::UsableResolved(annots->GetAt(i));
      Obj* sub = PDF::UsableEntry(a, "Subtype");
      if (!sub || !sub->IsName() || std::strcmp(sub->GetName(), "Widget") != 0) continue;
      // One broken widget costs its own entry, not the export.
      try {
        PDF::WriteWidgetEntry(out, a);
      } catch (const Common::Exception& e) {
        std::string message = std::string("Error encountered processing widget: ") + e.GetMessage() + " (page " +
                              std::to_string(n);
        // Asks the array entry itself, not the resolved widget, whether it is a reference; the
        // message then ends in "(page 2, object 17)", or "(page 2)" for a direct one.
        if (Obj* entry = annots->GetAt(i); entry->IsIndirect())
          message += ", object " + std::to_string(entry->GetObjNum());
        message += ")";
        Common::OnSoftAssertion("false", __LINE__, kSource, "WriteWidgets", message.c_str());
      }
    }
  }
  out.EndArray();
}

// Writes full names in the order of CO; a form without a CO array gets an empty array, so the key
// is present either way.
void WriteCalculationOrder(Common::KeyValueSerializerBase& out, PDF::PDFDoc& doc) {
  out.StartArray("calculationOrder");
  Obj* co = PDF::UsableEntry(doc.GetAcroForm(), "CO");
  if (co && co->IsArray())
    for (UInt32 i = 0; i < co->Size(); ++i) {
      Obj* node = PDF::UsableResolved(co->GetAt(i));
      if (node && PDF::Field(node).IsValid()) out.PutText("", PDF::Field(node).GetFullNameUtf8());
    }
  out.EndArray();
}

std::string BuildDocumentInformation(PDF::PDFDoc& doc) {
  Common::JsonSerializer out(false, false, true);
  std::set<std::string> written;
  WriteFields(out, doc, written);
  WriteWidgets(out, doc);
  WriteCalculationOrder(out, doc);
  // The result is copied into a string of its own before the serializer goes out of scope.
  const StringRef r = out.GetResult();
  return std::string(r.Data(), r.size());
}

}  // namespace JS
}  // namespace zel
