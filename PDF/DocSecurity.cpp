// The document-level security set-up and its follow-ups.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PDF/AnnotServices.h"
#include "PDF/Annots/AppearanceRefresh.h"
#include "PDF/Field.h"
#include "PDF/FieldIterator.h"
#include "PDF/FieldTree.h"
#include "PDF/DocSetup.h"
#include "PDF/PDFDoc.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace PDF {

namespace {

using SDF::Obj;

// The widgets of every terminal field of the form, each once.
std::vector<Obj*> FormWidgets(Obj* form) {
  std::vector<Obj*> widgets;
  std::set<const Obj*> met;
  for (FieldIterator it = FieldIterator::BeginAt(form); !it.AtEnd(); it.Next())
    for (Obj* w : GetWidgets(Field(it.Current())))
      if (met.insert(w).second) widgets.push_back(w);
  return widgets;
}

void RefreshAppearances(PDFDoc& doc) {
  SDF::SDFDoc& sdf = doc.GetSDFDoc();
  const Int32 level = sdf.GetConformanceLevel();
  if (level >= 1 && level <= 11) return;
  // A document still arriving keeps its appearances until it is complete.
  Obj* form = GetAcroFormIfComplete(sdf);
  if (!form) return;
  Obj* need = form->FindObj("NeedAppearances");
  if (!need || !need->IsBool() || !need->GetBool()) return;
  // Without an annotation layer there is nothing to refresh with: the file
  // keeps its appearances and its request.
  if (!HasInstalledAnnotServices()) return;
  auto refresh = [&] {
    RefreshFieldAppearancesOrThrow(doc);
    form->PutNew<SDF::Bool>("NeedAppearances", false);
  };
  try {
    refresh();
    return;
  } catch (...) {
  }
  // Once more without the old appearances; when that fails too, the
  // file's own appearances come back.
  std::vector<std::pair<Obj*, Obj*>> saved;
  for (Obj* widget : FormWidgets(form)) {
    Obj* ap = widget->FindObj("AP");
    if (!ap) continue;
    saved.emplace_back(widget, ap->IsIndirect() ? ap : ap->Clone());
    widget->Erase("AP");
  }
  try {
    refresh();
    for (auto& [widget, ap] : saved)
      SDF::DeleteIfDirect(ap);
  } catch (...) {
    for (auto& [widget, ap] : saved) widget->Put("AP", ap);
  }
}

}  // namespace

bool PDFDoc::InitSecurityHandler(void* custom_data) {
  if (!mp_sdf_doc->InitSecurityHandler(custom_data)) return false;
  mp_sdf_doc->InitXFAData();
  RefreshAppearances(*this);
  return true;
}

bool PDFDoc::InitStdSecurityHandler(const UString& password) {
  if (!mp_sdf_doc->InitStdSecurityHandler(password)) return false;
  mp_sdf_doc->InitXFAData();
  RefreshAppearances(*this);
  return true;
}

bool InitStdSecurityHandlerWithBytes(PDFDoc& doc, const char* password, Int32 length) {
  if (!doc.GetSDFDoc().InitStdSecurityHandler(password, length)) return false;
  doc.GetSDFDoc().InitXFAData();
  RefreshAppearances(doc);
  return true;
}

}  // namespace PDF
}  // namespace zel
