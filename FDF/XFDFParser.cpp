/*
 * Builds PDF objects in a scratch document while XFDF markup is being read. The start and end
 * handlers share one set of members: m_annot is the dictionary being filled, m_character_str holds
 * the text since the last tag, and the ready flags signal that a field, annotation or id is
 * complete. Attributes pass through a table that turns the XML name into a PDF key and then picks
 * a converter or value type by that key. Element text arrives in pieces, so it is used at the end
 * tag. Field definitions have to come before the widgets that copy them. Actions and default
 * appearances span several elements, so their partial state waits in members until the closing
 * tag.
 */
#include "FDF/XFDFParser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Common/StartupTables.h"
#include "Common/StringStream.h"
#include "Common/TextHelpers.h"
#include "Common/UString.h"
#include "Common/XMLUtils.h"
#include "FDF/CustomApParser.h"
#include "FDF/XFDFAttributes.h"
#include "PDF/Annots/Markup.h"
#include "Filters/ASCIIHexDecode.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/FlateEncode.h"
#include "SDF/ObjPut.h"
#include "SDF/ObjTextHelpers.h"
#include "SDF/Objects.h"
#include "SDF/SDFDoc.h"

namespace zel {
namespace FDF {

using SDF::Obj;

namespace {

constexpr const char* kSource = "FDF/XFDFParser";
constexpr const char* kXmlNs = "http://www.w3.org/XML/1998/namespace";

// Names reach the handlers as namespace, '@' and local part, or as the bare local part. The
// comparisons and table lookups below work on the reduced name, whatever prefix the input used.
std::string LocalName(const char* name) {
  std::string text(name);
  SDF::KeepLocalName(text);
  return text;
}

// The first match wins, and a null list counts as empty. The result points into the parser's own
// list, so it must be copied if it is needed after the handler returns.
const char* Attr(const char** attributes, const char* name) {
  for (const char** a = attributes; a && a[0]; a += 2)
    if (LocalName(a[0]) == name) return a[1];
  return nullptr;
}

// Absent and empty both give "" here; a caller that must tell them apart uses Attr and tests for
// null.
std::string AttrOr(const char** attributes, const char* name) {
  const char* v = Attr(attributes, name);
  return v ? v : "";
}

size_t AttrCount(const char** attributes) {
  size_t n = 0;
  for (const char** a = attributes; a && a[0]; a += 2) ++n;
  return n;
}

// Trailing text is ignored and text without a number counts as 0: "12pt" gives 12, "abc" gives 0.
// WholeNumber is the strict form.
double LeadingNumber(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return end == text.c_str() ? 0.0 : v;
}

// The whole text is one finite number.
bool WholeNumber(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The three tests refuse text without a number, text with anything after it, and overflow: "0.5"
  // passes, "0.5x" and "1e999" do not. On refusal `out` keeps its old value, which callers with
  // defaults rely on.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Reading stops at the first thing that is no number, so a bad tail shortens the list instead of
// failing. "1,2;3" gives 1 2 3 with separators ",;" but 1 2 with "," alone. One separator is
// skipped after each number, so "1,,2" gives just 1.
std::vector<double> ReadNumbers(const std::string& text, const char* seps) {
  std::vector<double> out;
  const char* p = text.c_str();
  while (*p) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) break;
    out.push_back(v);
    p = end;
    // The test of *p is needed because strchr also finds the terminating null of `seps`; without
    // it p would step past the end of the text.
    if (*p && std::strchr(seps, *p)) ++p;
  }
  return out;
}

// Turns the UTF-8 form of U+0080 to U+00FF into single bytes, as PDF names are byte strings. The
// lead byte C2 is dropped and its follower kept; after C3 the follower is raised by 0x40, so C3 A9
// becomes E9. Other bytes are copied as they are, and a C3 at the very end is dropped.
std::string FoldLatin1(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == 0xC2) continue;
    if (c == 0xC3 && i + 1 < s.size()) {
      out.push_back(static_cast<char>(static_cast<unsigned char>(s[++i]) + 0x40));
      continue;
    }
    if (c == 0xC3) continue;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

// An attribute list with every name reduced to its local part, in the
// parser's form (name and value in pairs, ended by a null name), for the
// attribute conversions that compare plain names.
class LocalAttributes {
 public:
  explicit LocalAttributes(const char** attributes) {
    // The names are stored in full before any pointer to them is taken: a growing vector moves its
    // strings, which would leave earlier c_str() pointers dangling. Values are not copied, so the
    // object must not outlive the parser's list, nor the result of Get() the object.
    for (const char** a = attributes; a && a[0]; a += 2) m_names.push_back(LocalName(a[0]));
    size_t i = 0;
    for (const char** a = attributes; a && a[0]; a += 2, ++i) {
      m_list.push_back(m_names[i].c_str());
      m_list.push_back(a[1]);
    }
    m_list.push_back(nullptr);
  }
  const char* const* Get() const { return m_list.data(); }

