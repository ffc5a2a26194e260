/*
 * Turns hyphenation pattern files into a table that tells where a word may be broken. A load
 * collects the raw pattern and exception text, following includes, then parses and sorts the
 * entries, and last derives length ranges, first-letter ranges and bit filters from the sorted
 * patterns. The lookup only reads the finished dictionary and has to hash and order units just as
 * the builders did. Entries and indexes live in the dictionary's memory chain, while the resource
 * opener is process-wide state to be set before loading.
 */
#include "global/VokHyphen.h"

#include <cctype>
#include <climits>
#include <memory>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Common/HexDigit.h"
#include "Filters/FilterReader.h"
#include "Filters/StdFile.h"
#include "global/VokError.h"
#include "global/VokFile.h"

namespace zel {

extern const unsigned char kVokBuiltinHyphenText[];
extern const unsigned long kVokBuiltinHyphenTextSize;

namespace {

VokResourceOpener g_opener = nullptr;

// The texts of the "\patterns{" and "\hyphenation{" sections of every file
// read for one dictionary, as 16-bit units.
struct Sections {
  VOKBuffer* patterns;
  VOKBuffer* exceptions;
};

// Guards of one load: the files being read (by their real paths) and the
// nesting depth.
struct ReadState {
  // A stack of the files in progress, not a list of all files seen: a file may be included twice
  // in turn, but not from within itself.
  std::vector<std::string> open_files;
  // Stays 0 while the top-level text is read; ReadSections uses this to tell a missing include
  // there from one further down.
  UInt32 depth = 0;
};

const UInt16 kInput[] = {'\\', 'i', 'n', 'p', 'u', 't', 0};
const UInt16 kPatterns[] = {'\\', 'p', 'a', 't', 't', 'e', 'r', 'n', 's', '{', 0};
const UInt16 kHyphenation[] = {'\\', 'h', 'y', 'p', 'h', 'e', 'n', 'a', 't', 'i', 'o', 'n', '{', 0};

// The first occurrence of needle in [begin, end), or end.
const UInt16* Find(const UInt16* begin, const UInt16* end, const UInt16* needle) {
  const std::size_t n = istrlen(needle);
  for (const UInt16* p = begin; p + n <= end; ++p)
    if (std::memcmp(p, needle, 2 * n) == 0) return p;
  return end;
}

const UInt16* FindUnit(const UInt16* begin, const UInt16* end, UInt16 unit) {
  for (const UInt16* p = begin; p < end; ++p)
    if (*p == unit) return p;
  return end;
}

// The space after each piece stands in for the line break that was cut off, so "a1b" and "c2d" on
// two lines stay two tokens.
bool Append(VOKBuffer* b, const UInt16* begin, const UInt16* end) {
  static const UInt16 kSpace = 0x20;
  return vokBufferAppend(b, begin, 2 * static_cast<UInt64>(end - begin)) == 0 && vokBufferAppend(b, &kSpace, 2) == 0;
}

// Names of included files: letters, digits, '_', '-' and '.', without "..".
bool SafeIncludeName(const std::string& name) {
  if (name.empty() || name.find("..") != std::string::npos) return false;
  // No '/' passes, so an accepted name stays a single path component. The unsigned char matters
  // because isalnum is undefined for negative values other than EOF.
  for (unsigned char c : name)
    if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
  return true;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return path;
  std::string out(real);
  std::free(real);
  return out;
}

// Reads a whole source as bytes, zero-terminated.
bool ReadAll(Filters::Filter* source, std::vector<char>& bytes) {
  try {
    Filters::FilterReader reader(source);
    char piece[2048];
    for (;;) {
      const std::size_t n = reader.Read(piece, sizeof piece);
      bytes.insert(bytes.end(), piece, piece + n);
      // A short piece marks the end; a source of exactly 2048 bytes takes a second read that gives
      // 0.
      if (n < sizeof piece) break;
    }
  } catch (const std::exception& e) {
    VOK_SET_ERROR(kVokErrFile, "Hyphenation dictionary read failed: %s", e.what());
    return false;
  }
  bytes.push_back(0);
  return true;
}

UInt32 ReadSections(Sections& sections, Filters::Filter* source, const std::string& folder, ReadState& state);

// Opens and reads one "\input" file; 0, the failure to report, or (for a
// file that cannot be opened) 5.
UInt32 ReadInclude(Sections& sections, const std::string& name, const std::string& folder, ReadState& state) {
  if (!SafeIncludeName(name)) {
    VOK_SET_ERROR(kVokErrParse, "Hyphenation dictionary '%s': not a dictionary name", name.c_str());
    return kVokErrParse;
  }
  const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name + ".tex";
  if (state.depth >= kVokHyphenMaxDepth) {
    VOK_SET_ERROR(kVokErrParse, "Hyphenation dictionary '%s': includes nested too deeply", name.c_str());
    return kVokErrParse;
  }
  const std::string real = RealPath(path);
  // Real paths are compared, so a loop through a symbolic link or another spelling is found too.
  for (const std::string& open : state.open_files)
    if (open == real) {
      VOK_SET_ERROR(kVokErrParse, "Hyphenation dictionary '%s' includes itself", name.c_str());
      return kVokErrParse;
    }
  std::unique_ptr<Filters::Filter> file;
  try {
    file = std::make_unique<Filters::StdFile>(path.c_str(), Filters::StdFile::e_read_mode, 65536);
  } catch (const std::exception&) {
    file.reset();
  }
  if (!file) {
    VOK_SET_ERROR(kVokErrFile, "Hyphenation dictionary '%s'", name.c_str());
    return kVokErrFile;
  }
  qzTrace("Loaded hyphenation dict: '%s'\n", path.c_str());
  state.open_files.push_back(real);
  ++state.depth;
  // The folder is passed on unchanged, so nested includes are also looked for beside the top-level
  // file.
  const UInt32 result = ReadSections(sections, file.get(), folder, state);
  --state.depth;
  state.open_files.pop_back();
  // A file that an included file cannot open only ends that file's
  // reading; a loop or a bad name ends the whole load.
  return result == kVokErrParse || result == kVokErrNoMemory ? result : 0;
}

// Walks the text line by line and copies what lies inside a section to the matching buffer. The
// section flags outlast a line but are local to the call, so a section ends with its file at the
// latest. A failure stops the walk, and text appended before it stays in the buffers.
UInt32 ReadSections(Sections& sections, Filters::Filter* source, const std::string& folder, ReadState& state) {
  istr text = nullptr;
  if (source) {
    std::vector<char> bytes;
    if (!ReadAll(source, bytes)) return vokGetError();
    text = utf8toistrAlloc(bytes.data());
  } else {
    vokLog(vokGlobal().log, "Loading default hyphenation dictionary - hyph-en-gb\n");
    text = utf8toistrAlloc(reinterpret_cast<const char*>(kVokBuiltinHyphenText));
  }
  if (!text) return kVokErrNoMemory;

  UInt32 result = 0;
  bool in_patterns = false, in_exceptions = false;
  const UInt16* const text_end = text + istrlen(text);
  for (const UInt16* line = text; line < text_end && result == 0;) {
    const UInt16* line_end = FindUnit(line, text_end, '\n');
    // Taken before the comment is cut off, so the walk goes on after the line break and not inside
    // the comment.
    const UInt16* next = line_end < text_end ? line_end + 1 : text_end;
    line_end = FindUnit(line, line_end, '%');
    if (line == line_end) {
      line = next;
      continue;
    }
    const UInt16* content = line;
    // Inside a section a line is pure content: includes and section openers are not looked for
    // there.
    bool has_content = in_patterns || in_exceptions;
    if (!has_content) {
      const UInt16* rest = line;
      const UInt16* input = Find(rest, line_end, kInput);
      if (input < line_end) {
        const UInt16* p = input + 6;
        while (p < line_end && vokIsSpace(*p)) ++p;
        if (p == line_end) {
          VOK_SET_ERROR(kVokErrParse, "/input - parse error");
          result = kVokErrParse;
          break;
        }
        const UInt16* name_end = p;
        while (name_end < line_end && !vokIsSpace(*name_end)) ++name_end;
        std::vector<UInt16> units(p, name_end);
        units.push_back(0);
        char* utf8 = istrtoUTF8Alloc(units.data());
        if (!utf8) {
          result = kVokErrNoMemory;
          break;
        }
        const std::string name(utf8);
        std::free(utf8);
        const UInt32 included = ReadInclude(sections, name, folder, state);
        // Error 5 is split by depth. Say the top text includes a, and a includes a missing b:
        // reading of a stops with 5, ReadInclude turns that into 0, and the top text goes on after
        // a. If a itself is missing, the load fails.
        if (included == kVokErrFile && state.depth == 0) {
          // The top-level text's include is missing: the load fails.
          VOK_SET_ERROR(kVokErrFile, "Hyphenation dictionary '%s'", istrDebugText(units.data()));
          result = kVokErrFile;
          break;
        }
        if (included == kVokErrFile) {
          result = kVokErrFile;  // this included file stops here
          break;
        }
        if (included != 0) {
          result = included;
          break;
        }
        rest = name_end;
      }
      const UInt16* key = Find(rest, line_end, kPatterns);
      if (key < line_end) {
        content = key + istrlen(kPatterns);
        in_patterns = true;
        in_exceptions = false;
        has_content = true;
      } else if ((key = Find(rest, line_end, kHyphenation)) < line_end) {
        content = key + istrlen(kHyphenation);
        in_exceptions = true;
        in_patterns = false;
        has_content = true;
      }
    }
    if (has_content) {
      const UInt16* end = line_end;
      bool closes = false;
      // A line with a '{' in its content does not close the section, because a macro such as \n{a}
      // brings its own '}'. The closing brace therefore has to stand on a line without a further
      // '{', and text after it on that line is dropped.
      if (FindUnit(content, end, '{') == end) {
        const UInt16* brace = FindUnit(content, end, '}');
        if (brace < end) {
          end = brace;
          closes = true;
        }
      }
      if (!Append(in_patterns ? sections.patterns : sections.exceptions, content, end)) {
        result = kVokErrNoMemory;
        break;
      }
      if (closes) in_patterns = in_exceptions = false;
    }
    line = next;
  }
  std::free(text);
  return result;
}

// ---- parsing ----

struct Macro {
  const char* from;
  UInt16 to;  // 0: removed
};

// Accent macros of older pattern files, replaced row by row in this order.
constexpr Macro kMacros[] = {
    {"\\n{", 0},      {"}", 0},          {"\\`a", 0x00E0}, {"\\^a", 0x00E2}, {"\\c{c}", 0x00E7},
    {"\\`e", 0x00E8}, {"\\'e", 0x00E9},  {"\\^e", 0x00EA}, {"\\\"e", 0x00EB}, {"\\^i", 0x00EE},
    {"\\\"i", 0x00EF}, {"\\^o", 0x00F4}, {"\\oe", 0x0153}, {"\\oeOT", 0x0153}, {"\\`u", 0x00F9},
    {"\\^u", 0x00FB}, {"\\\"u", 0x00FC}, {"\\\"y", 0x00FF}, {"\"a", 0x00E4},  {"\"o", 0x00F6},
    {"\"u", 0x00FC},
};

// Goes over the whole token once per table row, so each row sees the result of the rows before it
// and the table order affects the outcome. For example \n{\'e}1t first loses \n{, then the }, and
// then \'e becomes the single unit 0x00E9 in front of 1t.
void ReplaceMacros(std::vector<UInt16>& token) {
  std::vector<UInt16> out;
  for (const Macro& m : kMacros) {
    const std::size_t n = std::strlen(m.from);
    if (token.size() < n) continue;
    out.clear();
    bool changed = false;
    for (std::size_t i = 0; i < token.size();) {
      std::size_t k = 0;
      while (k < n && i + k < token.size() && token[i + k] == static_cast<Byte>(m.from[k])) ++k;
      if (k == n) {
        if (m.to) out.push_back(m.to);
        i += n;
        changed = true;
      } else {
        out.push_back(token[i++]);
      }
    }
    if (changed) token.swap(out);
  }
}

// Parses one pattern token into entry; false for a token of more than 255
// letters (skipped) or when the chain is out of memory (*failed set).
bool ParsePattern(const UInt16* begin, const UInt16* end, VOKChain* chain, VOKHyphenEntry* entry, bool* failed) {
  std::vector<UInt16> token(begin, end);
  ReplaceMacros(token);
  UInt16 letters[kVokHyphenMaxWord + 1];
  // values[k] is the number in front of letter k, and one more follows the last letter. The token
  // a1bc3d gives the letters abcd and the values 0, 1, 0, 3, 0.
  UInt32 values[kVokHyphenMaxWord + 2];
  std::memset(values, 0, sizeof values);
  std::size_t count = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    const UInt16 u = token[i];
    if (u >= '0' && u <= '9') {
      values[count] = u - '0';
      continue;
    }
    UInt16 letter = u;
    // "^^" and two hexadecimal digits name a character by its code; with
    // less after them the carets are plain letters.
    if (u == '^' && i + 3 < token.size() && token[i + 1] == '^') {
      const int high = Common::HexDigitValue(token[i + 2]), low = Common::HexDigitValue(token[i + 3]);
      if (high >= 0 && low >= 0) {
        // ^^e9 gives 14 * 16 + 9 = 233. The result is not tested for being a digit, so ^^31 is the
        // letter '1' and not a value.
        letter = static_cast<UInt16>(high * 16 + low);
        i += 3;
      }
    }
    // failed stays unset, so the caller only skips this token and gives its slot to the next one.
    if (count == kVokHyphenMaxWord) return false;
    letters[count++] = letter;
    values[count] = 0;
  }
  // A token of digits alone gives an entry of 0 letters, which BuildLengthIndex leaves out.
  entry->count = count;
  entry->letters = static_cast<istr>(vokChainAllocr(chain, 2 * (count + 1)));
  entry->values = static_cast<UInt32*>(vokChainAllocr(chain, 4 * (count + 1)));
  if (!entry->letters || !entry->values) {
    *failed = true;
    return false;
  }
  std::memcpy(entry->letters, letters, 2 * count);
  entry->letters[count] = 0;
  std::memcpy(entry->values, values, 4 * (count + 1));
  return true;
}

// Stores the word between two dots, the same form as the lookup key, with value 1 where a hyphen
// stood. For ta-ble the letters are .table. and values[3], the gap before b, is 1. After the word
// has begun, the first unit that is neither alphanumeric nor a hyphen ends it. Letters are stored
// as written, while the lookup key is lowered.
bool ParseException(const UInt16* begin, const UInt16* end, VOKChain* chain, VOKHyphenEntry* entry, bool* failed) {
  const UInt16* p = begin;
  while (p < end && !vokIsAlnum(*p) && *p != '-') ++p;
  UInt16 letters[kVokHyphenMaxWord + 3];
  UInt32 values[kVokHyphenMaxWord + 3];
  std::memset(values, 0, sizeof values);
  std::size_t count = 0;
  letters[0] = '.';
  for (; p < end && count < kVokHyphenMaxWord; ++p) {
    if (*p == '-') {
      values[count + 1] = 1;
    } else if (vokIsAlnum(*p)) {
      letters[++count] = *p;
    } else {
      break;
    }
  }
  letters[count + 1] = '.';
  const std::size_t units = count + 2;
  entry->count = units;
  entry->letters = static_cast<istr>(vokChainAllocr(chain, 2 * (units + 1)));
  entry->values = static_cast<UInt32*>(vokChainAllocr(chain, 4 * (units + 1)));
  if (!entry->letters || !entry->values) {
    *failed = true;
    return false;
  }
  std::memcpy(entry->letters, letters, 2 * units);
  entry->letters[units] = 0;
  values[units] = 0;
  std::memcpy(entry->values, values, 4 * (units + 1));
  return true;
}

VOKHyphenEntry* AllocateEntries(VOKChain* chain, UInt64 count) {
  if (count == 0) return nullptr;
  // Checked by division, because the product below could wrap round and give too small a block.
  if (count > kVokMaxSize / sizeof(VOKHyphenEntry)) {
    VOK_SET_ERROR(kVokErrNoMemory, "allocateHyphenEntry");
    return nullptr;
  }
  const UInt64 bytes = count * sizeof(VOKHyphenEntry);
  return static_cast<VOKHyphenEntry*>(chain ? vokChainAllocr(chain, bytes)
                                            : vokMalloc(static_cast<std::size_t>(bytes), "allocateHyphenEntry"));
}

// Calls fn with the start and end of each run of non-space units. The runs are not
// zero-terminated, but the text has to be.
template <typename Fn>
void ForEachToken(cistr text, Fn fn) {
  const UInt16* p = text;
  while (*p) {
    while (*p && vokIsSpace(*p)) ++p;
    const UInt16* start = p;
    while (*p && !vokIsSpace(*p)) ++p;
    if (p > start) fn(start, p);
  }
}

// Sorting by letter count first puts equal lengths side by side for BuildLengthIndex; the order
// within a length serves the first-letter split and the binary search.
int ComparePatterns(const void* a, const void* b) {
  const VOKHyphenEntry* x = static_cast<const VOKHyphenEntry*>(a);
  const VOKHyphenEntry* y = static_cast<const VOKHyphenEntry*>(b);
  if (x->count != y->count) return x->count < y->count ? -1 : 1;
  return istrcmp(x->letters, y->letters);
}

int CompareExceptions(const void* a, const void* b) {
  return istrcmp(static_cast<const VOKHyphenEntry*>(a)->letters, static_cast<const VOKHyphenEntry*>(b)->letters);
}

// Fills the table of one section; false on allocation failure.
bool BuildTable(VOKBuffer* text, VOKChain* chain, bool patterns, VOKHyphenEntry** table, UInt32* count) {
  cistr units = reinterpret_cast<cistr>(vokBufferData(text));
  *table = nullptr;
  *count = 0;
  if (!units) return true;
  UInt64 tokens = 0;
  ForEachToken(units, [&](const UInt16*, const UInt16*) { ++tokens; });
  if (tokens == 0) return true;
  // BuildLengthIndex keeps table positions as Int32, where negative values have meanings of their
  // own.
  if (tokens > 0x7FFFFFFF) {
    VOK_SET_ERROR(kVokErrNoMemory, "allocateHyphenEntry");
    return false;
  }
  VOKHyphenEntry* entries = AllocateEntries(chain, tokens);
  if (!entries) return false;
  bool failed = false;
  UInt32 filled = 0;
  ForEachToken(units, [&](const UInt16* b, const UInt16* e) {
    if (failed) return;
    // filled moves on only after a successful parse, so it may end below tokens, and the entries
    // stay without gaps for the sort.
    const bool ok = patterns ? ParsePattern(b, e, chain, &entries[filled], &failed)
                             : ParseException(b, e, chain, &entries[filled], &failed);
    if (ok) ++filled;
  });
  if (failed) return false;
  std::qsort(entries, filled, sizeof(VOKHyphenEntry), patterns ? &ComparePatterns : &CompareExceptions);
  *table = entries;
  *count = filled;
  return true;
}

// Index c stands for patterns of c + 1 letters. Each range ends where the next length in use
// starts, or at the pattern count. With 4 patterns of two letters and 6 of four, length_index[1]
// is 0 and length_index[3] is 4, so length_end[1] becomes 4 and length_end[3] becomes 10.
void BuildLengthEnds(VOKHyphenDict* d) {
  for (UInt32 c = 0; c < 256; ++c) {
    d->length_end[c] = d->pattern_count;
    if (d->length_index[c] < 0) continue;
    for (UInt32 j = c + 1; j < 256; ++j) {
      // -1 marks a length without patterns; -2 follows the longest length and ends the search with
      // the default kept.
      if (d->length_index[j] == -1) continue;
      if (d->length_index[j] >= 0) d->length_end[c] = static_cast<UInt32>(d->length_index[j]);
      break;
    }
  }
}

constexpr UInt32 kFilterBits = 19;
constexpr UInt32 kFilterWords = (1u << kFilterBits) / 64;

// Extends a hash by one unit, so the lookup gets the hash of c letters from that of c - 1 without
// starting again.
inline UInt32 HashStep(UInt32 h, UInt16 unit) { return (h ^ unit) * 16777619u; }
constexpr UInt32 kHashStart = 2166136261u;
// The shift keeps the top 19 bits, so the result is always a valid bit number in a filter of 2^19
// bits.
inline UInt32 PatternBit(UInt32 h) { return (h * 2654435761u) >> (32 - kFilterBits); }
inline UInt32 PrefixBit(UInt32 h) { return (h * 2246822519u) >> (32 - kFilterBits); }
inline bool Test(const UInt64* f, UInt32 bit) { return (f[bit >> 6] >> (bit & 63)) & 1; }
inline void Set(UInt64* f, UInt32 bit) { f[bit >> 6] |= UInt64{1} << (bit & 63); }

// Fills two bit sets over hashes, one for whole patterns and one for their proper prefixes. A
// clear bit proves that no pattern fits; a set bit may come from a collision, so the lookup still
// compares letters after it.
bool BuildFilters(VOKHyphenDict* d) {
  d->pattern_filter = static_cast<UInt64*>(vokChainAllocr(d->chain, kFilterWords * 8));
  d->prefix_filter = static_cast<UInt64*>(vokChainAllocr(d->chain, kFilterWords * 8));
  if (!d->pattern_filter || !d->prefix_filter) return false;
  std::memset(d->pattern_filter, 0, kFilterWords * 8);
  std::memset(d->prefix_filter, 0, kFilterWords * 8);
  for (UInt32 i = 0; i < d->pattern_count; ++i) {
    const VOKHyphenEntry& e = d->patterns[i];
    UInt32 h = kHashStart;
    for (UInt64 k = 0; k < e.count; ++k) {
      h = HashStep(h, e.letters[k]);
      // The full pattern is left out here, since a prefix bit tells the lookup that more letters
      // may follow.
      if (k + 1 < e.count) Set(d->prefix_filter, PrefixBit(h));
    }
    if (e.count) Set(d->pattern_filter, PatternBit(h));
  }
  return true;
}

// Splits each length's patterns by their first letter.
bool BuildFirstLetterIndex(VOKHyphenDict* d) {
  for (UInt32 c = 0; c < 256; ++c) {
    d->by_first[c] = nullptr;
    if (d->length_index[c] < 0) continue;
    UInt32* split = static_cast<UInt32*>(vokChainAllocr(d->chain, 257 * sizeof(UInt32)));
    if (!split) return false;
    const UInt32 begin = static_cast<UInt32>(d->length_index[c]), end = d->length_end[c];
    UInt32 at = begin;
    // split[f] is the first position whose first letter is not below f, so letter f covers
    // split[f] up to split[f + 1]. Position at only moves forward, which needs the sorted order.
    // If positions 4 to 9 start with . a a b b b, split['a'] is 5 and split['b'] is 7.
    for (UInt32 f = 0; f <= 256; ++f) {
      while (at < end && d->patterns[at].letters[0] < f) ++at;
      split[f] = at;
    }
    d->by_first[c] = split;
  }
  return true;
}

// Records where each letter count starts in the sorted table. prev starts at 0, so entries without
// letters get no place. The -2 after the longest length stops the lookup; with no patterns it
// lands in length_index[0].
void BuildLengthIndex(VOKHyphenDict* d) {
  for (Int32& e : d->length_index) e = -1;
  UInt64 prev = 0;
  for (UInt32 i = 0; i < d->pattern_count; ++i) {
    const UInt64 c = d->patterns[i].count;
    if (c <= prev) continue;
    d->length_index[c - 1] = static_cast<Int32>(i);
    prev = c;
  }
  if (prev < 256) d->length_index[prev] = -2;
  BuildLengthEnds(d);
}

// The table positions of the patterns of letter count c + 1: [begin, end).

}  // namespace

