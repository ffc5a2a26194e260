/*
 * Holds the constant tables that turn XFDF names into numbers and numbers into element objects,
 * and hands them to the XML framework as one schema record. A namespace URI, element name or token
 * text is looked up and gives a small number, with 0 for anything unknown. Content models then
 * pair an element number with a type number for each permitted child, and the type number indexes
 * both the factories and the models. The tables are tied together by position alone, so adding an
 * element, type or token means changing several of them in step. The descriptor functions at the
 * end describe tokens and unions for attribute values and build their objects on first call.
 */
#include "XMLParserGen/XFDFParserID.h"

#include <algorithm>
#include <cstring>

#include "Common/StartupTables.h"
#include "XMLParserGen/XFDFElements.h"

namespace zel {
namespace XFDF {

namespace {

// Pairs a text with its number. 0 must not be used as a value, because Find() returns it for a
// text that is not in the table.
struct NamedValue {
  const char* text;
  UInt16 value;
};

// Sorted by bytes, for binary search.
const NamedValue kElementsByName[] = {
    {"annots", 2},
    {"appearance", 3},
    {"caret", 4},
    {"circle", 5},
    {"contents", 6},
    {"contents-richtext", 7},
    {"data", 8},
    {"defaultappearance", 9},
    {"defaultstyle", 10},
    {"f", 11},
    {"field", 12},
    {"fields", 13},
    {"fileattachment", 14},
    {"freetext", 15},
    {"gesture", 16},
    {"highlight", 17},
    {"ids", 18},
    {"ink", 19},
    {"inklist", 20},
    {"line", 21},
    {"polygon", 22},
    {"polyline", 23},
    {"popup", 24},
    {"resource", 25},
    {"sound", 26},
    {"square", 27},
    {"squiggly", 28},
    {"stamp", 29},
    {"strikeout", 30},
    {"text", 31},
    {"underline", 32},
    {"value", 33},
    {"value-richtext", 34},
    {"vertices", 35},
    {"xfdf", 36},};

// Byte order puts capitals before small letters, so "NotForPublicRelease" precedes "Note" and
// "UpLeftArrow" precedes "alaw". Case also separates tokens: "None" is 12 and "none" is 19. The
// value must be the position of the same text in kTokenTexts, as with "Accepted" at 46. The search
// does not depend on the order of the values, so a new token can take the next number without
// renumbering the others.
const NamedValue kTokensByText[] = {
    {"Accepted", 46},
    {"Approved", 47},
    {"AsIs", 9},
    {"Butt", 10},
    {"Cancelled", 53},
    {"Check", 20},
    {"Circle", 30},
    {"ClosedArrow", 69},
    {"Comment", 38},
    {"Completed", 54},
    {"Confidential", 73},
    {"Cross", 21},
    {"Departmental", 74},
    {"Diamond", 39},
    {"Draft", 22},
    {"Ear", 2},
    {"Experimental", 75},
    {"Expired", 40},
    {"Final", 23},
    {"ForComment", 62},
    {"ForPublicRelease", 83},
    {"Graph", 24},
    {"Help", 11},
    {"Insert", 31},
    {"Key", 3},
    {"Marked", 32},
    {"Mic", 4},
    {"NewParagraph", 76},
    {"None", 12},
    {"NotApproved", 70},
    {"NotForPublicRelease", 86},
    {"Note", 13},
    {"OpenArrow", 55},
    {"Paperclip", 56},
    {"Paragraph", 57},
    {"PushPin", 41},
    {"RClosedArrow", 77},
    {"ROpenArrow", 63},
    {"Rejected", 48},
    {"Review", 33},
    {"RightArrow", 64},
    {"RightPointer", 78},
    {"SBApproved", 65},
    {"SBCompleted", 71},
    {"SBConfidential", 82},
    {"SBDraft", 42},
    {"SBFinal", 43},
    {"SBForComment", 79},
    {"SBForPublicRelease", 85},
    {"SBInformationOnly", 84},
    {"SBNotApproved", 80},
    {"SBNotForPublicRelease", 88},
    {"SBPreliminaryResults", 87},
    {"SBRejected", 66},
    {"SBVoid", 34},
    {"SHAccepted", 67},
    {"SHInitialHere", 81},
    {"SHSignHere", 68},
    {"SHWitness", 58},
    {"Sold", 14},
    {"Speaker", 44},
    {"Square", 35},
    {"Star", 15},
    {"Tag", 5},
    {"TopSecret", 59},
    {"Unmarked", 49},
    {"UpArrow", 45},
    {"UpLeftArrow", 72},
    {"alaw", 16},
    {"ascii", 25},
    {"bevelled", 50},
    {"centered", 51},
    {"cloudy", 36},
    {"dash", 17},
    {"filtered", 52},
    {"hex", 6},
    {"inset", 26},
    {"left", 18},
    {"mulaw", 27},
    {"no", 1},
    {"none", 19},
    {"paragraph", 60},
    {"raw", 7},
    {"right", 28},
    {"signed", 37},
    {"solid", 29},
    {"underline", 61},
    {"yes", 8},};

// Token texts by value.
const char* const kTokenTexts[kTokenCount] = {
    "",
    "no",
    "Ear",
    "Key",
    "Mic",
    "Tag",
    "hex",
    "raw",
    "yes",
    "AsIs",
    "Butt",
    "Help",
    "None",
    "Note",
    "Sold",
    "Star",
    "alaw",
    "dash",
    "left",
    "none",
    "Check",
    "Cross",
    "Draft",
    "Final",
    "Graph",
    "ascii",
    "inset",
    "mulaw",
    "right",
    "solid",
    "Circle",
    "Insert",
    "Marked",
    "Review",
    "SBVoid",
    "Square",
    "cloudy",
    "signed",
    "Comment",
    "Diamond",
    "Expired",
    "PushPin",
    "SBDraft",
    "SBFinal",
    "Speaker",
    "UpArrow",
    "Accepted",
    "Approved",
    "Rejected",
    "Unmarked",
    "bevelled",
    "centered",
    "filtered",
    "Cancelled",
    "Completed",
    "OpenArrow",
    "Paperclip",
    "Paragraph",
    "SHWitness",
    "TopSecret",
    "paragraph",
    "underline",
    "ForComment",
    "ROpenArrow",
    "RightArrow",
    "SBApproved",
    "SBRejected",
    "SHAccepted",
    "SHSignHere",
    "ClosedArrow",
    "NotApproved",
    "SBCompleted",
    "UpLeftArrow",
    "Confidential",
    "Departmental",
    "Experimental",
    "NewParagraph",
    "RClosedArrow",
    "RightPointer",
    "SBForComment",
    "SBNotApproved",
    "SHInitialHere",
    "SBConfidential",
    "ForPublicRelease",
    "SBInformationOnly",
    "SBForPublicRelease",
    "NotForPublicRelease",
    "SBPreliminaryResults",
    "SBNotForPublicRelease",};

// Reverse of kElementsByName: the position is the element number, so kElementNames[31] is "text".
// Positions 0 and 1 are empty, as 0 stands for an unknown name and 1 for ChildCursor::kElementAny.
const char* const kElementNames[kElementNameCount] = {
    "",
    "",
    "annots",
    "appearance",
    "caret",
    "circle",
    "contents",
    "contents-richtext",
    "data",
    "defaultappearance",
    "defaultstyle",
    "f",
    "field",
    "fields",
    "fileattachment",
    "freetext",
    "gesture",
    "highlight",
    "ids",
    "ink",
    "inklist",
    "line",
    "polygon",
    "polyline",
    "popup",
    "resource",
    "sound",
    "square",
    "squiggly",
    "stamp",
    "strikeout",
    "text",
    "underline",
    "value",
    "value-richtext",
    "vertices",
    "xfdf",
};

// Binary search for an exact match. In the element table "circle" gives 5, while "circles" lands
// on the next entry, "contents", and gives 0.
UInt16 Find(const NamedValue* table, size_t count, StringRef text) {
  const NamedValue* end = table + count;
  const NamedValue* it = std::lower_bound(table, end, text, [](const NamedValue& e, const StringRef& t) {
    // This comparison has to agree with the order in which the tables are written; an entry out of
    // place could be passed over although it exists.
    return StringRef(e.text) < t;
  });
  // lower_bound yields the first entry not less than the text, which may be a neighbour or the
  // end, so both are checked. The end test comes first because there is no entry to read there.
  return it != end && StringRef(it->text) == text ? it->value : 0;
}

// Position is the namespace number that LookupNamespace() returns. The URIs come from the same
// shared table that function compares with, so both sides agree. kSchema gives the number of
// records as a literal 4.
const XML::NamespaceRecord kNamespaces[] = {
    {StringRef(), StringRef(), 0},
    {StringRef(), StringRef(), 0},
    {StringRef(Common::kXmlNamespaces[2].prefix), StringRef(Common::kXmlNamespaces[2].uri), 0},
    {StringRef(Common::kXmlNamespaces[3].prefix), StringRef(Common::kXmlNamespaces[3].uri), 0},
};

// The number in each kModelNN name is the type it belongs to, here 13 for annots. An entry starts
// with the element number, then the type number of the class for it: {28, 39} lets squiggly in and
// uses underline_elem. popup is not listed here because it is a child of the single annotations.
const XML::ContentModelEntry kModel13Entries[] = {
    {31, 37, kXFDFNamespace, 0},  // text
    {4, 14, kXFDFNamespace, 0},  // caret
    {15, 21, kXFDFNamespace, 0},  // freetext
    {14, 20, kXFDFNamespace, 0},  // fileattachment
    {17, 22, kXFDFNamespace, 0},  // highlight
    {19, 24, kXFDFNamespace, 0},  // ink
    {21, 26, kXFDFNamespace, 0},  // line
    {27, 33, kXFDFNamespace, 0},  // square
    {5, 15, kXFDFNamespace, 0},  // circle
    {22, 27, kXFDFNamespace, 0},  // polygon
    {23, 28, kXFDFNamespace, 0},  // polyline
    {26, 32, kXFDFNamespace, 0},  // sound
    {28, 39, kXFDFNamespace, 0},  // squiggly
    {29, 34, kXFDFNamespace, 0},  // stamp
    {30, 35, kXFDFNamespace, 0},  // strikeout
    {32, 39, kXFDFNamespace, 0},  // underline
};
// Element and type numbers are separate series that overlap. In {7, 31} the 7 is the element
// contents-richtext, while in {6, 7} it is the type Simplecontents_elem.
const XML::ContentModelEntry kModel14Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {9, 8, kXFDFNamespace, 0},  // defaultappearance
    {24, 29, kXFDFNamespace, 0},  // popup
};
// The same three children recur for types 22, 26, 33, 35, 37 and 39. Each type still has its own
// array, since ZEL_XFDF_MODEL builds the array name from the type number.
const XML::ContentModelEntry kModel15Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// A field may contain fields, which makes the tree recursive. Its value children are not here but
// in kValueGroup, which kModel18 refers to.
const XML::ContentModelEntry kModel18Entries[] = {
    {12, 18, kXFDFNamespace, 0},  // field
};
// Same entry as for field, but without the value group, so a value directly under fields is not
// part of the model.
const XML::ContentModelEntry kModel19Entries[] = {
    {12, 18, kXFDFNamespace, 0},  // field
};
const XML::ContentModelEntry kModel20Entries[] = {
    {8, 16, kXFDFNamespace, 0},  // data
    {25, 30, kXFDFNamespace, 0},  // resource
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
};
// Besides caret, this is the one model with defaultappearance, and the one with defaultstyle.
const XML::ContentModelEntry kModel21Entries[] = {
    {10, 9, kXFDFNamespace, 0},  // defaultstyle
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {9, 8, kXFDFNamespace, 0},  // defaultappearance
};
const XML::ContentModelEntry kModel22Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// The strokes lie two levels down: ink holds inklist (type 25), whose own model holds gesture.
const XML::ContentModelEntry kModel24Entries[] = {
    {20, 25, kXFDFNamespace, 0},  // inklist
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
const XML::ContentModelEntry kModel25Entries[] = {
    {16, 10, kXFDFNamespace, 0},  // gesture
};
const XML::ContentModelEntry kModel26Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// The points are a child element here, with the plain string type 12; polyline uses the same
// entries.
const XML::ContentModelEntry kModel27Entries[] = {
    {35, 12, kXFDFNamespace, 0},  // vertices
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
const XML::ContentModelEntry kModel28Entries[] = {
    {35, 12, kXFDFNamespace, 0},  // vertices
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
const XML::ContentModelEntry kModel32Entries[] = {
    {8, 16, kXFDFNamespace, 0},  // data
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
};
const XML::ContentModelEntry kModel33Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// appearance is element 3 but type 6, a plain string class.
const XML::ContentModelEntry kModel34Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {3, 6, kXFDFNamespace, 0},  // appearance
    {24, 29, kXFDFNamespace, 0},  // popup
};
const XML::ContentModelEntry kModel35Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// Model of tSchemaRoot. Beside the document element it admits the two value forms, with the same
// numbers as in kValueGroupEntries.
const XML::ContentModelEntry kModel36Entries[] = {
    {36, 38, kXFDFNamespace, 0},  // xfdf
    {33, 11, kXFDFNamespace, 0},  // value
    {34, 31, kXFDFNamespace, 0},  // value-richtext
};
const XML::ContentModelEntry kModel37Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// None of these four children uses a plain string class; each has a class of its own.
const XML::ContentModelEntry kModel38Entries[] = {
    {11, 17, kXFDFNamespace, 0},  // f
    {18, 23, kXFDFNamespace, 0},  // ids
    {2, 13, kXFDFNamespace, 0},  // annots
    {13, 19, kXFDFNamespace, 0},  // fields
};
const XML::ContentModelEntry kModel39Entries[] = {
    {7, 31, kXFDFNamespace, 0},  // contents-richtext
    {6, 7, kXFDFNamespace, 0},  // contents
    {24, 29, kXFDFNamespace, 0},  // popup
};
// Kept apart from the field's own entries so that it can be referenced as a group. A change here
// affects field only, as kModel36Entries has its own copy of both pairs.
const XML::ContentModelEntry kValueGroupEntries[] = {
    {33, 11, kXFDFNamespace, 0},  // value
    {34, 31, kXFDFNamespace, 0},  // value-richtext
};
// The 2 is written by hand and must follow the length of the array above.
const XML::ContentModel kValueGroup{kValueGroupEntries, 2, nullptr, 0};
const XML::GroupReference kFieldGroups[] = {{&kValueGroup, 0}};

// Builds the model of type t from its entry array, with the count taken from the array, so adding
// an entry needs no second edit. The null pointer and 0 mean that the model refers to no group.
#define ZEL_XFDF_MODEL(t) const XML::ContentModel kModel##t{kModel##t##Entries, std::size(kModel##t##Entries), nullptr, 0};
// Types without a line here share kEmptyModel. Type 18 is written out in full because it is the
// one that refers to a group.
ZEL_XFDF_MODEL(13)
ZEL_XFDF_MODEL(14)
ZEL_XFDF_MODEL(15)
const XML::ContentModel kModel18{kModel18Entries, std::size(kModel18Entries), kFieldGroups, 1};
ZEL_XFDF_MODEL(19)
ZEL_XFDF_MODEL(20)
ZEL_XFDF_MODEL(21)
ZEL_XFDF_MODEL(22)
ZEL_XFDF_MODEL(24)
ZEL_XFDF_MODEL(25)
ZEL_XFDF_MODEL(26)
ZEL_XFDF_MODEL(27)
ZEL_XFDF_MODEL(28)
ZEL_XFDF_MODEL(32)
ZEL_XFDF_MODEL(33)
ZEL_XFDF_MODEL(34)
ZEL_XFDF_MODEL(35)
ZEL_XFDF_MODEL(36)
ZEL_XFDF_MODEL(37)
ZEL_XFDF_MODEL(38)
ZEL_XFDF_MODEL(39)
#undef ZEL_XFDF_MODEL
const XML::ContentModel kEmptyModel{};

// Indexed by type number. Types without listed children, such as data (16) or popup (29), point to
// the empty model rather than to null, so the entries given here can be followed without a null
// test.
const XML::ContentModel* const kModels[kTypeCount] = {
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kModel13,
    &kModel14,
    &kModel15,
    &kEmptyModel,
    &kEmptyModel,
    &kModel18,
    &kModel19,
    &kModel20,
    &kModel21,
    &kModel22,
    &kEmptyModel,
    &kModel24,
    &kModel25,
    &kModel26,
    &kModel27,
    &kModel28,
    &kEmptyModel,
    &kEmptyModel,
    &kEmptyModel,
    &kModel32,
    &kModel33,
    &kModel34,
    &kModel35,
    &kModel36,
    &kModel37,
    &kModel38,
    &kModel39,
    &kEmptyModel,};

// Indexed by type number, so each class must stand at its own kTypeID. The entries all have the
// same pointer type, which means that two swapped lines still compile and then create the wrong
// class. Positions 0, 1, 3 and 40 are null: no object can be made for them, so test the entry
// before calling it.
const XML::ElementFactory kFactories[kTypeCount] = {
    nullptr,
    nullptr,
    &XML::MakeBranch<XML::InnerText>,
    nullptr,
    &XML::MakeBranch<CT::tSchemaRoot>,
    &XML::MakeBranch<CT::SimpleXSDstring>,
    &XML::MakeBranch<CT::Simpleappearance_elem>,
    &XML::MakeBranch<CT::Simplecontents_elem>,
    &XML::MakeBranch<CT::Simpledefaultappearance_elem>,
    &XML::MakeBranch<CT::Simpledefaultstyle_elem>,
    &XML::MakeBranch<CT::Simplegesture_elem>,
    &XML::MakeBranch<CT::Simplevalue_elem>,
    &XML::MakeBranch<CT::Simplevertices_elem>,
    &XML::MakeBranch<xfdf::CT::annots_elem>,
    &XML::MakeBranch<xfdf::CT::caret_elem>,
    &XML::MakeBranch<xfdf::CT::circle_elem>,
    &XML::MakeBranch<xfdf::CT::data_elem>,
    &XML::MakeBranch<xfdf::CT::f_elem>,
    &XML::MakeBranch<xfdf::CT::field_elem>,
    &XML::MakeBranch<xfdf::CT::fields_elem>,
    &XML::MakeBranch<xfdf::CT::fileattachment_elem>,
    &XML::MakeBranch<xfdf::CT::freetext_elem>,
    &XML::MakeBranch<xfdf::CT::highlight_elem>,
    &XML::MakeBranch<xfdf::CT::ids_elem>,
    &XML::MakeBranch<xfdf::CT::ink_elem>,
    &XML::MakeBranch<xfdf::CT::inklist_elem>,
    &XML::MakeBranch<xfdf::CT::line_elem>,
    &XML::MakeBranch<xfdf::CT::polygon_elem>,
    &XML::MakeBranch<xfdf::CT::polyline_elem>,
    &XML::MakeBranch<xfdf::CT::popup_elem>,
    &XML::MakeBranch<xfdf::CT::resource_elem>,
    &XML::MakeBranch<xfdf::CT::richtext_elem>,
    &XML::MakeBranch<xfdf::CT::sound_elem>,
    &XML::MakeBranch<xfdf::CT::square_elem>,
    &XML::MakeBranch<xfdf::CT::stamp_elem>,
    &XML::MakeBranch<xfdf::CT::strikeout_elem>,
    &XML::MakeBranch<CT::tSchemaRoot>,
    &XML::MakeBranch<xfdf::CT::text_elem>,
    &XML::MakeBranch<CT::txfdf>,
    &XML::MakeBranch<xfdf::CT::underline_elem>,
    nullptr,};

// Filled by position, so the order here must follow the fields of SchemaRecord. kTypeCount appears
// twice, once as the length of the factories and once as that of the models.
const XML::SchemaRecord kSchema{&ParserID::LookupNamespace, &ParserID::LookupElement, kElementNames,
                                kElementNameCount,          kNamespaces,              4,
                                kFactories,                 kTypeCount,               kModels,
                                kTypeCount};

}  // namespace

// The record is a constant with static storage, so the reference can be kept as long as the
// program runs.
const XML::SchemaRecord& ParserID::Schema() { return kSchema; }

// Returns the position of the URI in kNamespaces. The comparison is exact, so a URI that differs
// in case or by a trailing slash is unknown.
UInt8 ParserID::LookupNamespace(StringRef uri) {
  // Only two URIs are known.
  if (uri == StringRef(Common::kXmlNamespaces[kXFDFNamespace].uri)) return kXFDFNamespace;
  // Gets its own number although no content model above has an entry in this namespace.
  if (uri == StringRef(Common::kXmlNamespaces[XML::kNamespaceMarkupCompatibility].uri))
    return XML::kNamespaceMarkupCompatibility;
  // 0 leads to a blank record in kNamespaces, and no content model entry above is given with a
  // literal 0 as its namespace.
  return 0;
}

// Expects the name without a prefix, in exact case: "text" gives 31, "Text" gives 0. Callers must
// treat 0 as unknown and not as an element.
UInt16 ParserID::LookupElement(StringRef local) {
  return Find(kElementsByName, std::size(kElementsByName), local);
}

// Works on the whole text without trimming or case folding, so " yes" gives 0 where "yes" gives 8.
UInt16 ParserID::LookupToken(StringRef text) { return Find(kTokensByText, std::size(kTokensByText), text); }

// Indexed by the numbers LookupToken() returns, below kTokenCount. Index 0 is valid and gives an
// empty text.
const char* const* ParserID::TokenTexts() { return kTokenTexts; }

// One descriptor serves the whole token set. The lookup does not know which attribute is being
// read, so it finds any listed token, whether or not it suits that attribute.
const XML::TypeDescriptor& TokenType() {
  // Carries both directions: LookupToken for reading and kTokenTexts for writing. As a local
  // static it is built once, on the first call, and each call returns the same object.
  static const XML::TypeDescriptor t{XML::kKindEnumeration, nullptr, 0, &ParserID::LookupToken, kTokenTexts,
                                     kTokenCount};
  return t;
}

const XML::TypeDescriptor& StringStringType() {
  // The order of this array defines what chosen means, so it must match SetFirst(), which stores 0
  // for first. offsetof ties each entry to the struct, which must stay a plain layout without
  // virtual functions for the offsets to be valid.
  static const XML::UnionMember members[] = {{&XML::StringType(), offsetof(UnionStringString, first)},
                                             {&XML::StringType(), offsetof(UnionStringString, second)}};
  // Points into members, which is static as well and therefore lives as long as the descriptor.
  // The 2 has to equal the length of that array.
  static const XML::TypeDescriptor t{XML::kKindUnion, members, 2};
  return t;
}

const XML::TypeDescriptor& TokenStringType() {
  // Token at 0 and text at 1, as SetToken() assumes. Calling TokenType() here builds that
  // descriptor first if needed, so the order in which the functions are called does not matter.
  static const XML::UnionMember members[] = {{&TokenType(), offsetof(UnionTokenString, token)},
                                             {&XML::StringType(), offsetof(UnionTokenString, text)}};
  static const XML::TypeDescriptor t{XML::kKindUnion, members, 2};
  return t;
}

const XML::TypeDescriptor& TokenTokenStringType() {
  // Positions 0 and 1 have the same descriptor and differ in the offset alone, so a value stored
  // through them ends up in token or in token2.
  static const XML::UnionMember members[] = {{&TokenType(), offsetof(UnionTokenTokenString, token)},
                                             {&TokenType(), offsetof(UnionTokenTokenString, token2)},
                                             {&XML::StringType(), offsetof(UnionTokenTokenString, text)}};
  // Three members here, unlike the other unions; text is number 2, not 1, so code that tests
  // chosen for text cannot be shared with UnionTokenString.
  static const XML::TypeDescriptor t{XML::kKindUnion, members, 3};
  return t;
}

}  // namespace XFDF
}  // namespace zel
