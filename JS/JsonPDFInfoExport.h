// The form of a document as one JSON text for the script engine: every
// field (name, value, default value, type, options, flags, the scripts of
// its value triggers), the check box and radio button widgets with their
// appearance state names, and the form's calculation order.
#pragma once

#include <set>
#include <string>

namespace zel {
namespace Common {
class KeyValueSerializerBase;
}
namespace PDF {
class PDFDoc;
}
namespace JS {

void WriteFields(Common::KeyValueSerializerBase& out, PDF::PDFDoc& doc, std::set<std::string>& written);
void WriteWidgets(Common::KeyValueSerializerBase& out, PDF::PDFDoc& doc);
void WriteCalculationOrder(Common::KeyValueSerializerBase& out, PDF::PDFDoc& doc);
// {"fields": [...], "widgets": [...], "calculationOrder": [...]}
std::string BuildDocumentInformation(PDF::PDFDoc& doc);

}  // namespace JS
}  // namespace zel
