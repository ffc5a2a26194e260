// The text engine's utilities: null-safe byte-string helpers, comparison
// ignoring case, a shell sort of fixed-size records, wildcard matching of
// 16-bit strings with a captured region, UTF-8 name clean-up, PDF dates,
// and the release of a few small owned structures.
#pragma once

#include <cstddef>
#include <ctime>

#include "Common/BasicTypes.h"
#include "global/Istr.h"

namespace zel {

char* vokStrdup(const char* s);
std::size_t vokStrcpyLen(char* dest, const char* src);
std::size_t vokStrcpyN(char* dest, const char* src, std::size_t n);
int vokStricmp(const char* a, const char* b);
int vokStricmpN(const char* a, const char* b, std::size_t n);
void vokStrlwr(char* s);
int vokHexValue(int byte);
bool vokIsAscii(const char* s);
const char* vokSkipSubsetPrefix(const char* font_name);
void vokUTF8RemoveSpaces(char* utf8);
void vokUTF8KeepAlnum(char* utf8);

using VokCompare = int (*)(const void* a, const void* b);
void shell_sort(void* array, std::size_t count, std::size_t record_size, VokCompare compare);
// The gap after gap in shell_sort's sequence (1 ends it).
std::size_t vokShellSortNextGap(std::size_t gap);

// Wildcards: '?' one unit, '*' any run, '\' makes the next unit literal,
// '^' a line feed, '$' a carriage return; with capture outputs '[' and ']'
// mark the captured region.
bool istrWildMatch(cistr text, cistr pattern, bool ignore_case);
cistr istrWildFind(cistr text, cistr pattern, cistr* capture_start, cistr* capture_end, bool ignore_case);
cistr istrWildMatchAt(cistr text, cistr pattern, cistr* capture_start, cistr* capture_end, bool ignore_case);

struct VOKMatchEntry {
  const char* pattern;
  void* result;
  VOKMatchEntry* next;
};
// The result of the longest pattern that matches the whole text ignoring
// case (the first among equal lengths), or null.
void* vokFindBestMatch(const VOKMatchEntry* list, const char* text);

// Parses "D:YYYYMMDDHHmmSS" with an optional zone offset into universal
// time; 0, or -1 when the text is not a full date.
int vokParsePDFDate(std::tm* out, const char* text, char* work200);

// A count followed by that many owned pointers.
struct VOKPtrList {
  UInt32 count;
  void* items[1];
};
void vokPtrListFree(VOKPtrList* list);

struct VOKReleaseBlock {
  VOKReleaseBlock* next;
};
struct VOKReleaseEntry {
  void* data;
  void (*release)(void* data);
  Byte owns_data;
  VOKReleaseEntry* next;
};
struct VOKReleaseTable {
  VOKReleaseBlock* blocks;
  VOKReleaseEntry* entries;
};
void vokReleaseTableFree(VOKReleaseTable* table);

// A parsed markup tree. Only child and ordered links own nodes; texts that
// point into the root's source are never freed one by one.
inline constexpr Byte kVokMarkupOwnsText = 0x40;
inline constexpr Byte kVokMarkupOwnsName = 0x80;
struct VOKMarkupAttr {
  char* name;
  char* value;
};
struct VOKMarkupAttrList {
  UInt32 count;
  VOKMarkupAttr* pairs;
  Byte* flags;  // per pair: 0x80 owned name, 0x40 owned value
};
// The list shared by nodes without attributes; never freed.
extern VOKMarkupAttrList g_vokEmptyAttrs;
struct VOKMarkupRoot;
struct VOKMarkupNode {
  char* name;
  VOKMarkupAttrList* attrs;
  char* text;
  VOKMarkupNode* next;
  VOKMarkupNode* sibling;
  VOKMarkupNode* ordered;
  VOKMarkupNode* child;
  VOKMarkupNode* parent;
  Byte flags;
  VOKMarkupRoot* root;  // set on the root node only
};
struct VOKMarkupPI {
  char* target;
  char* data;
  VOKMarkupPI* next;
};
struct VOKMarkupRoot {
  char* source;
  Int64 source_length;  // -1 when the source was allocated
  char* converted;
  const char* start;
  const char* end;
  UInt32 entity_count;  // the first 10 are the built-in entities
  VOKMarkupAttr* entities;
  UInt32 default_count;
  VOKMarkupAttrList** defaults;
  VOKMarkupPI* instructions;
};
inline constexpr UInt32 kVokBuiltinEntities = 10;
void vokMarkupFree(VOKMarkupNode* node);
void vokMarkupFreeAttributes(VOKMarkupAttrList* list);

}  // namespace zel