 private:
  std::vector<std::string> m_names;
  std::vector<const char*> m_list;
};

UString Text(const std::string& utf8) { return UString(StringRef(utf8)); }

void PutTextEntry(Obj* dict, const char* key, const std::string& utf8) { SDF::PutText(dict, key, Text(utf8)); }

// A missing entry and a null object both come back as nullptr, and a reference is followed, so
// callers can test the type of the result directly.
Obj* DictEntry(Obj* dict, const char* key) {
  Obj* v = dict->FindObj(key);
  return v && !v->IsNull() ? v->Resolve() : nullptr;
}

// Returns the existing dictionary, so elements that arrive separately can fill the same one. An
// entry of another type gives way to a new dictionary.
Obj* DirectDict(Obj* dict, const char* key) {
  Obj* v = DictEntry(dict, key);
  if (v && v->IsDict()) return v;
  return SDF::PutDict(dict, key);
}

// An existing array is returned with its contents, so callers that push to it extend it. Where old
// values have to go, PutArray is used instead.
Obj* ArrayEntry(Obj* dict, const char* key) {
  Obj* v = DictEntry(dict, key);
  if (v && v->IsArray()) return v;
  return SDF::PutArray(dict, key);
}

// A component 0..255 as a fraction rounded half away from zero.
double Component(const std::string& text, double scale) {
  // `scale` sets the number of decimals: 100 is 0.392157 of 255, giving 0.392 with scale 1000 and
  // 0.3922 with 10000. Text that is not one whole number counts as 0.
  double v = 0;
  if (!WholeNumber(text, v)) return 0;
  return std::round(v / 255.0 * scale) / scale;
}

// A PDF name token: delimiters, blanks, '#' and bytes outside 0x21..0x7E
// are written as #xx, so attribute text cannot add operators to a DA.
std::string NameToken(const std::string& name) {
  // Example: "My Font" becomes "/My#20Font". The loop variable is unsigned, so a byte above 0x7F
  // prints as two hex digits and "#XX" with its null just fits the four-byte buffer.
  std::string out = "/";
  for (unsigned char c : name) {
    if (c < 0x21 || c > 0x7E || std::strchr("#()<>[]{}/%", c)) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "#%02X", c);
      out += buf;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string Num6g(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

// The cast is required: isspace is undefined for negative values, which a plain char may hold for
// bytes above 0x7F.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Boolean words of link actions: the first word, any case.
int BoolWord(const std::string& text) {
  // Returns 1, 0 or -1; on -1, for blank text or an unknown word, the callers write no entry at
  // all. " True x" gives 1, since the first word alone is looked at.
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return -1;
  size_t e = text.find_first_of(" \t", b);
  std::string w = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (w == "true" || w == "t") return 1;
  if (w == "false" || w == "f") return 0;
  return -1;
}

int ActionKind(const std::string& name) {
  // The map mixes two notations: capitalised names as link actions use them and lower-case ones
  // from form trigger actions. Both lead to the same kind number; 20 stands for "not an action
  // name" and is tested as such by the callers.
  static const std::map<std::string, int> kKinds = {
      {"SubmitForm", 10}, {"ResetForm", 11}, {"URI", 5},  {"JavaScript", 13}, {"GoTo", 0},  {"GoToR", 1},
      {"GoToE", 2},       {"Named", 9},      {"Hide", 8}, {"reset-form", 11}, {"submit-form", 10},
      {"goto", 0},        {"uri", 5},        {"hide", 8}, {"named", 9},       {"javascript", 13}};
  auto it = kKinds.find(name);
  return it == kKinds.end() ? 20 : it->second;
}

int SubmitFlagBit(const std::string& word) {
  // Values are zero-based bit numbers for 1u << bit, so "XFDF" gives 32. Bit 0 is absent because
  // the exclude attribute sets it in FillTriggerAction.
  static const std::map<std::string, int> kBits = {
      {"PDF", 8},         {"XFDF", 5},           {"HTML", 2},      {"GET", 3},     {"IncludeNoValueFields", 1},
      {"SubmitCoordinates", 4}, {"IncludeAppendSaves", 6}, {"IncludeAnnotations", 7}, {"CanonicalFormat", 9},
      {"ExclNonUserAnnots", 10}, {"ExclFKey", 11}, {"EmbedForm", 13}};
  auto it = kBits.find(word);
  return it == kBits.end() ? -1 : it->second;
}

// Fit kinds 0..9 of link destinations.
int ParseFitKind(const std::string& name) {
  // The kind is the index of the suffix plus one: "FitBH" leaves "BH", index 5, so kind 6.
  // DestinationKeys switches on the same numbers, so the two must change together. 9 means the
  // name is no fit kind.
  if (name == "Named") return 8;
  if (name == "XYZ") return 0;
  if (name.rfind("Fit", 0) != 0) return 9;
  static const char* const kRest[] = {"", "H", "V", "R", "B", "BH", "BV"};
  const std::string rest = name.substr(3);
  for (int i = 0; i < 7; ++i)
    if (rest == kRest[i]) return i + 1;
  return 9;
}

}  // namespace

std::vector<std::string> DestinationKeys(int kind) {
  // The order of the keys is the order of the operands in the destination array. Page must stay
  // first, as ReadXfdfDestination takes values[0] for the page. Kinds 1 and 5 need nothing but the
  // page.
  std::vector<std::string> keys;
  keys.reserve(8);
  keys.push_back("Page");
  switch (kind) {
    case 0: keys.insert(keys.end(), {"Left", "Top", "Zoom"}); break;
    case 2: case 6: keys.push_back("Top"); break;
    case 3: case 7: keys.push_back("Left"); break;
    case 4: keys.insert(keys.end(), {"Left", "Bottom", "Right", "Top"}); break;
    default: break;
  }
  return keys;
}

void RegisterAttributeHandler(std::map<std::string, AttributeTable::Converter>& table, const std::string& name,
                              AttributeTable::Converter handler) {
  table.emplace(name, handler);  // an earlier handler of the name stays
}

namespace {

void RegisterAttributeHandlers(
    std::map<std::string, AttributeTable::Converter>& table,
    std::initializer_list<std::pair<const char*, AttributeTable::Converter>> handlers) {
  for (const auto& h : handlers) RegisterAttributeHandler(table, h.first, h.second);
}

}  // namespace

// Each table works in two steps: `names` maps the XML attribute to a key, then the converters and
// the type sets are searched by that key, not by the attribute name. A new attribute therefore
// needs an entry in `names`, and a converter or type entry unless it is plain text.
XFDFParser::XFDFParser(Filters::FilterReader& reader, SDF::SDFDoc& scratch)
    : XMLParser(reader, false), m_scratch_doc(scratch) {
  const char* kinds[][2] = {{"line", "Line"},         {"text", "Text"},         {"highlight", "Highlight"},
                            {"underline", "Underline"}, {"strikeout", "StrikeOut"}, {"squiggly", "Squiggly"},
                            {"circle", "Circle"},     {"square", "Square"},     {"caret", "Caret"},
                            {"polygon", "Polygon"},   {"polyline", "PolyLine"}, {"stamp", "Stamp"},
                            {"ink", "Ink"},           {"freetext", "FreeText"}, {"fileattachment", "FileAttachment"},
                            {"sound", "Sound"},       {"link", "Link"},         {"redact", "Redact"},
                            {"widget", "Widget"},     {"projection", "Projection"}};
  for (auto& k : kinds) m_annot_kinds[k[0]] = k[1];

  AttributeTable& a = m_annot_table;
  // Some keys here are mere labels for a converter and are not written as such: L1 and L2 both
  // build the L array, and BS1, BS2 and BS3 fill D, S and W of the BS dictionary.
  const char* annot_names[][2] = {
      {"aprefs", "Aprefs"}, {"gennum", "GenNum"}, {"objnum", "ObjNum"}, {"x", "X"}, {"y", "Y"},
      {"appearance-state", "AppearanceState"}, {"annotation-state", "AnnotState"}, {"file-name", "FileName"},
      {"blend-mode", "BlendMode"}, {"measure", "Measure"}, {"justification", "Q"},
      {"creationdate", "CreationDate"}, {"name", "NM"}, {"date", "M"}, {"page", "Page"}, {"subject", "Subj"},
      {"title", "T"}, {"icon", "Name"}, {"state", "State"}, {"statemodel", "StateModel"}, {"IT", "IT"},
      {"opacity", "CA"}, {"width", "BS3"}, {"intensity", "I"}, {"rotation", "Rotate"}, {"open", "Open"},
      {"overlay-text", "OverlayText"}, {"overlay-text-repeat", "Repeat"}, {"inreplyto", "IRT"},
      {"defaultappearance", "DA"}, {"defaultstyle", "DS"}, {"flags", "F"}, {"color", "C"},
      {"unredacted-interior-color", "AFC"}, {"interior-color", "IC"}, {"rect", "Rect"}, {"callout", "CL"},
      {"start", "L1"}, {"end", "L2"}, {"head", "LE1"}, {"tail", "LE2"}, {"dashes", "BS1"}, {"style", "BS2"},
      {"fringe", "RD"}, {"coords", "QuadPoints"}, {"replyType", "RT"}, {"FontSize", "FontSize"},
      {"TextColor", "TextColor"}, {"caption", "Cap"}, {"caption-style", "CP"}, {"leader-offset", "LLO"},
      {"leaderExtend", "LLE"}, {"leaderLength", "LL"}, {"symbol", "Sy"}, {"caption-offset-h", "CO-h"},
      {"caption-offset-v", "CO-v"}, {"encoding", "E"}, {"channels", "channels"}, {"bits", "B"}, {"rate", "R"}};
  for (auto& n : annot_names) a.names[n[0]] = n[1];
  RegisterAttributeHandlers(a.converters, {{"F", &XFDFParser::ConvFlags},        {"Q", &XFDFParser::ConvJustification},
                  {"C", &XFDFParser::ConvColor},        {"AFC", &XFDFParser::ConvAFC},
                  {"IC", &XFDFParser::ConvIC},          {"Rect", &XFDFParser::ConvRect},
                  {"CL", &XFDFParser::ConvCallout},     {"RD", &XFDFParser::ConvRD},
                  {"L1", &XFDFParser::ConvStart},       {"L2", &XFDFParser::ConvEnd},
                  {"LE1", &XFDFParser::ConvHead},       {"LE2", &XFDFParser::ConvTail},
                  {"BS1", &XFDFParser::ConvDashes},     {"BS2", &XFDFParser::ConvStyle},
                  {"BS3", &XFDFParser::ConvWidth},      {"QuadPoints", &XFDFParser::ConvQuadPoints},
                  {"RT", &XFDFParser::ConvReplyType},   {"I", &XFDFParser::ConvIntensity},
                  {"TextColor", &XFDFParser::ConvTextColor}, {"Sy", &XFDFParser::ConvSymbol},
                  {"CO-h", &XFDFParser::ConvCaptionH},  {"CO-v", &XFDFParser::ConvCaptionV}});
  a.bool_keys = {"Open", "Cap", "Repeat"};
  a.number_keys = {"F",  "Page",     "CA",  "W",   "Rotate", "I",      "Size",   "Length", "DL", "FontSize",
                   "LLO", "LLE",     "LL",  "GenNum", "ObjNum", "X",   "Y",      "channels", "R",  "B", "Q"};
  a.name_keys = {"Subtype", "AppearanceState", "AnnotState", "BlendMode", "S", "IT", "RT", "Name", "Filter",
                 "CP", "E", "Sy"};

  AttributeTable& w = m_widget_table;
  // The same attribute can mean another key than in the annotation table: "title" is Author here
  // and T there, "rotation" is R here and Rotate there. This table also serves the captions
  // element, whose texts become CA, RC and AC in MK, and GoToR trigger actions, which use
  // NewWindow and Name.
  const char* widget_names[][2] = {{"field", "T"},        {"tooltip-name", "TU"}, {"max-len", "MaxLen"},
                                   {"quadding", "Q"},     {"page", "Page"},       {"Normal", "CA"},
                                   {"Rollover", "RC"},    {"Down", "AC"},         {"appearance", "AS"},
                                   {"index", "__widgetIndex"}, {"flags", "F"},    {"modified-date", "M"},
                                   {"rotation", "R"},     {"NewWindow", "NewWindow"}, {"title", "Author"},
                                   {"name", "NM"},        {"Name", "D"}};
  for (auto& n : widget_names) w.names[n[0]] = n[1];
  RegisterAttributeHandlers(w.converters, {{"Q", &XFDFParser::ConvJustification}, {"Page", &XFDFParser::ConvWidgetPage},
                  {"F", &XFDFParser::ConvWidgetFlags},   {"R", &XFDFParser::ConvWidgetRotation},
                  {"AS", &XFDFParser::ConvAppearanceState}, {"__widgetIndex", &XFDFParser::ConvWidgetIndex}});
  w.bool_keys = {"NewWindow"};
  w.number_keys = {"Page", "MaxLen", "F", "Q"};

  AttributeTable& f = m_file_table;
  // These keys first go into m_fs_attribs_map; InsertFileAttachmentData or InsertSoundStreamData
  // picks from it when the data element ends.
  f.names = {{"file", "F"},          {"size", "DL"},         {"filter", "Filter"},     {"mimetype", "Subtype"},
             {"creation", "CreationDate"}, {"modification", "ModDate"}, {"encoding", "encoding"},
             {"length", "Length"}};
  RegisterAttributeHandlers(f.converters, {{"DL", &XFDFParser::ConvSize}});
  f.name_keys = {"Filter", "Subtype"};
  f.number_keys = {"Length"};

  AttributeTable& m = m_measure_table;
  // Kept apart from the annotation table because short keys clash: R is a text here and a number
  // there, C is a number here and a colour there.
  m.names = {{"scale", "R"},  {"subtype", "Subtype"}, {"cyx", "CYX"},        {"unit", "U"},
             {"decimal-symbol", "RD"}, {"thousand-symbol", "RT"}, {"unit-suffix", "SS"}, {"display", "F"},
             {"factor", "C"}, {"precision", "D"},     {"unit-position", "O"}, {"unit-prefix", "PS"},
             {"reduce", "FD"}};
  m.name_keys = {"Subtype", "O", "F"};
  m.number_keys = {"CYX", "C", "D"};
  m.bool_keys = {"FD"};

  // Handlers such as the one for "contents" use m_annot without a null test, so a dictionary has
  // to exist before the first annotation element.
  m_annot = m_scratch_doc.CreateIndirectDict();
}

XFDFParser::~XFDFParser() = default;

// A null array is a normal case: m_measure_axis is null until an axis element has been read, and a
// numberformat before that is ignored.
void XFDFParser::AppendNewDictAndRead(Obj* array, const char** attributes, const AttributeTable& table) {
  if (!array || !array->IsArray()) return;
  ApplyAttributes(SDF::PushBackDict(array), attributes, table);
}

Obj* XFDFParser::NewDict() { return m_scratch_doc.CreateIndirectDict(); }

bool XFDFParser::SubtypeIs(const char* name) const {
  Obj* s = m_annot ? DictEntry(m_annot, "Subtype") : nullptr;
  return s && s->IsName() && !std::strcmp(s->GetName(), name);
}

void XFDFParser::ApplyAttributes(Obj* target, const char** attributes, const AttributeTable& table) {
  // Attributes are applied in the order they were written, and unknown ones are skipped.
  // Converters that combine two attributes therefore have to cope with either order, as ConvStart
  // and ConvEnd do.
  for (const char** at = attributes; at && at[0]; at += 2) {
    auto it = table.names.find(LocalName(at[0]));
    if (it == table.names.end()) continue;
    std::string value = at[1];
    // Values that end up as PDF names are folded to single bytes; texts stay UTF-8 and are
    // converted by PutTextEntry.
    if (table.name_keys.count(it->second)) value = FoldLatin1(value);
    PutConverted(target, it->second, value, table);
  }
}

void XFDFParser::PutConverted(Obj* target, const std::string& key, const std::string& value,
                              const AttributeTable& table) {
  // The order of the tests matters because a key may be in several places: F and Q are listed as
  // numbers but have a converter, which wins. A key found nowhere is stored as text.
  auto conv = table.converters.find(key);
  if (conv != table.converters.end()) {
    (this->*(conv->second))(target, value);
  } else if (table.name_keys.count(key)) {
    SDF::PutName(target, key.c_str(), value.c_str());
  } else if (table.number_keys.count(key)) {
    SDF::PutNumber(target, key.c_str(), LeadingNumber(value));
  } else if (table.bool_keys.count(key)) {
    // Any value but "no" counts as true, the empty one included.
    SDF::PutBool(target, key.c_str(), value != "no");
  } else {
    PutTextEntry(target, key.c_str(), value);
  }
}

// ---- converters ----

void XFDFParser::ConvFlags(Obj* t, const std::string& v) { SDF::SetXFDFFlags(t, v.c_str()); }
void XFDFParser::ConvJustification(Obj* t, const std::string& v) { SDF::SetXFDFJustification(t, v.c_str()); }

std::vector<double> XFDFParser::ReadColor(const std::string& text, const char* attribute) {
  // "#RRGGBB"; a short or non-hexadecimal text is refused by name.
  if (text.size() < 5 || text[0] != '#')
    throw Common::Exception("color.size() >= 5", __LINE__, kSource, "ReadColor",
                            "Invalid colour '%s' in attribute '%s'", text.c_str(), attribute);
  // Gives three fractions from 0 to 1; characters after the seventh are ignored.
  std::vector<double> out;
  for (size_t start = 1; start < 7; start += 2) {
    // A component with no digits left is 0: "#FF80" has five characters, giving 1, 128/255 and 0.
    // A lone digit counts by its own value, so the last part of "#FF804" is 4/255.
    if (start >= text.size()) {
      out.push_back(0);
      continue;
    }
    int v = 0;
    for (size_t i = start; i < start + 2 && i < text.size(); ++i) {
      const int d = Common::HexDigitValue(text[i]);
      if (d < 0)
        throw Common::Exception("IsHexDigit(c)", __LINE__, kSource, "ReadColor",
                                "Invalid colour '%s' in attribute '%s'", text.c_str(), attribute);
      v = v * 16 + d;
    }
    out.push_back(v / 255.0);
  }
  return out;
}

namespace {
void PutNumbers(Obj* dict, const char* key, const std::vector<double>& values) {
  // Starts a new array, so a colour or line written earlier under the key is replaced and not
  // extended.
  Obj* arr = SDF::PutArray(dict, key);
  for (double v : values) SDF::PushBackNumber(arr, v);
}
}  // namespace

void XFDFParser::ConvColor(Obj* t, const std::string& v) {
  const std::vector<double> c = ReadColor(v, "color");
  PutNumbers(t, "C", c);
  // A redaction gets the colour under OC as well. The test works because AnnotStart writes Subtype
  // before it applies the attributes.
  if (SubtypeIs("Redact")) PutNumbers(t, "OC", c);
}
void XFDFParser::ConvAFC(Obj* t, const std::string& v) {
  PutNumbers(t, "AFC", ReadColor(v, "unredacted-interior-color"));
}
void XFDFParser::ConvIC(Obj* t, const std::string& v) { PutNumbers(t, "IC", ReadColor(v, "interior-color")); }
void XFDFParser::ConvTextColor(Obj* t, const std::string& v) { PutNumbers(t, "TextColor", ReadColor(v, "TextColor")); }

Obj* XFDFParser::NumberArray(Obj* target, const char* key, const std::string& text, const char* seps) {
  Obj* arr = SDF::PutArray(target, key);
  for (double v : ReadNumbers(text, seps)) SDF::PushBackNumber(arr, v);
  return arr;
}

void XFDFParser::ConvRect(Obj* t, const std::string& v) { NumberArray(t, "Rect", v, ","); }
void XFDFParser::ConvRD(Obj* t, const std::string& v) { NumberArray(t, "RD", v, ","); }
void XFDFParser::ConvQuadPoints(Obj* t, const std::string& v) { NumberArray(t, "QuadPoints", v, ","); }
// Points may be parted by ';' as well as ',' and end up in one flat array: "1,2;3,4" gives 1 2 3
// 4.
void XFDFParser::ConvCallout(Obj* t, const std::string& v) { NumberArray(t, "CL", v, ",;"); }

void XFDFParser::ConvStart(Obj* t, const std::string& v) {
  // L must hold the start point before the end point, whichever attribute comes first. With
  // end="30,40" read first, L is [30 40]; start="10,20" then has to go in front, giving [10 20 30
  // 40].
  Obj* l = DictEntry(t, "L");
  if (l && l->IsArray()) {
    if (l->Size() < 2) return;
    // The end point is copied out first, because PutNumbers puts a new array in place of the one
    // being read.
    std::vector<double> rest;
    for (UInt32 i = 0; i < 2; ++i) {
      Obj* n = l->GetAt(i)->Resolve();
      rest.push_back(n && n->IsNumber() ? n->GetNumber() : 0);
    }
    std::vector<double> values = ReadNumbers(v, ",");
    values.insert(values.end(), rest.begin(), rest.end());
    PutNumbers(t, "L", values);
    return;
  }
  NumberArray(t, "L", v, ",");
}

void XFDFParser::ConvEnd(Obj* t, const std::string& v) {
  // Appends to what ConvStart left, or starts the array when the end point comes first; ConvStart
  // then moves these numbers behind its own.
  Obj* l = ArrayEntry(t, "L");
  for (double n : ReadNumbers(v, ",")) SDF::PushBackNumber(l, n);
}

void XFDFParser::ConvHead(Obj* t, const std::string& v) { SDF::SetXFDFHeadLineEnding(t, v.c_str()); }
void XFDFParser::ConvTail(Obj* t, const std::string& v) { SDF::SetXFDFTailLineEnding(t, v.c_str()); }

Obj* XFDFParser::BorderStyle(Obj* target) {
  // Dashes, style and width arrive as separate attributes in any order. Whichever comes first
  // creates BS and the others add to it, so none wipes out what another wrote.
  Obj* bs = DictEntry(target, "BS");
  if (bs && bs->IsDict()) return bs;
  Obj* fresh = NewDict();
  target->Put("BS", fresh);
  // The resolved dictionary is returned so that callers write into it and not to a reference.
  return fresh->Resolve();
}

void XFDFParser::ConvDashes(Obj* t, const std::string& v) { NumberArray(BorderStyle(t), "D", v, ","); }

void XFDFParser::ConvStyle(Obj* t, const std::string& v) {
  // A cloudy border is an effect, which PDF keeps in BE and not in BS, so S of the border style is
  // left as it was. The other words are accepted in two spellings, since the border element of
  // widgets also comes through here.
  if (v == "cloudy") {
    SDF::PutName(DirectDict(t, "BE"), "S", "C");
    return;
  }
  const char* s = "";
  if (v == "solid" || v == "Solid") s = "S";
  else if (v == "dash" || v == "Dashed") s = "D";
  else if (v == "bevelled" || v == "Beveled") s = "B";
  else if (v == "inset" || v == "Inset") s = "I";
  else if (v == "underline" || v == "Underline") s = "U";
  SDF::PutName(BorderStyle(t), "S", s);
}

void XFDFParser::ConvWidth(Obj* t, const std::string& v) { SDF::PutNumber(BorderStyle(t), "W", LeadingNumber(v)); }
void XFDFParser::ConvIntensity(Obj* t, const std::string& v) { SDF::SetXFDFBorderIntensity(t, v.c_str()); }
void XFDFParser::ConvReplyType(Obj* t, const std::string& v) { SDF::SetXFDFReplyType(t, v.c_str()); }
void XFDFParser::ConvSymbol(Obj* t, const std::string& v) { SDF::SetXFDFSymbol(t, v.c_str()); }
void XFDFParser::ConvCaptionH(Obj* t, const std::string& v) { SDF::SetXFDFCaptionOffsetX(t, v.c_str()); }
void XFDFParser::ConvCaptionV(Obj* t, const std::string& v) { SDF::SetXFDFCaptionOffsetY(t, v.c_str()); }
void XFDFParser::ConvWidgetPage(Obj* t, const std::string& v) { SDF::SetXFDFPage(t, v.c_str()); }

void XFDFParser::ConvWidgetFlags(Obj* t, const std::string& v) { SetAnnotFlags(t, v); }

void XFDFParser::ConvWidgetRotation(Obj* t, const std::string& v) {
  // Kept for the rect element that follows inside the widget: WidgetSubStart needs the angle to
  // turn the rectangle and sets it back to 0 afterwards.
  m_widget_rotation = LeadingNumber(v);
  SDF::PutNumber(DirectDict(t, "MK"), "R", m_widget_rotation);
}

void XFDFParser::ConvAppearanceState(Obj* t, const std::string& v) { SDF::SetXFDFAppearanceState(t, v.c_str()); }

// The index goes into a member and not into the dictionary, so the target is unused. AnnotStart
// resets it to 0 before the attributes are read.
void XFDFParser::ConvWidgetIndex(Obj*, const std::string& v) { ParseIntAttribute(m_widget_index, v); }

void XFDFParser::ConvSize(Obj* t, const std::string& v) {
  const double n = LeadingNumber(v);
  SDF::PutNumber(t, "DL", n);
  SDF::PutNumber(DirectDict(t, "Params"), "Size", n);
}

// ---- dispatch ----

void XFDFParser::CharacterData(const char* text, UInt32 length) {
  // Tested before the append, so the buffer does not grow past the limit however many pieces one
  // text comes in.
  if (m_character_str.size() + length > kMaxElementText)
    throw Common::Exception("m_character_str.size() <= kMaxElementText", __LINE__, kSource, "CharacterData",
                            "XFDF element text over %u bytes", static_cast<unsigned>(kMaxElementText));
  m_character_str.append(text, length);
}

void XFDFParser::FlushRichText() {
  // Does not empty m_character_str; both element handlers do that themselves. It has to run before
  // a tag is added to m_rich_text, or the text would land behind the tag.
  if (!m_character_str.empty()) m_rich_text += ConvertUStringToUTF16XML(Text(m_character_str));
}

void XFDFParser::AppendRichStart(const std::string& name, const char** attributes) {
  auto attr = [this](const std::string& n, const char* v) {
    // The value goes between quotes in new markup, so it must be escaped again or a quote in it
    // would end the attribute.
    m_rich_text += " " + n + "=\"" + XmlEscapeAttribute(v) + "\"";
  };
  if (name == "body") {
    // This assigns instead of appending, so text collected before the body tag is dropped. The
    // constant leaves the tag open: attributes without a namespace follow, then the '>'.
    m_rich_text = Common::kRichTextBodyStart;
    for (const char** a = attributes; a && a[0]; a += 2)
      if (!std::strchr(a[0], '@')) attr(a[0], a[1]);
    m_rich_text += ">";
    return;
  }
  m_rich_text += "<" + name;
  const std::string xml_prefix = std::string(kXmlNs) + "@";
  for (const char** a = attributes; a && a[0]; a += 2) {
    std::string n = a[0];
    // An attribute in the XML namespace gets its "xml:" prefix back, so the name space comes out
    // as "xml:space". Other attributes lose their namespace and keep the local part.
    if (n.rfind(xml_prefix, 0) == 0) n = "xml:" + n.substr(xml_prefix.size());
    else n = LocalName(a[0]);
    attr(n, a[1]);
  }
  m_rich_text += ">";
}

void XFDFParser::StartElement(const char* raw_name, const char** attributes) {
  // Text before a child tag belongs to the rich text and must be moved there before the next line
  // clears it. Outside rich text it is dropped, so at an end tag m_character_str holds just the
  // text since the last tag.
  if (m_in_rich_text) FlushRichText();
  m_character_str.clear();
  const std::string name = LocalName(raw_name);
  // 1 stands for the fields part and 2 for the annots part. Values are collected in part 1 and
  // measure elements accepted in part 2.
  if (name == "fields") m_section = 1;
  else if (name == "annots") m_section = 2;
  if (name == "field") {
    // Nested fields build a dotted name: "b" inside "a" gives "a.b". The value of the first
    // attribute is taken as the name, whatever that attribute is called.
    if (!m_field_path.empty()) m_field_path += ".";
    if (attributes && attributes[0]) m_field_path += attributes[1];
    m_field_values.clear();
  }
  // While a definition is open, a nested ffield element names a target of an action and must not
  // start a new definition, so the open name is tested first.
  if (!m_ffield_name.empty()) FFieldSubStart(name, attributes);
  else if (name == "ffield") FFieldStart(attributes);
  // A link may hold Dest without an Action around it. An action is opened here so that the
  // dispatch below sends this element to BuildLinkAction, which makes it a GoTo.
  if (!m_link_action && m_annot_element == "link" && name == "Dest") OpenLinkAction();

  // The first match in this chain wins. Annotation kinds come first, and an open link action then
  // takes every other element until it is closed, so new element names must be placed with both in
  // mind.
  if (m_annot_kinds.count(name)) {
    AnnotStart(name, attributes);
  } else if (m_link_action) {
    BuildLinkAction(name, attributes);
  } else if (name == "Action") {
    OpenLinkAction();
    BuildLinkAction(name, attributes);
  } else if (name == "popup") {
    // The popup gets a dictionary of its own and is tied to the current annotation. m_annot stays
    // the parent, so elements after the popup still go there.
    Obj* popup = NewDict();
    SDF::PutName(popup, "Subtype", "Popup");
    PDF::Annots::Markup(m_annot->Resolve()).SetPopup(PDF::Annot(popup->Resolve()));
    ApplyAttributes(popup->Resolve(), attributes, m_annot_table);
  } else if (name == "data") {
    // Just gathered here; the stream is made at the end tag, when the text is complete.
    CollectFileAttributes(attributes);
  } else if (m_in_rich_text) {
    AppendRichStart(name, attributes);
  } else if (m_measure) {
    if (name == "numberformat") {
      // Goes to the axis element seen last, so the axis has to precede its number formats.
      AppendNewDictAndRead(m_measure_axis, attributes, m_measure_table);
    } else {
      static const std::map<std::string, const char*> kAxes = {{"axis", "X"},     {"axis-y", "Y"}, {"distance", "D"},
                                                                {"area", "A"},     {"angle", "T"},  {"slope", "S"}};
      auto it = kAxes.find(name);
      if (it != kAxes.end()) m_measure_axis = ArrayEntry(m_measure, it->second);
    }
  } else if (name == "measure" && m_section == 2) {
    // Attributes are walked by hand and not by ApplyAttributes because origin is a list of
    // numbers, which the table has no converter for.
    m_measure = DirectDict(m_annot, "Measure");
    for (const char** a = attributes; a && a[0]; a += 2) {
      const std::string n = LocalName(a[0]);
      if (n == "origin") {
        NumberArray(m_measure, "O", a[1], ",");
        continue;
      }
      auto it = m_measure_table.names.find(n);
      if (it != m_measure_table.names.end()) PutConverted(m_measure, it->second, a[1], m_measure_table);
    }
  } else if (name == "zel-custom-data") {
    if (attributes && attributes[0]) PutTextEntry(m_annot, "ZelCustomData", attributes[1]);
  } else if (name == "apref") {
    AppendNewDictAndRead(ArrayEntry(m_annot, "Aprefs"), attributes, m_annot_table);
  }
  // Runs in addition to the chain above and not as part of it. AnnotStart has already run for the
  // widget element itself, so m_annot is that widget here.
  if (m_annot_element == "widget") WidgetSubStart(name, attributes);
  if (name == "contents-richtext") {
    // Set after the dispatch above, so that the contents-richtext tag itself is not copied into
    // the rich text.
    m_in_rich_text = true;
  } else if (name == "pdf-info") {
    const char* v = Attr(attributes, "import-version");
    Obj* root = m_scratch_doc.GetTrailer()->FindObj("Root");
    root = root ? root->Resolve() : nullptr;
    Obj* fdf = root && root->IsDict() ? DictEntry(root, "FDF") : nullptr;
    if (v && fdf && fdf->IsDict()) {
      Obj* info = NewDict();
      SDF::PutNumber(info, "ImportVersion", LeadingNumber(v));
      fdf->Put("PDFInfo", info);
    }
  } else if (name == "aappearance") {
    m_appearance_name = AttrOr(attributes, "name");
    std::string lower = m_appearance_name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The first state that is neither "_DEFAULT" nor "off" in any case becomes OnState, and later
    // ones leave it alone: Off, Yes, No gives Yes.
    if (m_appearance_name != "_DEFAULT" && lower != "off" && !DictEntry(m_annot, "OnState")) {
      // The text may hold "\xNN" escapes for name bytes that are no UTF-8.
      FlexStringStream<64> bytes;
      Text(m_appearance_name).ConvertToName(bytes);
      const StringRef on_state = bytes.GetContents();
      SDF::PutName(m_annot, "OnState", on_state.Data(), static_cast<UInt32>(on_state.size()));
    }
  } else if (name == "add") {
    m_in_add = true;
  } else if (name == "modify") {
    m_in_modify = true;
  } else if (name == "delete") {
    m_in_delete = true;
  }
}

void XFDFParser::AnnotStart(const std::string& name, const char** attributes) {
  m_annot_element = name;
  if (name == "widget") {
    m_widget_index = 0;
    const char* field = Attr(attributes, "field");
    if (!field)
      throw Common::Exception("field != nullptr", __LINE__, kSource, "AnnotStart",
                              "XFDF widget element without a field attribute");
    // A widget starts from a clone of its field definition, so type, options and default
    // appearance come along, and what one widget changes does not reach the definition or the next
    // widget.
    auto it = m_ffields.find(field);
    if (it != m_ffields.end()) {
      Obj* copy = m_scratch_doc.AddObj(it->second->Resolve()->Clone());
      m_annot = copy;
    }
    SDF::PutName(m_annot, "Subtype", "Widget");
    SDF::PutName(m_annot, "Type", "Annot");
    ApplyAttributes(m_annot->Resolve(), attributes, m_widget_table);
    return;
  }
  m_annot = NewDict();
  // Subtype has to be there before ApplyAttributes, because ConvColor asks for it.
  SDF::PutName(m_annot, "Subtype", m_annot_kinds[name].c_str());
  SDF::PutName(m_annot, "Type", "Annot");
  if (name == "fileattachment") {
    // InsertFileAttachmentData gives up when FS is missing, so the file specification is made at
    // the start tag. File attributes may stand on this element or on data; both are gathered in
    // one map.
    Obj* fs = NewDict();
    m_annot->Put("FS", fs);
    SDF::PutName(fs, "Type", "Filespec");
    CollectFileAttributes(attributes);
  }
  ApplyAttributes(m_annot->Resolve(), attributes, m_annot_table);
}

void XFDFParser::CollectFileAttributes(const char** attributes) {
  for (const char** a = attributes; a && a[0]; a += 2) {
    auto it = m_file_table.names.find(LocalName(a[0]));
    // A later attribute with the same key replaces the earlier one, so data overrides the
    // fileattachment element.
    if (it != m_file_table.names.end()) m_fs_attribs_map[it->second] = a[1];
  }
}

void XFDFParser::EndElement(const char* raw_name) {
  const std::string name = LocalName(raw_name);
  // m_depth is already one lower here than in the matching StartElement; adding one gives the
  // value OpenLinkAction stored.
  const Int32 own_depth = m_depth + 1;
  if (name == "annots") m_section = 0;
  else if (name == "fields" && m_trigger.empty()) m_section = 0;
  if (m_link_action) {
    // The script text is complete at its end tag only. For other elements the depth decides, so
    // the action closes with the very element that opened it, be it Action or Dest.
    if (name == "JavaScript") PutTextEntry(m_link_action, "JS", m_character_str);
    else if (own_depth == m_link_action_depth) CloseLinkAction();
  }
  if (name == "value" && m_section == 1) {
    // The field is flagged after every value, with the list so far: values A and B give [A] and
    // then [A, B].
    m_field_values.push_back(m_character_str);
    m_ready_field_name = m_field_path;
    m_field_ready = true;
  }
  if (name == "field") {
    // A field without values is flagged too, with an empty list. This includes a parent whose
    // children have ended, as their end tags leave the list empty. A field with values was flagged
    // when they ended, so its list is just emptied.
    if (m_field_values.empty()) {
      m_ready_field_name = m_field_path;
      m_field_ready = true;
    } else {
      m_field_values.clear();
    }
    // Takes the last part off the name for the next sibling: "a.b.c" becomes "a.b". A name without
    // a dot, or a field near the top of the tree, clears it.
    const size_t dot = m_field_path.rfind('.');
    if (own_depth < 3 || dot == std::string::npos) m_field_path.clear();
    else m_field_path.erase(dot);
  }
  FormEnd(name);
  if (m_annot_kinds.count(name)) {
    m_annot_ready = true;
    m_annot_element.clear();
    // Link state must not pass to the next annotation: with m_last_link_action left set, its first
    // action could be chained to this one, and the count would run on.
    m_link_action = nullptr;
    m_link_action_depth = -1;
    m_last_link_action = nullptr;
    m_link_actions = 0;
  }
  if ((name == "defaultappearance" || name == "defaultstyle") && !m_character_str.empty())
    PutTextEntry(m_annot, name == "defaultappearance" ? "DA" : "DS", m_character_str);
  if (m_in_rich_text) {
    if (name == "contents-richtext") {
      // No child tag means nothing was ever flushed to m_rich_text, so the plain text is used.
      if (m_rich_text.empty()) m_rich_text = m_character_str;
      PutTextEntry(m_annot, "RC", m_rich_text);
      m_in_rich_text = false;
      m_rich_text.clear();
    } else {
      FlushRichText();
      m_rich_text += "</" + name + ">";
    }
  }
  if (name == "measure") {
    m_measure = nullptr;
    m_measure_axis = nullptr;
  } else if (name == "contents") {
    m_annot->Resolve()->Erase("Contents");
    PutTextEntry(m_annot, "Contents", m_character_str);
  } else if (name == "imagedata" || (name == "Normal" && m_appearance_name == "_DEFAULT")) {
    // The text is kept under "imagedata" with its length given, for PutImageAppearance to turn
    // into an appearance later. Normal inside the "_DEFAULT" state carries the same kind of text.
    SDF::PutName(m_annot, "imagedata", m_character_str.c_str(), static_cast<UInt32>(m_character_str.size()));
  } else if (name == "appearance" || name == "AP") {
    CustomAppearance();
  } else if (name == "gesture") {
    // One array per gesture, so separate strokes stay separate entries of InkList.
    Obj* path = SDF::PushBackArray(ArrayEntry(m_annot, "InkList"));
    for (double v : ReadNumbers(m_character_str, ",;")) SDF::PushBackNumber(path, v);
  } else if (name == "vertices") {
    NumberArray(m_annot, "Vertices", m_character_str, ",;");
  } else if (name == "data") {
    if (m_annot_element == "sound") InsertSoundStreamData();
    else InsertFileAttachmentData();
    // Cleared so that the next file or sound does not inherit attributes from this one.
    m_fs_attribs_map.clear();
  } else if (name == "add") {
    m_in_add = false;
  } else if (name == "modify") {
    m_in_modify = false;
  } else if (name == "delete") {
    m_in_delete = false;
  } else if (name == "aappearance") {
    m_appearance_name.clear();
  } else if (name == "id") {
    // Just records the id and raises a flag; nothing is removed here.
    m_id = m_character_str;
    m_id_ready = true;
  }
  // Without this, a parent's end tag would see the text of its last child.
  m_character_str.clear();
}

void XFDFParser::CustomAppearance() {
  std::string b64;
  b64.reserve(m_character_str.size());
  // Blanks and line breaks are taken out before the Base64 text is decoded.
  for (char c : m_character_str)
    if (!IsSpace(c)) b64.push_back(c);
  const std::string bytes = DecodeBase64(b64);
  // The input is a view of `bytes` and the reader works on the input, so the three must be
  // declared in this order and live until Process returns.
  Filters::ExtBufInputFilter input{StringRef(bytes)};
  Filters::FilterReader reader(input);
  CustomApParser parser(reader, m_scratch_doc);
  SDF::ObjPtr root = parser.Process();
  // Without a result an AP entry already present stays as it is.
  if (!root) return;
  m_annot->Resolve()->Put("AP", std::move(root));
}

// ---- form fields and widgets ----

void XFDFParser::FFieldStart(const char** attributes) {
  m_ffield = NewDict();
  // With no attributes or just one, m_ffield_name stays empty, so the children are not treated as
  // part of a definition.
  if (AttrCount(attributes) < 2) return;
  for (const char** a = attributes; a[0]; a += 2) {
    const std::string n = LocalName(a[0]);
    const std::string v = a[1];
    if (n == "name") {
      m_ffield_name = v;
      // The first definition of a name stays in the map. A repeated one fills a dictionary of its
      // own that widgets do not find.
      m_ffields.emplace(v, m_ffield);
    } else if (n == "type") {
      SDF::PutName(m_ffield, "FT", v.c_str());
    } else if (n == "tooltip-name") {
      PutTextEntry(m_ffield, "TU", v);
    } else if (n == "flags") {
      const UInt32 ff = ParseFieldFlags(v, 0);
      if (ff) SDF::PutNumber(m_ffield, "Ff", ff);
    } else if (n == "max-len") {
      SDF::PutNumber(m_ffield, "MaxLen", LeadingNumber(v));
    }
  }
}

void XFDFParser::FFieldSubStart(const std::string& name, const char** attributes) {
  // Runs before OpenActionElement sets m_trigger, so the action element that opens a trigger is
  // not itself taken for an action.
  if (!m_trigger.empty()) BuildTriggerAction(m_ffield, name, attributes);
  if (name == "action" && m_color_state == 0) {
    OpenActionElement(attributes);
  } else if (name == "actions") {
    // m_color_state serves two purposes. 0 means an actions element is open, 1 that a fill colour
    // was read and 2 that a widget border colour was read; FormEnd sets it to 3 when actions, font
    // or border ends.
    m_color_state = 0;
  } else if (name == "option") {
    if (!m_options) return;
    Obj* pair = nullptr;
    std::string display;
    for (const char** a = attributes; a && a[0]; a += 2) {
      const std::string n = LocalName(a[0]);
      if (n == "display-value") {
        // The pair form relies on display-value standing before value: display-value="Red"
        // value="1" gives the array [1 Red], export value first as PDF wants it. A value alone is
        // added as plain text.
        pair = SDF::PushBackArray(m_options);
        display = a[1];
      } else if (n == "value") {
        if (pair) {
          SDF::PushBackText(pair, Text(a[1]));
          SDF::PushBackText(pair, Text(display));
        } else {
          SDF::PushBackText(m_options, Text(a[1]));
        }
      }
    }
  } else if (name == "options") {
    m_options = SDF::PutArray(m_ffield, "Opt");
  }
  if (name == "stroke-color" || name == "font") {
    AddDefaultAppearance(name, attributes);
  } else if (name == "fill-color") {
    AddDefaultAppearance(name, attributes);
    // Tells FormEnd that a colour is given, so it does not add the black default.
    m_color_state = 1;
  }
}

void XFDFParser::ColorArray(const char* key, const char** attributes) {
  Obj* mk = DirectDict(m_annot->Resolve(), "MK");
  const char* r = nullptr;
  const char* g = nullptr;
  const char* b = nullptr;
  const char** last = attributes;
  while (last && last[0]) last += 2;
  // Walks from the last attribute to the first, so that of two with the same local name the
  // earlier one is kept, as in Attr.
  for (const char** a = last; a != attributes && a;) {
    a -= 2;
    const std::string n = LocalName(a[0]);
    // Full transparency is expressed by leaving the array out, so nothing is written. The border
    // element still counts as coloured, because the caller sets m_color_state to 2 either way.
    if (n == "a" && !std::strcmp(a[1], "0")) return;
    if (!*a[1]) continue;
    if (n == "r") r = a[1];
    else if (n == "g") g = a[1];
    else if (n == "b") b = a[1];
  }
  Obj* arr = ArrayEntry(mk, key);
  for (const char* c : {r, g, b}) SDF::PushBackNumber(arr, c ? Component(c, 10000) : 0);
}

void XFDFParser::WidgetSubStart(const std::string& name, const char** attributes) {
  Obj* widget = m_annot->Resolve();
  if (!m_trigger.empty()) BuildTriggerAction(widget, name, attributes);
  if (name == "action" && m_color_state == 0) {
    OpenActionElement(attributes);
  } else if (name == "actions") {
    m_color_state = 0;
  } else if (name == "rect") {
    Obj* rect = ArrayEntry(widget, "Rect");
    double x1 = LeadingNumber(AttrOr(attributes, "x1")), y1 = LeadingNumber(AttrOr(attributes, "y1"));
    double x2 = LeadingNumber(AttrOr(attributes, "x2")), y2 = LeadingNumber(AttrOr(attributes, "y2"));
    if (m_widget_rotation == 90 || m_widget_rotation == 270) {
      // At 90 or 270 degrees width and height change places while the corner (x1, y2) stays.
      // 10,20,110,50 is 100 wide and 30 high; x2 becomes 10+30=40 and y1 becomes 50-100=-50, so
      // Rect is [10 -50 40 50]. Both results need the old values, hence the temporaries.
      const double nx2 = x1 + (y2 - y1);
      const double ny1 = y2 - (x2 - x1);
      x2 = nx2;
      y1 = ny1;
    }
    for (double v : {x1, y1, x2, y2}) SDF::PushBackNumber(rect, v);
    // Reset so that a later widget without a rotation attribute is not turned.
    m_widget_rotation = 0;
  } else if (name == "color") {
    ColorArray("BC", attributes);
    m_color_state = 2;
  } else if (name == "background-color") {
    ColorArray("BG", attributes);
  } else if (name == "border") {
    for (const char** a = attributes; a && a[0]; a += 2) {
      const std::string n = LocalName(a[0]);
      if (n == "style" && *a[1]) ConvStyle(widget, a[1]);
      else if (n == "width" && *a[1]) ConvWidth(widget, a[1]);
    }
    if (AttrCount(attributes) > 0) {
      Obj* bs = DirectDict(widget, "BS");
      // A border element with attributes but no width gets width 1; a width already there stays.
      if (!DictEntry(bs, "W")) SDF::PutNumber(bs, "W", 1);
    }
  } else if (name == "captions") {
    if (attributes && attributes[0] && *attributes[1])
      ApplyAttributes(DirectDict(widget, "MK"), attributes, m_widget_table);
  } else if (name == "lock") {
    // SetLock compares plain names, hence the reduced list. The temporary lives until the end of
    // this statement, which covers the call.
    SetLock(widget, LocalAttributes(attributes).Get());
  }
  if (!m_in_extra) {
    // Font and colour elements of a widget count inside extra only. FormEnd uses the same flag to
    // write DA to the widget and not to a field definition.
    if (name == "extra") m_in_extra = true;
  } else if (name == "stroke-color" || name == "font") {
    AddDefaultAppearance(name, attributes);
  } else if (name == "fill-color") {
    AddDefaultAppearance(name, attributes);
    m_color_state = 1;
  }
}

void XFDFParser::AddDefaultAppearance(const std::string& name, const char** attributes) {
  auto get = [attributes](const char* n) { return AttrOr(attributes, n); };
  std::string text;
  double v = 0;
  // Operands come before their operator in a DA string. A font "Helv" of size 12 gives "/Helv 12
  // Tf", and a fill colour 255,0,0 adds " 1 0 0 rg". Numbers pass through WholeNumber and Num6g,
  // so attribute text is not copied raw.
  if (WholeNumber(get("text-rendering"), v)) text += Num6g(v) + " Tr ";
  const std::string font = get("name");
  if (!font.empty()) text += NameToken(font);
  const std::string size = get("size");
  // A size that is no number becomes 0, which in PDF means automatic size. A font without a size
  // gets the same on the next line, while colour elements have no size to write.
  if (!size.empty()) text += " " + (WholeNumber(size, v) ? Num6g(v) : std::string("0"));
  else if (name != "fill-color" && name != "stroke-color") text += " 0";
  if (!font.empty()) text += " Tf";
  if (WholeNumber(get("horizontal-scaling"), v)) text += " " + Num6g(v) + " Tz";
  auto comps = [&]() {
    for (const char* c : {"r", "g", "b"}) text += " " + Num6g(Component(get(c), 1000));
  };
  if (name == "stroke-color") {
    comps();
    text += " RG";
  } else if (name == "fill-color" && (!get("r").empty() || !get("g").empty() || !get("b").empty())) {
    comps();
    text += " rg";
  }
  // Appended, not assigned: font and the colours inside it each add their part, and FormEnd writes
  // the whole string when font ends.
  m_da += text;
}

void XFDFParser::FormEnd(const std::string& name) {
  const bool in_ffield = !m_ffield_name.empty();
  const bool in_widget = m_annot_element == "widget";
  if (name == "default-value" && in_ffield) {
    // The default of a button is the name of a state, for other types a text. FT comes from the
    // ffield's own attributes, so it is known by now.
    Obj* ft = DictEntry(m_ffield, "FT");
    if (ft && ft->IsName() && !std::strcmp(ft->GetName(), "Btn"))
      SDF::PutName(m_ffield, "DV", m_character_str.c_str());
    else
      PutTextEntry(m_ffield, "DV", m_character_str);
  }
  if (m_color_state == 0) {
    if (name == "javascript" && m_trigger_action) PutTextEntry(m_trigger_action, "JS", m_character_str);
    else if (name == "action") {
      // Ends the trigger, so the next action element starts with a new entry and a new chain
      // count.
      m_action_kind.clear();
      m_trigger.clear();
      m_trigger_action = nullptr;
      m_trigger_actions = 0;
    }
  }
  if (name == "actions" && (in_ffield || in_widget)) m_color_state = 3;
  if (name == "font" && (in_ffield || m_in_extra)) {
    // Text needs a fill colour, so black is added when none was read: "/Helv 12 Tf 0 g".
    if (m_color_state != 1) m_da += " 0 g";
    PutTextEntry(m_in_extra ? m_annot->Resolve() : m_ffield, "DA", m_da);
    m_da.clear();
    m_color_state = 3;
  }
  if (name == "extra") m_in_extra = false;
  // An ffield inside an action ends here too while the trigger is set; closing on it would cut off
  // the rest of the definition.
  if (name == "ffield" && in_ffield && m_trigger.empty()) {
    m_ffield_name.clear();
    m_ffield = nullptr;
    m_options = nullptr;
  }
  // 4 is the Print flag; a widget without flags would otherwise not be printed.
  if (name == "widget" && in_widget && !DictEntry(m_annot, "F")) SDF::PutNumber(m_annot, "F", 4);
  if (name == "border" && in_widget) {
    // A border without a colour element gets black, [0 0 0]. One with a fully transparent colour
    // has state 2 as well and stays without BC.
    if (m_color_state != 2) {
      Obj* arr = ArrayEntry(DirectDict(m_annot->Resolve(), "MK"), "BC");
      for (int i = 0; i < 3; ++i) SDF::PushBackNumber(arr, 0);
    }
    m_color_state = 3;
  }
}

// ---- trigger actions ----

void XFDFParser::OpenActionElement(const char** attributes) {
  // The first attribute's value is the trigger name, such as "U". While it is not empty, the
  // elements that follow go to BuildTriggerAction.
  m_trigger = attributes && attributes[0] ? attributes[1] : "";
}

void XFDFParser::BuildTriggerAction(Obj* field, const std::string& name, const char** attributes) {
  // Two sorts of elements come here: those named after an action start a new one, and others such
  // as dest or ffield fill in the current one.
  const bool kind = ActionKind(name) != 20;
  if (kind) m_action_kind = name;
  if (!m_trigger_action) {
    if (!kind) return;
    // Trigger U, mouse up, is the plain activation and goes to A; other triggers go to AA under
    // their own name.
    if (m_trigger == "U") {
      m_trigger_action = DirectDict(field, "A");
    } else {
      Obj* action = NewDict();
      DirectDict(field, "AA")->Put(m_trigger.c_str(), action);
      m_trigger_action = action->Resolve();
    }
  } else {
    if (m_action_kind.empty()) return;
    if (kind) {
      // The first action of the chain is not counted, so a trigger can hold kMaxChainedActions in
      // all.
      ZEL_VERIFY(++m_trigger_actions < kMaxChainedActions, "more than %d chained actions", kMaxChainedActions);
      Obj* next = NewDict();
      // Later actions hang on the one before: javascript followed by uri under U gives A with the
      // script and the URI as its Next.
      m_trigger_action->Put("Next", next);
      m_trigger_action = next->Resolve();
    }
  }
  FillTriggerAction(m_trigger_action, name, attributes);
}

void XFDFParser::WriteDestination(Obj* action, const char** attributes) {
  double page = 0;
  bool have_page = false;
  std::string fit;
  std::map<std::string, double> nums;
  for (const char** a = attributes; a && a[0]; a += 2) {
    const std::string n = LocalName(a[0]);
    if (n == "page") {
      page = LeadingNumber(a[1]);
      have_page = true;
      // Pages count from 1 in the markup, so 0 is no page and D is not written at all.
      if (page == 0) return;
    } else if (n == "fit") {
      fit = a[1];
    } else if (n == "left" || n == "bottom" || n == "right" || n == "top" || n == "zoom") {
      nums[n] = LeadingNumber(a[1]);
    }
  }
  if (!have_page) return;
  Obj* d = SDF::PutArray(action, "D");
  // D counts pages from 0. page="3" fit="XYZ" left="10" top="700" zoom="1" gives [2 /XYZ 10 700
  // 1].
  SDF::PushBackNumber(d, page - 1);
  if (!fit.empty()) SDF::PushBackName(d, fit.c_str(), static_cast<UInt32>(fit.size()));
  // The fixed order here makes the order of the attributes irrelevant. Missing numbers are left
  // out, whereas ReadXfdfDestination writes 0 for them.
  for (const char* p : {"left", "bottom", "right", "top", "zoom"}) {
    auto it = nums.find(p);
    if (it != nums.end()) SDF::PushBackNumber(d, it->second);
  }
}

void XFDFParser::FillTriggerAction(Obj* action, const std::string& name, const char** attributes) {
  // Switches on the kind of the enclosing action, not on `name`, because dest, file and ffield
  // mean different things in different actions.
  switch (ActionKind(m_action_kind)) {
    case 0:
      if (name == "goto") SDF::PutName(action, "S", "GoTo");
      else if (name == "dest") WriteDestination(action, attributes);
      break;
    case 1:
      if (name == "GoToR") {
        SDF::PutName(action, "S", "GoToR");
        ApplyAttributes(action, attributes, m_widget_table);
      } else if (name == "file") {
        Obj* f = DirectDict(action, "F");
        if (attributes && attributes[0]) PutTextEntry(f, "F", attributes[1]);
        SDF::PutName(f, "Type", "Filespec");
      } else if (name == "dest") {
        // Name as the first attribute means a named destination, which the widget table stores
        // under D; otherwise the page and fit form is read.
        if (attributes && attributes[0] && LocalName(attributes[0]) == "Name")
          ApplyAttributes(action, attributes, m_widget_table);
        else
          WriteDestination(action, attributes);
      }
      break;
    case 5:
      for (const char** a = attributes; a && a[0]; a += 2)
        if (LocalName(a[0]) == "uri") {
          PutTextEntry(action, "URI", a[1]);
          SDF::PutName(action, "S", "URI");
        }
      break;
    case 8:
      SDF::PutName(action, "S", "Hide");
      if (name == "hide") {
        const std::string h = AttrOr(attributes, "hide");
        if (!h.empty()) SDF::PutBool(action, "H", h == "true");
      } else if (name == "ffield") {
        const std::string n = AttrOr(attributes, "name");
        // Adds to the array, as each target field comes in an ffield element of its own.
        if (!n.empty()) SDF::PushBackText(ArrayEntry(action, "T"), Text(n));
      }
      break;
    case 9:
      for (const char** a = attributes; a && a[0]; a += 2)
        if (LocalName(a[0]) == "name") {
          SDF::PutName(action, "N", a[1]);
          SDF::PutName(action, "S", "Named");
        }
      break;
    case 10: {
      UInt32 flags = 0;
      if (name == "submit-form") {
        SDF::PutName(action, "S", "SubmitForm");
        for (const char** a = attributes; a && a[0]; a += 2) {
          const std::string n = LocalName(a[0]);
          if (n == "url") {
            Obj* f = SDF::PutDict(action, "F");
            PutTextEntry(f, "F", a[1]);
            SDF::PutName(f, "FS", "URL");
          } else if (n == "flags" || n == "format" || n == "method") {
            for (const std::string& w : SplitText(a[1], ' ')) {
              // Unknown words are ignored. format="XFDF" method="GET" gives 32+8=40, and with
              // exclude set 41.
              const int bit = SubmitFlagBit(w);
              if (bit >= 0) flags |= 1u << bit;
            }
          } else if (n == "exclude" && std::strcmp(a[1], "false") != 0) {
            // No word in SubmitFlagBit maps to bit 0, so adding 1 sets it.
            flags += 1;
          }
        }
      } else if (name == "ffield") {
        const std::string n = AttrOr(attributes, "name");
        if (!n.empty()) SDF::PushBackText(ArrayEntry(action, "Fields"), Text(n));
      }
      // `flags` starts at 0 on each call, and this case also runs for every ffield that follows;
      // writing 0 then would wipe out the flags of submit-form.
      if (flags) SDF::PutNumber(action, "Flags", flags);
      break;
    }
    case 11:
      if (name == "reset-form") {
        SDF::PutName(action, "S", "ResetForm");
        const char* ex = Attr(attributes, "exclude");
        if (ex && std::strcmp(ex, "false") != 0) SDF::PutNumber(action, "Flags", 1);
      } else if (name == "ffield") {
        const std::string n = AttrOr(attributes, "name");
        if (!n.empty()) SDF::PushBackText(ArrayEntry(action, "Fields"), Text(n));
      }
      break;
    case 13:
      // The script itself is added by FormEnd when the javascript element ends.
      SDF::PutName(action, "S", "JavaScript");
      break;
    default:
      break;
  }
}

// ---- link actions ----

void XFDFParser::OpenLinkAction() {
  ZEL_VERIFY(++m_link_actions < kMaxChainedActions, "more than %d chained actions", kMaxChainedActions);
  m_link_action = NewDict()->Resolve();
  // Child and Parent elements move this pointer down to the target they add, while m_link_action
  // stays at the action.
  m_link_target = m_link_action;
  // EndElement compares this depth to find the end tag that closes the action.
  m_link_action_depth = m_depth;
}

void XFDFParser::BuildLinkAction(const std::string& name, const char** attributes) {
  Obj* action = m_link_action;
  Obj* s = DictEntry(action, "S");
  // Without S the type is still open, and the first element with a known kind name sets it.
  // Elements after that add to the action.
  if (!s) {
    // Dest with no type before it stands for a GoTo; its child, such as XYZ, then reaches
    // ReadXfdfDestination.
    std::string kind_name = name == "Dest" ? "GoTo" : name;
    const int kind = ActionKind(kind_name);
    // The link notation uses the capitalised kind names only.
    if (kind == 20 || std::islower(static_cast<unsigned char>(kind_name[0]))) return;
    if (kind == 1 || kind == 2) {
      const int b = BoolWord(AttrOr(attributes, "NewWindow"));
      if (b >= 0) SDF::PutBool(action, "NewWindow", b == 1);
    } else if (kind == 5) {
      if (const char* n = Attr(attributes, "Name")) PutTextEntry(action, "URI", n);
      const int b = BoolWord(AttrOr(attributes, "IsMap"));
      if (b >= 0) SDF::PutBool(action, "IsMap", b == 1);
    } else if (kind == 8 || kind == 10 || kind == 11) {
      SetActionEntries(action, LocalAttributes(attributes).Get(), kind_name);
    } else if (kind == 9) {
      if (const char* n = Attr(attributes, "Name")) SDF::PutName(action, "N", n);
    }
    SDF::PutName(action, "S", kind_name.c_str());
    return;
  }
  if (name == "File") {
    if (const char* n = Attr(attributes, "OriginalName")) {
      Obj* f = SDF::PutDict(action, "F");
      PutTextEntry(f, "F", n);
      SDF::PutName(f, "Type", "Filespec");
    }
    return;
  }
  // Comparing four characters lets GoTo, GoToR and GoToE through; other actions take nothing more
  // from child elements.
  if (!s->IsName() || std::strncmp(s->GetName(), "GoTo", 4) != 0) return;
  if (name == "Target") return;
  if (name == "Child" || name == "Parent") {
    // Each Child or Parent becomes T of the one before, so two Child elements in a row give T and
    // another T inside it.
    Obj* t = SDF::PutDict(m_link_target, "T");
    SDF::PutName(t, "R", name == "Child" ? "C" : "P");
    if (const char* v = Attr(attributes, "FileName")) PutTextEntry(t, "N", v);
    double n = 0;
    // A named destination wins over a page number, and below the annotation name wins over its
    // index.
    if (const char* v = Attr(attributes, "NamedDest")) PutTextEntry(t, "P", v);
    else if (WholeNumber(AttrOr(attributes, "Page"), n)) SDF::PutNumber(t, "P", n);
    if (const char* v = Attr(attributes, "AnnotName")) PutTextEntry(t, "A", v);
    else if (WholeNumber(AttrOr(attributes, "Annot"), n)) SDF::PutNumber(t, "A", n);
    m_link_target = t;
    return;
  }
  ReadXfdfDestination(m_link_action, name, attributes);
}

void XFDFParser::ReadXfdfDestination(Obj* target, const std::string& name, const char** attributes) {
  const int kind = ParseFitKind(name);
  if (kind == 8) {
    if (const char* n = Attr(attributes, "Name")) SDF::PutName(target, "D", n);
    return;
  }
  if (kind == 9) return;
  const std::vector<std::string> list = DestinationKeys(kind);
  // Numbers that are missing or malformed stay 0, so the array keeps the length its fit kind
  // needs. FitH with Page="2" and Top="700" gives [1 /FitH 700].
  std::vector<double> values(list.size(), 0.0);
  for (const char** a = attributes; a && a[0]; a += 2) {
    const std::string n = LocalName(a[0]);
    for (size_t i = 0; i < list.size(); ++i) {
      double v = 0;
      if (list[i] == n && WholeNumber(a[1], v)) values[i] = v;
    }
  }
  // Covers both a missing page and page 0; no destination is written then.
  if (values[0] == 0) return;
  Obj* d = SDF::PutArray(target, "D");
  SDF::PushBackNumber(d, values[0] - 1);
  SDF::PushBackName(d, name.c_str(), static_cast<UInt32>(name.size()));
  for (size_t i = 1; i < values.size(); ++i) SDF::PushBackNumber(d, values[i]);
}

void XFDFParser::CloseLinkAction() {
  // An action that received no entry is dropped and does not break the chain.
  if (m_link_action->Size() > 0) {
    Obj* annot = m_annot->Resolve();
    Obj* holder = m_link_action->GetOwnerIndirect();
    // The indirect object is stored where there is one, so the annotation and m_last_link_action
    // refer to the same dictionary and a Next added later shows up in both.
    Obj* stored = holder ? holder : m_link_action;
    // The first action becomes A and later ones the Next of their predecessor, so the order in the
    // markup is kept.
    if (!DictEntry(annot, "A")) annot->Put("A", stored);
    else if (m_last_link_action) m_last_link_action->Put("Next", stored);
    m_last_link_action = m_link_action;
  }
  m_link_action = nullptr;
  m_link_target = nullptr;
  m_link_action_depth = -1;
}

// ---- embedded files and sounds ----

void XFDFParser::InsertFileAttachmentData() {
  Obj* fs = DictEntry(m_annot, "FS");
  if (!fs || !fs->IsDict()) return;
  Obj* ef = SDF::PutDict(fs, "EF");
  auto sub = m_fs_attribs_map.find("Subtype");
  Obj* stream;
  if (sub != m_fs_attribs_map.end() && sub->second == "text/plain") {
    // Plain text is stored as it was read and compressed on the way in.
    stream = m_scratch_doc.CreateIndirectStream(StringRef(m_character_str),
                                                std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  } else {
    // Upper- and lower-case digits count; blanks between pairs are skipped;
    // anything else, or an odd number of digits, is refused.
    std::string bytes;
    // Holds the first digit of a pair until the second one comes, with -1 for none: "4a" gives
    // 4*16+10=74.
    int high = -1;
    for (char c : m_character_str) {
      if (IsSpace(c)) continue;
      const int d = Common::HexDigitValue(c);
      if (d < 0)
        throw Common::Exception("IsHexDigit(c)", __LINE__, kSource, "InsertFileAttachmentData",
                                "Invalid Hexadecimal string in file attachment.");
      if (high < 0) {
        high = d;
      } else {
        bytes.push_back(static_cast<char>(high * 16 + d));
        high = -1;
      }
    }
    if (high >= 0)
      throw Common::Exception("m_character_str.length() % 2 == 0", __LINE__, kSource, "InsertFileAttachmentData",
                              "Invalid Hexadecimal string in file attachment.");
    // The bytes go in as they are. If they are compressed, the Filter attribute copied below says
    // how.
    stream = m_scratch_doc.CreateIndirectStream(StringRef(bytes));
  }
  ef->Put("F", stream);
  Obj* sd = stream->Resolve();
  // Made before the loop, because ConvSize looks for it and fills Size in the same dictionary.
  Obj* params = SDF::PutDict(sd, "Params");
  for (const auto& [key, value] : m_fs_attribs_map) {
    if (key == "F") {
      const UString text = Text(value);
      const std::string utf8 = text.ConvertToUtf8();
      std::string safe;
      bool replaced = false;
      for (int i = 0; i < text.GetLength(); ++i) {
        const UInt16 u = text.GetAt(i);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '.') {
          safe.push_back(static_cast<char>(u));
        } else {
          // F is limited to ASCII letters, digits, '_' and '.', with one '_' for each other UTF-16
          // unit. "a b.pdf" gives F "a_b.pdf" and keeps the full name in UF.
          safe.push_back('_');
          replaced = true;
        }
      }
      if (replaced) {
        PutTextEntry(fs, "F", safe);
        PutTextEntry(fs, "UF", utf8);
      } else {
        PutTextEntry(fs, "F", value);
      }
    } else if (key == "DL" || key == "Filter" || key == "Subtype") {
      std::string v = value;
      if (m_file_table.name_keys.count(key)) v = FoldLatin1(v);
      // Length and encoding match no branch here, so a length stated in the markup does not
      // override that of the data.
      PutConverted(sd, key, v, m_file_table);
      if (key == "DL") SDF::PutNumber(params, "Size", LeadingNumber(value));
    } else if (key == "CreationDate" || key == "ModDate") {
      PutTextEntry(params, key.c_str(), value);
    }
  }
}

void XFDFParser::InsertSoundStreamData() {
  Obj* annot = m_annot->Resolve();
  SDF::ObjPtr dict = SDF::MakeObj<SDF::Dict>();
  auto move = [&](const char* from, const char* to) {
    Obj* v = DictEntry(annot, from);
    if (!v) return;
    // Cloned before the erase below, which drops the original. These values were put on the
    // annotation by its attributes but belong to the sound object.
    dict->Put(to, v->Clone());
    annot->Erase(from);
  };
  move("B", "B");
  move("R", "R");
  if (Obj* e = DictEntry(annot, "E")) {
    std::string n = e->IsName() ? e->GetName() : "";
    static const std::map<std::string, std::string> kMap = {
        {"raw", "Raw"}, {"signed", "Signed"}, {"mulaw", "muLaw"}, {"alaw", "ALaw"}};
    // Lower-case names are turned into PDF's spelling, such as "mulaw" into muLaw; others are
    // taken over unchanged.
    auto it = kMap.find(n);
    if (it != kMap.end()) SDF::PutName(dict.get(), "E", it->second.c_str());
    else dict->Put("E", e->Clone());
    annot->Erase("E");
  }
  // C of the annotation is its colour, so the channel count waits under a name of its own and
  // becomes C only in the sound dictionary.
  move("channels", "C");
  if (!m_fs_attribs_map.count("Filter"))
    throw Common::Exception("m_fs_attribs_map.count(\"Filter\") > 0", __LINE__, kSource, "InsertSoundStreamData",
                            "Corrupt sound stream : no encoding");
  if (!m_fs_attribs_map.count("encoding"))
    throw Common::Exception("m_fs_attribs_map.count(\"encoding\") > 0", __LINE__, kSource, "InsertSoundStreamData",
                            "Corrupt sound stream: no encoding");
  Obj* stream;
  if (m_fs_attribs_map["encoding"] == "ASCII") {
    stream = m_scratch_doc.CreateIndirectStream(StringRef(m_character_str),
                                                std::make_unique<Filters::FlateEncode>(nullptr, -1, 4096));
  } else {
    // The decoder reads from this string through a view, so it has to outlive the decoder and the
    // reader.
    std::string hex;
    for (char c : m_character_str)
      if (!IsSpace(c)) hex.push_back(c);
    Filters::ASCIIHexDecode dec(std::make_unique<Filters::ExtBufInputFilter>(StringRef(hex)), 256);
    Filters::FilterReader reader(dec);
    std::string data;
    char buf[4096];
    for (size_t n; (n = reader.Read(buf, sizeof buf)) > 0;) data.append(buf, n);
    stream = m_scratch_doc.CreateIndirectStream(StringRef(data));
  }
  Obj* sd = stream->Resolve();
  // Copied this late because the stream has to exist first, and its data is needed to create it.
  for (auto it = dict->DictBegin(); it != dict->DictEnd(); ++it) sd->Put(it->first->GetName(), it->second->Clone());
  annot->Put("Sound", stream);
  SDF::PutName(sd, "Filter", FoldLatin1(m_fs_attribs_map["Filter"]).c_str());
  SDF::PutName(sd, "Type", "Sound");
}

}  // namespace FDF
}  // namespace zel
