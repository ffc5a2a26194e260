// Attribute tables of the XFDF element classes, in the schema's write order.
#include <cstddef>

#include "XMLParserGen/XFDFElements.h"

namespace zel {
namespace XFDF {

XML::AttributeTable xfdf::CT::caret_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(caret_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(caret_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(caret_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, subject), kXFDFNamespace, 0},
      {StringRef("fringe"), &XML::StringType(), ZEL_XML_PLACE(caret_elem, fringe), kXFDFNamespace, 0},
      {StringRef("symbol"), &TokenStringType(), ZEL_XML_PLACE(caret_elem, symbol), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 12};
}

XML::AttributeTable xfdf::CT::circle_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(circle_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(circle_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(circle_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, subject), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(circle_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(circle_elem, style), kXFDFNamespace, 0},
      {StringRef("intensity"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(circle_elem, intensity), kXFDFNamespace, 0},
      {StringRef("fringe"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, fringe), kXFDFNamespace, 0},
      {StringRef("interior_color"), &XML::StringType(), ZEL_XML_PLACE(circle_elem, interior_color), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 16};
}

XML::AttributeTable xfdf::CT::square_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(square_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(square_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(square_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(square_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(square_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(square_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(square_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(square_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(square_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(square_elem, subject), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(square_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(square_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(square_elem, style), kXFDFNamespace, 0},
      {StringRef("intensity"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(square_elem, intensity), kXFDFNamespace, 0},
      {StringRef("fringe"), &XML::StringType(), ZEL_XML_PLACE(square_elem, fringe), kXFDFNamespace, 0},
      {StringRef("interior_color"), &XML::StringType(), ZEL_XML_PLACE(square_elem, interior_color), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 16};
}

XML::AttributeTable xfdf::CT::fileattachment_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(fileattachment_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(fileattachment_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(fileattachment_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, subject), kXFDFNamespace, 0},
      {StringRef("icon"), &TokenStringType(), ZEL_XML_PLACE(fileattachment_elem, icon), kXFDFNamespace, 0},
      {StringRef("file"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, file), kXFDFNamespace, 0},
      {StringRef("mimetype"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, mimetype), kXFDFNamespace, 0},
      {StringRef("size"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(fileattachment_elem, size), kXFDFNamespace, 0},
      {StringRef("modification"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, modification), kXFDFNamespace, 0},
      {StringRef("creation"), &XML::StringType(), ZEL_XML_PLACE(fileattachment_elem, creation), kXFDFNamespace, 0},
      {StringRef("checksum"), &XML::PlainType(XML::kKindHexBinary), ZEL_XML_PLACE(fileattachment_elem, checksum), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 17};
}

XML::AttributeTable xfdf::CT::freetext_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(freetext_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(freetext_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(freetext_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, subject), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(freetext_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(freetext_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(freetext_elem, style), kXFDFNamespace, 0},
      {StringRef("rotation"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(freetext_elem, rotation), kXFDFNamespace, 0},
      {StringRef("justification"), &TokenType(), ZEL_XML_PLACE(freetext_elem, justification), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 15};
}

XML::AttributeTable xfdf::CT::highlight_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(highlight_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(highlight_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(highlight_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, subject), kXFDFNamespace, 0},
      {StringRef("coords"), &XML::StringType(), ZEL_XML_PLACE(highlight_elem, coords), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 11};
}

XML::AttributeTable xfdf::CT::strikeout_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(strikeout_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(strikeout_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(strikeout_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, subject), kXFDFNamespace, 0},
      {StringRef("coords"), &XML::StringType(), ZEL_XML_PLACE(strikeout_elem, coords), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 11};
}

XML::AttributeTable xfdf::CT::underline_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(underline_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(underline_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(underline_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, subject), kXFDFNamespace, 0},
      {StringRef("coords"), &XML::StringType(), ZEL_XML_PLACE(underline_elem, coords), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 11};
}

XML::AttributeTable xfdf::CT::ink_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(ink_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(ink_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(ink_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, subject), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(ink_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(ink_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(ink_elem, style), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 13};
}

XML::AttributeTable xfdf::CT::line_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(line_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(line_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(line_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(line_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(line_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(line_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(line_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(line_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(line_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(line_elem, subject), kXFDFNamespace, 0},
      {StringRef("start"), &XML::StringType(), ZEL_XML_PLACE(line_elem, start), kXFDFNamespace, 0},
      {StringRef("end"), &XML::StringType(), ZEL_XML_PLACE(line_elem, end), kXFDFNamespace, 0},
      {StringRef("head"), &TokenType(), ZEL_XML_PLACE(line_elem, head), kXFDFNamespace, 0},
      {StringRef("tail"), &TokenType(), ZEL_XML_PLACE(line_elem, tail), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(line_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(line_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(line_elem, style), kXFDFNamespace, 0},
      {StringRef("interior_color"), &XML::StringType(), ZEL_XML_PLACE(line_elem, interior_color), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 18};
}

XML::AttributeTable xfdf::CT::polygon_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(polygon_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(polygon_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(polygon_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, subject), kXFDFNamespace, 0},
      {StringRef("interior_color"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, interior_color), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(polygon_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(polygon_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(polygon_elem, style), kXFDFNamespace, 0},
      {StringRef("intensity"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(polygon_elem, intensity), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 15};
}

XML::AttributeTable xfdf::CT::polyline_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(polyline_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(polyline_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(polyline_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, subject), kXFDFNamespace, 0},
      {StringRef("interior_color"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, interior_color), kXFDFNamespace, 0},
      {StringRef("width"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(polyline_elem, width), kXFDFNamespace, 0},
      {StringRef("dashes"), &XML::StringType(), ZEL_XML_PLACE(polyline_elem, dashes), kXFDFNamespace, 0},
      {StringRef("style"), &TokenType(), ZEL_XML_PLACE(polyline_elem, style), kXFDFNamespace, 0},
      {StringRef("head"), &TokenType(), ZEL_XML_PLACE(polyline_elem, head), kXFDFNamespace, 0},
      {StringRef("tail"), &TokenType(), ZEL_XML_PLACE(polyline_elem, tail), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 16};
}

XML::AttributeTable xfdf::CT::popup_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(popup_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(popup_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(popup_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(popup_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(popup_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(popup_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(popup_elem, title), kXFDFNamespace, 0},
      {StringRef("open"), &TokenType(), ZEL_XML_PLACE(popup_elem, open), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 8};
}

XML::AttributeTable xfdf::CT::sound_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(sound_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(sound_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(sound_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(sound_elem, subject), kXFDFNamespace, 0},
      {StringRef("icon"), &TokenStringType(), ZEL_XML_PLACE(sound_elem, icon), kXFDFNamespace, 0},
      {StringRef("rate"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(sound_elem, rate), kXFDFNamespace, 0},
      {StringRef("bits"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(sound_elem, bits), kXFDFNamespace, 0},
      {StringRef("channels"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(sound_elem, channels), kXFDFNamespace, 0},
      {StringRef("encoding"), &TokenType(), ZEL_XML_PLACE(sound_elem, encoding), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 15};
}

XML::AttributeTable xfdf::CT::stamp_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(stamp_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(stamp_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(stamp_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(stamp_elem, subject), kXFDFNamespace, 0},
      {StringRef("rotation"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(stamp_elem, rotation), kXFDFNamespace, 0},
      {StringRef("icon"), &TokenTokenStringType(), ZEL_XML_PLACE(stamp_elem, icon), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 12};
}

XML::AttributeTable xfdf::CT::text_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("color"), &XML::StringType(), ZEL_XML_PLACE(text_elem, color), kXFDFNamespace, 0},
      {StringRef("date"), &StringStringType(), ZEL_XML_PLACE(text_elem, date), kXFDFNamespace, 0},
      {StringRef("flags"), &XML::StringType(), ZEL_XML_PLACE(text_elem, flags), kXFDFNamespace, 0},
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(text_elem, name), kXFDFNamespace, 0},
      {StringRef("page"), &XML::PlainType(XML::kKindUnsignedInt), ZEL_XML_PLACE(text_elem, page), kXFDFNamespace, 0},
      {StringRef("rect"), &XML::StringType(), ZEL_XML_PLACE(text_elem, rect), kXFDFNamespace, 0},
      {StringRef("title"), &XML::StringType(), ZEL_XML_PLACE(text_elem, title), kXFDFNamespace, 0},
      {StringRef("creationdate"), &XML::StringType(), ZEL_XML_PLACE(text_elem, creationdate), kXFDFNamespace, 0},
      {StringRef("opacity"), &XML::PlainType(XML::kKindDouble), ZEL_XML_PLACE(text_elem, opacity), kXFDFNamespace, 0},
      {StringRef("subject"), &XML::StringType(), ZEL_XML_PLACE(text_elem, subject), kXFDFNamespace, 0},
      {StringRef("icon"), &TokenStringType(), ZEL_XML_PLACE(text_elem, icon), kXFDFNamespace, 0},
      {StringRef("inreplyto"), &XML::StringType(), ZEL_XML_PLACE(text_elem, inreplyto), kXFDFNamespace, 0},
      {StringRef("state"), &TokenStringType(), ZEL_XML_PLACE(text_elem, state), kXFDFNamespace, 0},
      {StringRef("statemodel"), &TokenStringType(), ZEL_XML_PLACE(text_elem, statemodel), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 14};
}

XML::AttributeTable xfdf::CT::data_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("mode"), &TokenType(), ZEL_XML_PLACE(data_elem, mode), kXFDFNamespace, 0},
      {StringRef("encoding"), &TokenType(), ZEL_XML_PLACE(data_elem, encoding), kXFDFNamespace, 0},
      {StringRef("length"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(data_elem, length), kXFDFNamespace, 0},
      {StringRef("filter"), &StringStringType(), ZEL_XML_PLACE(data_elem, filter), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 4};
}

XML::AttributeTable xfdf::CT::resource_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("mode"), &TokenType(), ZEL_XML_PLACE(resource_elem, mode), kXFDFNamespace, 0},
      {StringRef("encoding"), &TokenType(), ZEL_XML_PLACE(resource_elem, encoding), kXFDFNamespace, 0},
      {StringRef("length"), &XML::PlainType(XML::kKindInt), ZEL_XML_PLACE(resource_elem, length), kXFDFNamespace, 0},
      {StringRef("filter"), &StringStringType(), ZEL_XML_PLACE(resource_elem, filter), kXFDFNamespace, 0},
      {StringRef("creator"), &XML::StringType(), ZEL_XML_PLACE(resource_elem, creator), kXFDFNamespace, 0},
      {StringRef("subtype"), &XML::StringType(), ZEL_XML_PLACE(resource_elem, subtype), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 6};
}

XML::AttributeTable xfdf::CT::f_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("href"), &XML::StringType(), ZEL_XML_PLACE(f_elem, href), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 1};
}

XML::AttributeTable xfdf::CT::field_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("name"), &XML::StringType(), ZEL_XML_PLACE(field_elem, name), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 1};
}

XML::AttributeTable xfdf::CT::ids_elem::GetAttributeTable() const {
  static const XML::AttributeDescriptor table[] = {
      {StringRef("original"), &XML::PlainType(XML::kKindHexBinary), ZEL_XML_PLACE(ids_elem, original), kXFDFNamespace, 0},
      {StringRef("modified"), &XML::PlainType(XML::kKindHexBinary), ZEL_XML_PLACE(ids_elem, modified), kXFDFNamespace, 0},
  };
  return XML::AttributeTable{table, 2};
}
XML::ParserBranchBase* ChildCursor::Next() {
  while (m_index < mp_parent->GetChildCount()) {
    XML::ParserBranchBase* c = mp_parent->GetChild(m_index++);
    if ((m_type == XML::kTypeAny || c->GetTypeID() == m_type) &&
        (m_element == kElementAny || c->GetElementID() == m_element))
      return c;
  }
  return nullptr;
}

XML::ParserBranchBase* ChildCursor::Append() { return mp_parent->AppendChild(m_element, m_type); }

}  // namespace XFDF
}  // namespace zel
