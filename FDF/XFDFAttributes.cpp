/*
 * Turns attribute texts from the XFDF parser into PDF dictionary entries, numbers and flag words.
 * SplitText is the base of the list forms: flag names and the words of an appearance string are
 * cut at spaces, field lists at commas. The setters edit the given dictionary in place and reuse a
 * nested dictionary or array of the right kind, so a repeated list adds to the one already there.
 * Unknown names are passed over; number texts are read either leniently, from their start, or as a
 * whole.
 */
#include "FDF/XFDFAttributes.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Common/StringRef.h"
#include "Common/UString.h"
#include "SDF/Obj.h"
#include "SDF/ObjPut.h"

namespace zel {
namespace FDF {

namespace {

// The entry `key` of `dict` when it is of the wanted kind, else a new one.
SDF::Obj* DictOf(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(key);
  if (v && v->Resolve() && v->Resolve()->IsDict()) return v->Resolve();
  return SDF::PutDict(dict, key);
}

SDF::Obj* ArrayOf(SDF::Obj* dict, const char* key) {
  SDF::Obj* v = dict->FindObj(key);
  if (v && v->Resolve() && v->Resolve()->IsArray()) return v->Resolve();
  return SDF::PutArray(dict, key);
}

void AppendPieces(SDF::Obj* array, const char* text) {
  for (const std::string& piece : SplitText(text, ','))
    SDF::PushBackText(array, UString(StringRef(piece.data(), static_cast<UInt32>(piece.size()))));
}

// The number at the start of the text (0 when there is none).
double LeadingDecimal(const char* text) { return std::strtod(text, nullptr); }

// The whole text as a number.
bool WholeDecimal(const char* text, double& value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  // Refuses an empty text, trailing characters and a value outside the range of a double: "2"
  // passes, "2x" and "2 " do not.
  if (end == text || *end != '\0' || errno == ERANGE) return false;
  value = v;
  return true;
}

}  // namespace

std::vector<std::string> SplitText(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // "a,,b," gives "a", "" and "b": after the last comma start equals the size and the loop ends.
  while (start < text.size()) {
    const size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  return pieces;
}

UInt32 ParseFieldFlags(const std::string& text, UInt32 flags) {
  // Positions count from 1, as PDF numbers them: Multiline, 13, sets 1 << 12, which is 4096. Two
  // names share position 26 because its meaning depends on the field type.
  static const struct {
    const char* name;
    int bit;  // 1 is the lowest
  } kBits[] = {{"ReadOnly", 1},       {"Required", 2},        {"NoExport", 3},      {"Multiline", 13},
               {"Password", 14},      {"NoToggleToOff", 15},  {"Radio", 16},        {"PushButton", 17},
               {"Combo", 18},         {"Edit", 19},           {"Sort", 20},         {"FileSelect", 21},
               {"MultiSelect", 22},   {"DoNotSpellCheck", 23}, {"DoNotScroll", 24}, {"Comb", 25},
               {"RichText", 26},      {"RadiosInUnison", 26}, {"CommitOnSelChange", 27}};
  for (const std::string& piece : SplitText(text, ' '))
    for (const auto& b : kBits)
      if (piece == b.name) flags |= UInt32(1) << (b.bit - 1);
  return flags;
}

void SetAnnotFlags(SDF::Obj* annot, const std::string& text) {
  // Here the numbers are the masks themselves, not positions. "Hidden NoPrint" takes the flags
  // from 4 to 6 and then to 2.
  static const struct {
    const char* name;
    UInt32 bit;
  } kBits[] = {{"Invisible", 1}, {"Hidden", 2},   {"NoZoom", 8},        {"NoRotate", 16},
               {"NoView", 32},   {"Locked", 128}, {"ToggleNoView", 256}, {"LockedContents", 512}};
  UInt32 flags = 4;
  for (const std::string& piece : SplitText(text, ' ')) {
    if (piece == "NoPrint") flags &= ~UInt32(4);
    for (const auto& b : kBits)
      if (piece == b.name) flags |= b.bit;
  }
  SDF::PutNumber(annot, "F", flags);
}

std::string GetDAFont(SDF::Obj* da, double& size) {
  if (!da || !da->Resolve() || !da->Resolve()->IsString()) return std::string();
  SDF::Obj* s = da->Resolve();
  const std::string text(reinterpret_cast<const char*>(s->GetBuffer()), s->Size());
  // Words with where each starts.
  std::vector<std::pair<std::string, size_t>> words;
  size_t start = 0;
  for (const std::string& w : SplitText(text, ' ')) {
    words.emplace_back(w, start);
    // One more for the space; empty pieces from double spaces count too, so the offsets stay true
    // to the text.
    start += w.size() + 1;
  }
  // For "/Helv 12 Tf 0 g" the words start at 0, 6, 9 and so on, so the size is 12 and the name is
  // characters 1 to 4, "Helv". The search starts at 1 because the size is the word before Tf.
  for (size_t i = 1; i < words.size(); ++i) {
    if (words[i].first != "Tf") continue;
    size = LeadingDecimal(words[i - 1].first.c_str());
    const size_t slash = text.find('/');
    const size_t from = slash == std::string::npos ? 0 : slash + 1;
    // Steps back over the space before the size; a size at offset 0 has none, and subtracting
    // would wrap the unsigned value.
    const size_t to = words[i - 1].second == 0 ? 0 : words[i - 1].second - 1;
    return from < to ? text.substr(from, to - from) : std::string();
  }
  return std::string();
}

void SetLock(SDF::Obj* field, const char* const* attributes) {
  // The dictionary is made first, so a lock without known attributes still leaves an entry in the
  // field.
  SDF::Obj* lock = DictOf(field, "Lock");
  for (const char* const* a = attributes; a && a[0]; a += 2) {
    const char* name = a[0];
    const char* value = a[1] ? a[1] : "";
    double p = 0;
    if (!std::strcmp(name, "type")) SDF::PutName(lock, "Type", value);
    else if (!std::strcmp(name, "action")) SDF::PutName(lock, "Action", value);
    else if (!std::strcmp(name, "fields")) AppendPieces(ArrayOf(lock, "Fields"), value);
    else if (!std::strcmp(name, "permission") && WholeDecimal(value, p)) SDF::PutNumber(lock, "P", p);
  }
}

void SetActionEntries(SDF::Obj* action, const char* const* attributes, const std::string& action_type) {
  for (const char* const* a = attributes; a && a[0]; a += 2) {
    const char* name = a[0];
    const char* value = a[1] ? a[1] : "";
    if (!std::strcmp(name, "Hide")) {
      // The exact text "false" gives false; anything else, an empty value included, gives true.
      SDF::PutBool(action, "H", std::strcmp(value, "false") != 0);
    } else if (!std::strcmp(name, "Fields")) {
      // An empty list on a submit or reset action writes no /Fields: an
      // empty array there would select no field instead of all of them.
      const bool hide = action_type == "Hide";
      if (hide || *value) AppendPieces(ArrayOf(action, hide ? "T" : "Fields"), value);
    } else if (!std::strcmp(name, "URL")) {
      SDF::Obj* f = DictOf(action, "F");
      SDF::PutText(f, "F", UString(StringRef(value)));
      SDF::PutName(f, "FS", "URL");
    } else if (!std::strcmp(name, "Flags")) {
      SDF::PutNumber(action, "Flags", LeadingDecimal(value));
    }
  }
}

void ParseIntAttribute(Int32& target, const std::string& text) {
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  // Parsed wider than the target so that the range can be tested: " 42px" gives 42, "3000000000"
  // leaves the target alone.
  if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return;
  target = static_cast<Int32>(v);
}

}  // namespace FDF
}  // namespace zel
