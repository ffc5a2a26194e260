/*
 * Creates, joins, copies and frees engine strings, each a single block holding header and records.
 * New strings come from the caller's chain when one is given and from the heap otherwise, and the
 * pool flag records which. qzCharsFree relies on that flag, so every path that fills a header by
 * copying has to set it again afterwards.
 */
#include "global/VokChars.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"

namespace zel {

// The struct already declares one record, so the size is counted from the offset of chars: n = 0
// still gives room for one record, the spare.
std::size_t qzCharsBytes(UInt64 n) {
  return offsetof(QZChars, chars) + static_cast<std::size_t>(n + 1) * sizeof(QZCharRecord);
}

namespace {

QZChars* Allocate(VOKChain* pool, UInt64 count, const char* tag) {
  // With this bound the records, spare included, take at most kVokMaxSize bytes and the size sum
  // cannot wrap.
  if (count >= kVokMaxSize / sizeof(QZCharRecord)) {
    VOK_SET_ERROR(kVokErrNoMemory, "%s", tag);
    return nullptr;
  }
  const std::size_t bytes = qzCharsBytes(count);
  void* p = pool ? vokChainAllocr(pool, bytes) : vokMalloc(bytes, tag);
  if (!p) return nullptr;
  // Zeroing also clears the spare record past the count.
  std::memset(p, 0, bytes);
  QZChars* s = static_cast<QZChars*>(p);
  s->pool = pool ? 1 : 0;
  s->count = count;
  s->capacity = count;
  return s;
}

}  // namespace

QZChars* qzCharsCreateX(VOKChain* pool, UInt64 count, const char* file, int line) {
  (void)line;
  return Allocate(pool, count, file ? file : "qzCharsCreate");
}

QZChars* qzCharsCreateFrom(VOKChain* pool, const QZCharRecord* source, UInt64 count) {
  QZChars* s = Allocate(pool, count, "qzCharsCreateFrom");
  if (s && source && count) qzCharsCopyRecords(s->chars, source, count);
  return s;
}

// The result is on the heap even when both inputs come from a pool, so the caller frees it with
// qzCharsFree.
QZChars* qzCharsConcat(const QZChars* first, const QZChars* second) {
  if (!first || !second) return nullptr;
  QZChars* s = Allocate(nullptr, first->count + second->count, "qzCharsConcat");
  if (!s) return nullptr;
  qzCharsCopyRecords(s->chars, first->chars, first->count);
  qzCharsCopyRecords(s->chars + first->count, second->chars, second->count);
  return s;
}

// Pool strings are left alone; their memory goes with the chain.
void qzCharsFree(QZChars* s) {
  if (s && s->pool == 0) std::free(s);
}

QZChars* qzCharsClone(const QZChars* s, VOKChain* pool) {
  if (!s) return nullptr;
  // Sized by capacity rather than count, so the clone keeps the source's unused room.
  const std::size_t bytes = qzCharsBytes(s->capacity);
  void* p = pool ? vokChainAllocr(pool, bytes) : vokMalloc(bytes, "qzCharsClone");
  if (!p) return nullptr;
  std::memcpy(p, s, bytes);
  QZChars* out = static_cast<QZChars*>(p);
  // The copied header still carries the source's flag; without this a heap clone of a pool string
  // would never be freed.
  out->pool = pool ? 1 : 0;
  return out;
}

// The destination must already have room for src->count + 1 records, and the two must not overlap.
void qzCharsCopyOver(QZChars* dest, const QZChars* src) {
  if (!dest || !src) return;
  // The destination keeps its ownership flag; everything else follows the source.
  const Byte pool = dest->pool;
  std::memcpy(dest, src, qzCharsBytes(src->count));
  dest->pool = pool;
}

void qzCharsCopyRecords(QZCharRecord* dest, const QZCharRecord* src, UInt64 count) {
  // memmove lets records shift within one string.
  if (dest && src && count) std::memmove(dest, src, static_cast<std::size_t>(count) * sizeof(QZCharRecord));
}

istr istrdupcs(const QZChars* s, VOKChain* pool, const char* tag) {
  if (!s) return nullptr;
  const std::size_t bytes = 2 * static_cast<std::size_t>(s->count + 1);
  istr out = static_cast<istr>(pool ? vokChainAllocr(pool, bytes) : vokMalloc(bytes, tag));
  if (!out) {
    VOK_SET_ERROR(kVokErrNoMemory, "istrdupcs");
    return nullptr;
  }
  // A zero would end the istr early: values 0x41, 0, 0x42 become "A B".
  for (UInt64 i = 0; i < s->count; ++i) out[i] = s->chars[i].value ? s->chars[i].value : 0x20;
  out[s->count] = 0;
  return out;
}

}  // namespace zel
