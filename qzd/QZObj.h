// The engine's own tagged values: numbers, booleans, names, strings,
// arrays, dictionaries and references to numbered objects, with the arrays
// and dictionaries that hold them. The engine builds them when it writes
// text back and reads them when it applies graphics-state settings.
#pragma once

#include "Common/BasicTypes.h"
#include "global/VokBuffer.h"

namespace zel {

struct QZDoc;
struct QZName;
struct QZSTRING;
struct QZArray;
struct QZDict;

enum QZObjKind : Byte {
  kQZObjNull = 0,
  kQZObjDict = 1,
  kQZObjName = 2,
  kQZObjString = 3,
  kQZObjBool = 4,
  kQZObjInt = 5,
  kQZObjReal = 6,
  kQZObjArray = 7,
  kQZObjRef = 10,
  kQZObjInt18 = 18,
  kQZObjInt139 = 139,
};

// A kind byte and, in the second 8-byte word, the payload.
struct QZObj {
  Byte kind;
  union {
    void* pointer;
    QZDict* dict;
    const QZName* name;
    QZSTRING* string;
    QZArray* array;
    Int32 integer;
    float real;
    UInt32 number;
  } u;
};

struct QZArray {
  QZDoc* doc;
  VOKChain* chain;  // none: items live on the heap
  UInt32 number;
  Int32 count;
  Int32 capacity;
  QZObj* items;
};

struct QZDictEntry {
  VOKTreeNode node;
  const QZName* key;
  QZObj value;
};

struct QZDict {
  VOKTree entries;  // QZDictEntry records ordered by key text
  UInt32 count;
  UInt32 number;
};

// A new array of n null items from the document's chain (the heap without
// a document); none when an allocation fails.
QZArray* qzArrayCreate(QZDoc* doc, Int32 n);
// The same from the given chain (the heap for none).
QZArray* qzArrayCreateInChain(QZDoc* doc, VOKChain* chain, Int32 n);
// Frees a heap array's items and record; chain arrays go with their chain.
void qzArrayFree(QZArray* array);
// Appends the value (or, with none, grows the count over the slot as it
// is): 0, or error 19 for an index outside the room, or the allocator's.
UInt32 qzArrayAppend(QZArray* array, const QZObj* value);
// The hook for a value stored in a document-level array from outside its
// chain; it does nothing, as such values keep their own storage.
void qzDocAdoptArrayValue(void* unused, QZDoc* doc, const QZObj* value);
// The item at index; none with error 19 outside 0..count-1, and none for a
// reference, which this engine does not resolve.
QZObj* qzArrayGet(QZArray* array, Int32 index);
// What a value that refers to a numbered object stands for in the lookups:
// none, as this engine does not resolve such references.
QZObj* qzDocResolveReference(QZDoc* doc, UInt32 number);
Int32 qzArrayCount(const QZArray* array);
void qzArraySetCount(QZArray* array, Int32 n);
UInt32 qzArrayGetNumber(const QZArray* array);

// A new empty dictionary from the chain (the heap for none).
QZDict* qzDictCreate(VOKChain* chain);
// Stores the value under the key, replacing an earlier value: 0 or the
// error code (28 for a key of 256 bytes or more, 4 without room).
UInt32 qzDictPut(QZDict* dict, VOKChain* chain, const char* key, const QZObj* value);
// The value under the key when its kind is the expected one (integers and
// reals stand for each other); error 34 when missing, 35 for another kind.
QZObj* qzDictGet(QZDict* dict, const char* key, Int32 expected_kind);
UInt32 qzDictGetNumber(const QZDict* dict);
using QZDictCallback = UInt32 (*)(const char* key, QZObj* value, void* context);
// Calls back for each entry in key order; a result other than 0 stops the
// walk and is returned.
UInt32 qzDictEnumContents(QZDict* dict, QZDictCallback callback, void* context);
// Frees a heap dictionary's entries and record.
void qzDictFree(QZDict* dict);

// The shared null value, reset to kind 0 on every request.
QZObj* qzObjNull();
QZObj* qzObjMakeArray(QZArray* array, QZObj* out);
QZObj* qzObjMakeReal(QZObj* out, float value);
QZObj* qzObjMakeInt(QZObj* out, Int32 value);
QZObj* qzObjMakeName(QZObj* out, const QZName* name);
QZObj* qzObjMakeDict(QZDict* dict, QZObj* out);
QZObj* qzObjMakeString(QZSTRING* storage, QZObj* out);
Byte qzObjKind(const QZObj* v);
QZDict* qzObjGetDict(const QZObj* v);
QZArray* qzObjGetArray(const QZObj* v);
const QZName* qzObjGetName(const QZObj* v);
Int32 qzObjGetInt(const QZObj* v);
float qzObjGetReal(const QZObj* v);
Int32 qzObjGetBool(const QZObj* v);
QZSTRING* qzObjGetString(const QZObj* v);
void* qzObjGetPayload(const QZObj* v);
UInt32 qzObjGetNumber(const QZObj* v);

// A page's annotation records: three blocks, two chains and a counter.
struct QZAnnotRecord {
  QZAnnotRecord* next;
  void* blocks[3];
  VOKChain* chains[2];
  UInt32 counter;
};
void qzAnnotListFree(QZAnnotRecord* first);

// Dictionary comparison step: 0 when the other engine dictionary (a
// QZDict) holds an equal value under the key or the key is "SelvoGroup";
// otherwise error 31 "dicts differ", whose code stops the walk.
UInt32 qzDictEntryMatches(const char* key, QZObj* value, void* other);
// Equality of engine values: numbers within 5e-4, strings by bytes,
// arrays and dictionaries entry by entry.
bool qzObjValuesEqual(const QZObj* a, const QZObj* b);

}  // namespace zel
