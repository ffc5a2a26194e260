// The identifier tables of the XFDF schema: namespace, element and token
// lookups, the element names, and the schema record (factories and content
// models) that the XML element framework reads XFDF documents with.
#pragma once

#include "XMLParserGen/SchemaRecords.h"

namespace zel {
namespace XFDF {

constexpr UInt8 kXFDFNamespace = 3;

// Element identifiers producers use.
constexpr UInt16 kElemAnnots = 2;
constexpr UInt16 kElemContents = 6;
constexpr UInt16 kElemContentsRichtext = 7;
constexpr UInt16 kElemHighlight = 17;
constexpr UInt16 kElemSquiggly = 28;
constexpr UInt16 kElemText = 31;
constexpr UInt16 kElemXFDF = 36;
constexpr UInt32 kElementNameCount = 37;

// Type identifiers producers use.
constexpr UInt16 kTypeSimplecontents = 7;
constexpr UInt16 kTypeAnnots = 13;
constexpr UInt16 kTypeHighlight = 22;
constexpr UInt16 kTypeRichtext = 31;
constexpr UInt16 kTypeText = 37;
constexpr UInt16 kTypeXFDF = 38;
constexpr UInt32 kTypeCount = 41;

// A few values of the token set.
constexpr UInt16 kTokenNone = 12;
constexpr UInt16 kTokenReview = 33;
constexpr UInt16 kTokenComment = 38;
constexpr UInt16 kTokenCompleted = 54;
constexpr UInt32 kTokenCount = 89;  // value 0 is the empty token

class ParserID : public XML::ParserID {
 public:
  static const XML::SchemaRecord& Schema();
  // 2 for the markup-compatibility namespace, 3 for XFDF, else 0.
  static UInt8 LookupNamespace(StringRef uri);
  // 0 for a name the schema does not have.
  static UInt16 LookupElement(StringRef local);
  // 1 to 88 for a token, 0 for any other text.
  static UInt16 LookupToken(StringRef text);
  static const char* const* TokenTexts();
};

}  // namespace XFDF
}  // namespace zel
