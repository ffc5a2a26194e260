// Repairs of a form tree and the field appearance pass run at open for
// documents that ask for appearances: same-named fields become widgets of
// one field, stray widget values move up to their field, and every widget
// gets a regenerated appearance. Also the installation of the forms
// layer's services into the document layer.
#pragma once

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {

class Field;
class PDFDoc;

// Makes `other` a widget kid of the actual field of `field`; with
// `take_keys` the field takes other's field entries.
void MergeField(const Field& field, SDF::Obj* other, bool take_keys);
// Moves a widget's own value up to its field and refreshes the widget.
void HoistWidgetValue(SDF::Obj* leaf);
// The whole pass over the document's fields.
void RefreshFieldAppearancesPass(PDFDoc& doc);

// Installs (true) or removes the field pass and the XFA datasets reader.
void InstallFormServices(bool install) noexcept;

}  // namespace PDF
}  // namespace zel
