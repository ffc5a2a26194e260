/*
 * Keeps one record for each distinct text in a tree that hangs off the engine's global record, and
 * makes length-counted byte strings. qzNameTreeInit has to run first: until the tree exists, both
 * interning and lookup give null. Interning searches the tree and adds a record when nothing
 * matches, while lookup only searches. Since equal texts share a record, the dictionaries can
 * compare name values by pointer. Byte strings are independent of the tree and come from a pool or
 * the heap.
 */
#include "qzd/QZName.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/UString.h"
#include "SDF/Obj.h"
#include "global/VokError.h"
#include "qzd/QZGlobal.h"

namespace zel {
namespace {

// The casts hold only while node is the first member of QZName.
int CompareNames(const VOKTreeNode* a, const VOKTreeNode* b) {
  return std::strcmp(reinterpret_cast<const QZName*>(a)->text, reinterpret_cast<const QZName*>(b)->text);
}

// The key is built on the stack, so a search allocates nothing. Its text is cut to 255 bytes, the
// most a record can hold.
QZName* Find(const char* text) {
  QZGlobal* g = qzdGetGlobal();
  if (!g || !g->name_tree || !text) return nullptr;
  QZName key;
  std::strncpy(key.text, text, 255);
  key.text[255] = 0;
  return reinterpret_cast<QZName*>(vokTreeFind(&key.node, g->name_tree));
}

}  // namespace

UInt32 qzNameTreeInit() {
  QZGlobal* g = qzdGetGlobal();
  if (!g) return kVokErrNotFound;
  VOKTree* tree = static_cast<VOKTree*>(vokChainAllocr(g->chain, sizeof(VOKTree)));
  if (!tree) return vokGetError();
  vokTreeInit(tree, &CompareNames, 0);
  g->name_tree = tree;
  return 0;
}

QZName* qzNameIntern(const char* text) {
  if (!text) return nullptr;
  QZName* found = Find(text);
  // This test comes before the found record is returned, because the search saw only the first 255
  // bytes and could have matched a shorter name.
  if (std::strlen(text) >= 256) {
    VOK_SET_ERROR(kVokErrNameTooLong, "Name too long");
    return nullptr;
  }
  if (found) return found;
  QZGlobal* g = qzdGetGlobal();
  if (!g || !g->name_tree || !g->chain) return nullptr;
  QZName* name = static_cast<QZName*>(vokChainAllocr(g->chain, sizeof(QZName)));
  if (!name) return nullptr;
  std::memset(&name->node, 0, sizeof name->node);
  std::strncpy(name->text, text, 255);
  name->text[255] = 0;
  vokTreeInsert(&name->node, g->name_tree);
  return name;
}

QZName* qzNameLookup(const char* text) { return Find(text); }

const char* qzNameText(const QZName* name) { return name ? name->text : "<NULL>"; }

// Without a pool the string is a heap block that the caller must free; with one it lives as long
// as the pool. The block is cleared first, so the 7 spare bytes read as zero: a length of 5 takes
// 12 bytes from the start of the data. Null bytes with a length give a string of zeros.
QZSTRING* qzStringCreate(VOKChain* pool, const void* bytes, UInt64 length) {
  if (length > kVokMaxSize) return nullptr;
  const UInt64 size = offsetof(QZSTRING, bytes) + length + 7;
  void* p = pool ? vokChainAllocr(pool, size) : vokMalloc(static_cast<std::size_t>(size), "QZSTRING");
  if (!p) return nullptr;
  QZSTRING* s = static_cast<QZSTRING*>(p);
  std::memset(s, 0, static_cast<std::size_t>(size));
  s->length = length;
  if (bytes && length) std::memcpy(s->bytes, bytes, static_cast<std::size_t>(length));
  return s;
}

UInt64 qzStringLength(const QZSTRING* s) { return s ? s->length : 0; }
Byte* qzStringData(QZSTRING* s) { return s ? s->bytes : nullptr; }

void qzStringSetFlag(QZSTRING* s, Byte value) {
  if (s) s->flag = value;
}

// The caller owns the returned heap copy, which ends in a zero byte that the length leaves out.
// The length is set to 0 at the start, so each failure reports 0 along with null.
char* qzStringObjectToText(const SDF::Obj* obj, UInt64* out_length) {
  if (out_length) *out_length = 0;
  if (!obj) return nullptr;
  try {
    if (!obj->IsString()) return nullptr;
    UString text;
    obj->GetAsPDFText(text);
    const std::string bytes = text.ConvertToAscii(true);
    char* out = static_cast<char*>(vokMalloc(bytes.size() + 1, "qzStringObjectToText"));
    if (!out) return nullptr;
    std::memcpy(out, bytes.c_str(), bytes.size() + 1);
    if (out_length) *out_length = bytes.size();
    return out;
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace zel
