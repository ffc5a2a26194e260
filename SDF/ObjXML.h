// The XML form of objects (Obj::ExportXML) and the element factories of the
// reading side. Elements: BOOL, INT, FIXED, NAME, NULL, STRING, ARRAY,
// DICT, STREAM and DATA; "KEY" names the dictionary key of an element.
#pragma once

#include "Common/BasicTypes.h"
#include "Filters/Filter.h"

namespace zel {
namespace Filters {
class XmlWriter;
}  // namespace Filters

namespace SDF {

class Obj;

// Encoding choices of WriteDataElement.
enum XMLDataEncoding : Int32 { e_xml_ascii = 0, e_xml_hex = 1, e_xml_auto = 2 };

// True when the bytes can stand as XML text: at most 4095 bytes of tab,
// line feed, carriage return or printable ASCII other than '"', '&', '<', '>'.
bool IsSafeXMLText(const Byte* bytes, UInt64 count);

// Writes an element named `name` with everything `content` yields, hex or
// escaped as `encoding` says (e_xml_auto: by IsSafeXMLText); with
// `with_mode`, "MODE" tells FILTERED (text) or RAW (hex).
void WriteDataElement(Filters::XmlWriter& writer, const char* name, Filters::Filter& content, bool with_mode,
                      XMLDataEncoding encoding);

// The object an element of the reading side makes from its "VAL" text,
// owned by the caller, or null for an unknown element. `data_follows` is set
// for DATA, whose content the reader puts into the stream.
Obj* CreateObjFromXMLElement(const char* element, const char* val, bool& data_follows);

}  // namespace SDF
}  // namespace zel