void vokSetResourceOpener(VokResourceOpener opener) { g_opener = opener; }

// Reads from the given source, else from the named file, else from the built-in text. With a given
// source, name only supplies the folder for includes and the self-include check. Returns null on
// failure; a result is released with vokHyphenFreeDict.
VOKHyphenDict* loadHyphenationDict(const char* name, Filters::Filter* source) {
  std::unique_ptr<Filters::Filter> opened;
  std::string folder, where;
  Sections sections{nullptr, nullptr};
  VOKHyphenDict* dict = nullptr;
  bool ok = false;
  try {
    if (!source && name && *name) {
      char* full = nullptr;
      Filters::Filter* f = nullptr;
      if (g_opener) {
        f = g_opener(name, &full);
      } else {
        try {
          f = new Filters::StdFile(name, Filters::StdFile::e_read_mode, 65536);
        } catch (const std::exception&) {
          VOK_SET_ERROR(kVokErrFile, "Unable to create Filter for '%s'", name);
        }
      }
      if (!f) {
        std::free(full);
        return nullptr;
      }
      opened.reset(f);
      source = f;
      // Included files are looked for beside the file that was opened.
      where = full ? full : name;
      std::free(full);
      std::vector<char> dir(where.size() + 1);
      vokSplitPath(dir.data(), nullptr, where.c_str());
      folder = dir.data();
      // vokSplitPath ignores a '/' in front, so for "/x.tex" the root folder is put back here.
      if (folder.empty() && !where.empty() && where[0] == '/') folder = "/";
    } else if (name && *name) {
      where = name;
      std::vector<char> dir(std::strlen(name) + 1);
      vokSplitPath(dir.data(), nullptr, name);
      folder = dir.data();
    }

    sections.patterns = vokBufferCreate();
    sections.exceptions = vokBufferCreate();
    if (!sections.patterns || !sections.exceptions) {
      VOK_SET_ERROR(kVokErrNoMemory, "Hyphen file sections");
    } else {
      ReadState state;
      // The top-level file counts as open from the start, so an include that leads back to it is
      // refused.
      if (!where.empty()) state.open_files.push_back(RealPath(where));
      const UInt32 read = ReadSections(sections, source, folder, state);
      if (read == 0) {
        dict = static_cast<VOKHyphenDict*>(vokMalloc(sizeof(VOKHyphenDict), "loadHyphenationDict"));
        if (!dict) {
          VOK_SET_ERROR(kVokErrNoMemory, "Could not allocate memory for hyphens");
        } else {
          std::memset(dict, 0, sizeof *dict);
          dict->chain = vokChainCreate(4096);
          ok = dict->chain && BuildTable(sections.patterns, dict->chain, true, &dict->patterns, &dict->pattern_count) &&
               BuildTable(sections.exceptions, dict->chain, false, &dict->exceptions, &dict->exception_count);
          if (ok) {
            BuildLengthIndex(dict);
            ok = BuildFirstLetterIndex(dict) && BuildFilters(dict);
          }
        }
      }
    }
  } catch (const std::exception& e) {
    VOK_SET_ERROR(kVokErrNoMemory, "loadHyphenationDict: %s", e.what());
    ok = false;
  }
  // Reached after success, failure and exception alike; the early return above leaves before the
  // buffers exist.
  vokBufferFree(sections.patterns);
  vokBufferFree(sections.exceptions);
  if (!ok) {
    vokHyphenFreeDict(dict);
    return nullptr;
  }
  // An include missing further down may have left error 5 in the record although the load
  // succeeded.
  vokClearError();
  return dict;
}

