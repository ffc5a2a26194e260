// Interned names of the text engine (a key is compared by identity once
// interned), and its byte strings. Names live in the engine's global chain
// until the engine terminates.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {
namespace SDF {
class Obj;
}

struct QZName {
  VOKTreeNode node;
  char text[256];  // at most 255 bytes
};

// A byte string: a flag, the length and the bytes (7 spare bytes follow).
struct QZSTRING {
  Byte flag;
  UInt64 length;
  Byte bytes[8];
};

// Creates the empty name table in the engine's global record.
UInt32 qzNameTreeInit();
// The record of the text, created on first use; null for null, and null
// with error 28 for a text of 256 bytes or more.
QZName* qzNameIntern(const char* text);
QZName* qzNameLookup(const char* text);
const char* qzNameText(const QZName* name);

QZSTRING* qzStringCreate(VOKChain* pool, const void* bytes, UInt64 length);
UInt64 qzStringLength(const QZSTRING* s);
Byte* qzStringData(QZSTRING* s);
void qzStringSetFlag(QZSTRING* s, Byte value);
// The text of a PDF string object as a new heap copy: characters up to
// U+00FF as bytes, others as "\UXXXX"; null when it is not a string.
char* qzStringObjectToText(const SDF::Obj* obj, UInt64* out_length);

}  // namespace zel