VOKHyphenDict* vokLoadHyphenationDict(const char* name, Filters::Filter* source) {
  return loadHyphenationDict(name, source);
}

// Writes one value per gap between letters: values[k] belongs to the gap after word[k], and an odd
// value allows a break there. Returns 1 when some break is allowed. On 0 the array may be
// untouched, for example after a null argument, an overlong word or a single letter.
int vokHyphenateWord(const VOKHyphenDict* dict, cistr word, UInt32* values) {
  if (!dict || !word || !values) return 0;
  const std::size_t len = istrlen(word);
  if (len > kVokHyphenMaxWord) return 0;
  UInt16 key[kVokHyphenMaxWord + 3];
  UInt32 work[kVokHyphenMaxWord + 3];
  std::size_t n = 0;
  key[0] = '.';
  for (; n < len; ++n) {
    const UInt16 u = word[n];
    // The word ends at the first of these units, so "re-enter" is treated as "re".
    if (u == ' ' || u == '.' || u == ',' || u == ';' || u == ':' || u == '-') break;
    key[n + 1] = u < 0x80 ? static_cast<UInt16>(u >= 'A' && u <= 'Z' ? u + 32 : u) : static_cast<UInt16>(vokToLower(u));
  }
  key[n + 1] = '.';
  key[n + 2] = 0;
  const std::size_t key_len = n + 2;
  std::memset(work, 0, 4 * (n + 3));

  bool done = false;
  // An exception replaces the patterns completely: its values are copied and the pattern pass is
  // skipped.
  if (dict->exception_count) {
    std::size_t lo = 0, hi = dict->exception_count;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const int c = istrcmp(key, dict->exceptions[mid].letters);
      if (c == 0) {
        const VOKHyphenEntry& e = dict->exceptions[mid];
        std::memcpy(work, e.values, 4 * static_cast<std::size_t>(e.count));
        done = true;
        break;
      }
      if (c < 0)
        hi = mid;
      else
        lo = mid + 1;
    }
  }
  if (!done) {
    for (std::size_t s = 0; s < key_len; ++s) {
      UInt32 h = kHashStart;
      for (UInt32 c = 1; c <= 255 && dict->length_index[c - 1] != -2 && s + c <= key_len; ++c) {
        h = HashStep(h, key[s + c - 1]);
        const bool longer = Test(dict->prefix_filter, PrefixBit(h));
        if (dict->length_index[c - 1] < 0 || !Test(dict->pattern_filter, PatternBit(h))) {
          // A longer pattern may still begin with these letters even when none of this length
          // matches. Only a clear prefix bit rules that out and finishes the start s.
          if (!longer) break;
          continue;
        }
        const UInt32* split = dict->by_first[c - 1];
        const UInt16 first = key[s];
        // Narrows the search to one first letter; letters from 256 on share the range from
        // split[256] to the end of the length.
        UInt32 lo = split[first < 256 ? first : 256];
        UInt32 hi = first < 256 ? split[first + 1] : dict->length_end[c - 1];
        const UInt16* k = key + s;
        while (lo < hi) {
          const UInt32 mid = lo + (hi - lo) / 2;
          const UInt16* letters = dict->patterns[mid].letters;
          int cmp = 0;
          for (UInt32 i = 0; i < c; ++i)
            if (k[i] != letters[i]) {
              cmp = static_cast<int>(k[i]) - static_cast<int>(letters[i]);
              break;
            }
          if (cmp == 0) {
            const UInt32* v = dict->patterns[mid].values;
            // The largest value wins at each gap, so patterns can overrule each other: a 1 allows
            // a break, a 2 from another pattern forbids it, and a 3 allows it again.
            for (UInt32 i = 0; i <= c; ++i)
              if (v[i] > work[s + i]) work[s + i] = v[i];
            break;
          }
          if (cmp < 0)
            hi = mid;
          else
            lo = mid + 1;
        }
        if (!longer) break;
      }
    }
  }
  if (n < 2) return 0;
  int any = 0;
  // work[j] belongs to the gap before key[j], and key[0] is the dot, so the gap after word[k] is
  // work[k + 2]. For "table" with the exception ta-ble, work[3] = 1 becomes values[1] = 1, a break
  // after "ta".
  for (std::size_t k = 0; k + 2 <= n; ++k) {
    values[k] = work[k + 2];
    if (values[k] & 1) any = 1;
  }
  return any;
}

// Entries, letters, values and indexes come from the chain and are not freed singly; only the
// dictionary itself is a separate block.
void vokHyphenFreeDict(VOKHyphenDict* dict) {
  if (!dict) return;
  vokChainFree(dict->chain, __FILE__, __LINE__);
  std::free(dict);
}

void vokHyphenFreeGlobal() {
  VOKGlobal& g = vokGlobal();
  vokHyphenFreeDict(g.default_dict);
  std::free(g.default_dict_name);
  // Cleared so that a second call does not free the same blocks again.
  g.default_dict = nullptr;
  g.default_dict_name = nullptr;
  g.default_dict_extra = nullptr;
}

}  // namespace zel
