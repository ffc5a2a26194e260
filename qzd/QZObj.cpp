// Engine values, arrays and dictionaries.
#include "qzd/QZObj.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "global/VokError.h"
#include "qzd/QZName.h"
#include "qzd/QZPage.h"

namespace zel {
namespace {

// One shared value handed out by qzObjNull, so callers must not write to it or free it.
QZObj g_null;

// Entries are ordered by the text of their keys, not by address. The casts need node to be the
// first member of QZDictEntry.
int CompareEntries(const VOKTreeNode* a, const VOKTreeNode* b) {
  return std::strcmp(reinterpret_cast<const QZDictEntry*>(a)->key->text,
                     reinterpret_cast<const QZDictEntry*>(b)->key->text);
}

// Memory comes back zeroed from either source, which lets the creators set only the fields that
// differ from zero. Without a chain the block belongs to the heap and must be freed.
void* Take(VOKChain* chain, UInt64 size, const char* tag) {
  void* p = chain ? vokChainAllocr(chain, size) : vokMalloc(static_cast<std::size_t>(size), tag);
  if (p) std::memset(p, 0, static_cast<std::size_t>(size));
  return p;
}

// The tree compares whole entries, so a temporary one carrying just the key stands in for the name
// sought.
QZDictEntry* FindEntry(const QZDict* dict, const QZName* name) {
  if (!dict || !name || !dict->count) return nullptr;
  QZDictEntry key{};
  key.key = name;
  return reinterpret_cast<QZDictEntry*>(vokTreeFind(&key.node, &dict->entries));
}

bool IsNumberKind(Byte k) { return k == kQZObjInt || k == kQZObjReal; }

bool IsIntegerKind(Byte k) { return k == kQZObjBool || k == kQZObjInt || k == kQZObjInt18 || k == kQZObjInt139; }

}  // namespace

QZArray* qzArrayCreate(QZDoc* doc, Int32 n) { return qzArrayCreateInChain(doc, doc ? doc->object_pool : nullptr, n); }

// The count starts at n, not 0, so an append goes after the n cleared items. To use them as
// reserved room instead, set the count back to 0 first, as BuildTJArray does with its 15.
QZArray* qzArrayCreateInChain(QZDoc* doc, VOKChain* chain, Int32 n) {
  if (n < 0) n = 0;
  auto* a = static_cast<QZArray*>(Take(chain, sizeof(QZArray), "qzArrayCreate"));
  if (!a) return nullptr;
  a->doc = doc;
  a->chain = chain;
  a->count = a->capacity = n;
  if (n > 0) {
    a->items = static_cast<QZObj*>(Take(chain, sizeof(QZObj) * static_cast<UInt64>(n), "qzArrayCreate items"));
    if (!a->items) {
      // Only a heap block can be given back singly; in a chain the header stays until the chain
      // goes.
      if (!chain) std::free(a);
      return nullptr;
    }
  }
  return a;
}

// An array in a chain is left for the chain to release. For a heap array the items go, but not the
// strings, arrays or dictionaries they point to.
void qzArrayFree(QZArray* array) {
  if (!array || array->chain) return;
  std::free(array->items);
  std::free(array);
}

UInt32 qzArrayAppend(QZArray* array, const QZObj* value) {
  if (!array) return vokGetError();
  if (array->count == array->capacity) {
    const Int32 count = array->count;
    // Room doubles when full and starts at 4: a full array of 15 grows to 30. The sum is done in
    // 64 bits so that the limit test sees the true figure.
    const Int64 room = count > 0 ? 2 * static_cast<Int64>(count) : static_cast<Int64>(count) + 4;
    if (room <= 0 || room > 0x7FFFFFFF / static_cast<Int64>(sizeof(QZObj))) {
      VOK_SET_ERROR(kVokErrNoMemory, "qzArrayAppend");
      return vokGetError();
    }
    auto* items = static_cast<QZObj*>(Take(array->chain, sizeof(QZObj) * static_cast<UInt64>(room), "qzArrayAppend"));
    if (!items) return vokGetError();
    if (count > 0 && array->items) std::memcpy(items, array->items, sizeof(QZObj) * static_cast<size_t>(count));
    // Items in a chain cannot be freed one by one, so each growth leaves the old block there until
    // the chain is released.
    if (!array->chain) std::free(array->items);
    array->items = items;
    array->capacity += count > 0 ? count : 4;
  }
  const Int32 index = array->count;
  array->count += 1;
  if (index < 0 || index >= array->capacity) {
    VOK_SET_ERROR(kVokErrRange, "Array index '%d'", index);
    return vokGetError();
  }
  // A string, array or dictionary kept elsewhere is stored as it is: the
  // value stays valid as long as its own storage does. A document-level
  // array is told of it (nothing more is needed here).
  if (value) {
    // Appending null still takes a place in the count, but the slot keeps what it held: zeros if
    // it was never written.
    array->items[index] = *value;
    if (array->doc) qzDocAdoptArrayValue(nullptr, array->doc, value);
  }
  // Success also wipes an error left by an earlier call, so read that error before appending.
  vokClearError();
  return 0;
}

void qzDocAdoptArrayValue(void*, QZDoc*, const QZObj*) {}

QZObj* qzDocResolveReference(QZDoc*, UInt32) {
  // Numbered objects are not looked up: a reference reads as absent.
  return nullptr;
}

// The capacity is tested as well as the count because qzArraySetCount can raise the count past the
// room. A reference gives null without setting an error, unlike a bad index.
QZObj* qzArrayGet(QZArray* array, Int32 index) {
  if (!array || index < 0 || index >= array->count || index >= array->capacity) {
    VOK_SET_ERROR(kVokErrRange, "Array index '%d'", index);
    return nullptr;
  }
  QZObj* item = &array->items[index];
  if (item->kind == kQZObjRef) return qzDocResolveReference(array->doc, item->u.number);
  return item;
}

Int32 qzArrayCount(const QZArray* array) { return array ? array->count : 0; }

// Changes the count alone: nothing is allocated, cleared or freed.
void qzArraySetCount(QZArray* array, Int32 n) {
  if (array) array->count = n;
}

UInt32 qzArrayGetNumber(const QZArray* array) { return array ? array->number : 0; }

// The chain is not remembered in the dictionary, so qzDictPut must be given the same one each
// time.
QZDict* qzDictCreate(VOKChain* chain) {
  auto* d = static_cast<QZDict*>(Take(chain, sizeof(QZDict), "qzDictCreate"));
  if (d) vokTreeInit(&d->entries, &CompareEntries, 0);
  return d;
}

UInt32 qzDictPut(QZDict* dict, VOKChain* chain, const char* key, const QZObj* value) {
  if (!dict || !key) return vokGetError();
  // Interning gives the entry a key that outlives the caller's text.
  const QZName* name = qzNameIntern(key);
  if (!name) return vokGetError() ? vokGetError() : kVokErrNotFound;
  // A key already present has its value replaced and the count stays the same; a null value resets
  // the entry.
  if (QZDictEntry* e = FindEntry(dict, name)) {
    e->value = value ? *value : QZObj{};
    return 0;
  }
  auto* e = static_cast<QZDictEntry*>(Take(chain, sizeof(QZDictEntry), "qzDictPut"));
  if (!e) return vokGetError();
  // The key must be set before the insertion, since the tree reads it to find the entry's place.
  e->key = name;
  if (value) e->value = *value;
  vokTreeInsert(&e->node, &dict->entries);
  dict->count += 1;
  return 0;
}

// The key is interned even when the dictionary lacks it, so asking for a new text adds a name to
// the table.
QZObj* qzDictGet(QZDict* dict, const char* key, Int32 expected_kind) {
  const QZName* name = qzNameIntern(key);
  if (!name || !dict) return nullptr;
  QZDictEntry* e = FindEntry(dict, name);
  if (!e) {
    VOK_SET_ERROR(34, "/%s Missing from dictionary", key);
    return nullptr;
  }
  QZObj* v = &e->value;
  if (v->kind == kQZObjRef && expected_kind != kQZObjRef) return qzDocResolveReference(nullptr, v->u.number);
  // Integers and reals stand in for each other, and the value comes back with its stored kind:
  // asking for an integer may yield a real, so read it through qzObjGetInt or qzObjGetReal. The
  // range test keeps the cast to a byte from turning, say, 258 into 2.
  if (v->kind != expected_kind && !(IsNumberKind(v->kind) && expected_kind >= 0 && expected_kind <= 255 &&
                                    IsNumberKind(static_cast<Byte>(expected_kind)))) {
    VOK_SET_ERROR(35, "/%s", key);
    return nullptr;
  }
  return v;
}

UInt32 qzDictGetNumber(const QZDict* dict) { return dict ? dict->number : 0; }

// The entries are listed before the first callback, so one that adds a key does not disturb the
// walk, and the new entry is not visited. The first nonzero result ends it and is returned.
UInt32 qzDictEnumContents(QZDict* dict, QZDictCallback callback, void* context) {
  if (!dict || !callback || !dict->count) return 0;
  auto** list =
      static_cast<QZDictEntry**>(vokMalloc(sizeof(QZDictEntry*) * dict->count, "qzDictEnumContents array"));
  if (!list) return vokGetError();
  UInt32 n = 0;
  for (VOKTreeNode* node = vokTreeFirst(&dict->entries); node && n < dict->count; node = vokTreeNext(node))
    list[n++] = reinterpret_cast<QZDictEntry*>(node);
  UInt32 result = 0;
  for (UInt32 i = 0; i < n && !result; ++i) result = callback(list[i]->key->text, &list[i]->value, context);
  std::free(list);
  return result;
}

// For dictionaries made without a chain, since every block goes to free. The nodes are gathered
// first because the walk cannot step on from a freed node.
void qzDictFree(QZDict* dict) {
  if (!dict) return;
  std::vector<VOKTreeNode*> nodes;
  for (VOKTreeNode* node = vokTreeFirst(&dict->entries); node; node = vokTreeNext(node)) nodes.push_back(node);
  for (VOKTreeNode* node : nodes) std::free(node);
  std::free(dict);
}

QZObj* qzObjNull() {
  // The kind is set again on each call, in case a caller wrote to the shared value.
  g_null.kind = kQZObjNull;
  return &g_null;
}

QZObj* qzObjMakeArray(QZArray* array, QZObj* out) {
  if (!out) return nullptr;
  out->kind = kQZObjArray;
  out->u.array = array;
  return out;
}

QZObj* qzObjMakeReal(QZObj* out, float value) {
  if (!out) return nullptr;
  out->kind = kQZObjReal;
  // Clears the full width of the payload first, so that no old bytes remain beside the narrower
  // number when it is read as a pointer.
  out->u.pointer = nullptr;
  out->u.real = value;
  return out;
}

QZObj* qzObjMakeInt(QZObj* out, Int32 value) {
  if (!out) return nullptr;
  out->kind = kQZObjInt;
  out->u.pointer = nullptr;
  out->u.integer = value;
  return out;
}

QZObj* qzObjMakeName(QZObj* out, const QZName* name) {
  if (!out) return nullptr;
  out->kind = kQZObjName;
  out->u.name = name;
  return out;
}

QZObj* qzObjMakeDict(QZDict* dict, QZObj* out) {
  if (!out) return nullptr;
  out->kind = kQZObjDict;
  out->u.dict = dict;
  return out;
}

// With no storage the result is the shared null and out is left untouched, so use the returned
// pointer rather than out.
QZObj* qzObjMakeString(QZSTRING* storage, QZObj* out) {
  if (!storage) return qzObjNull();
  if (!out) return nullptr;
  out->kind = kQZObjString;
  out->u.string = storage;
  return out;
}

Byte qzObjKind(const QZObj* v) { return v ? v->kind : 0; }

QZDict* qzObjGetDict(const QZObj* v) {
  if (v && v->kind == kQZObjDict) return v->u.dict;
  VOK_SET_ERROR(35, "Not a dict object");
  return nullptr;
}

// The top bit of the kind is ignored here. A mismatch gives null without setting an error, unlike
// the dictionary and name getters.
QZArray* qzObjGetArray(const QZObj* v) { return v && (v->kind & 0x7F) == kQZObjArray ? v->u.array : nullptr; }

const QZName* qzObjGetName(const QZObj* v) {
  if (!v) return nullptr;
  if (v->kind == kQZObjName) return v->u.name;
  VOK_SET_ERROR(35, "Not a name object");
  return nullptr;
}

Int32 qzObjGetInt(const QZObj* v) {
  if (!v) return 0;
  if (IsIntegerKind(v->kind)) return v->u.integer;
  if (v->kind == kQZObjReal) {
    const double r = std::trunc(static_cast<double>(v->u.real) + 0.5);
    // The test is written in the negative so that NaN, which fails both comparisons, lands here
    // and gives 0. Values out of range stop at the nearest limit: 3e9 gives 0x7FFFFFFF.
    if (!(r > -2147483648.0 && r < 2147483648.0)) return r > 0 ? 0x7FFFFFFF : (r < 0 ? -0x7FFFFFFF - 1 : 0);
    return static_cast<Int32>(r);
  }
  VOK_SET_ERROR(35, "Not an integer");
  return 0;
}

float qzObjGetReal(const QZObj* v) {
  if (!v) return 0;
  if (v->kind == kQZObjInt) return static_cast<float>(v->u.integer);
  if (v->kind == kQZObjReal) return v->u.real;
  VOK_SET_ERROR(35, "Not a real");
  return 0;
}

Int32 qzObjGetBool(const QZObj* v) {
  if (!v) return 0;
  if (v->kind == kQZObjBool || v->kind == kQZObjInt) return v->u.integer != 0 ? 1 : 0;
  VOK_SET_ERROR(35, "Not a boolean");
  return 0;
}

// Neither this getter nor the next looks at the kind, so the caller must have tested it.
QZSTRING* qzObjGetString(const QZObj* v) { return v ? v->u.string : nullptr; }
void* qzObjGetPayload(const QZObj* v) { return v ? v->u.pointer : nullptr; }

UInt32 qzObjGetNumber(const QZObj* v) {
  if (!v) return 0;
  switch (v->kind) {
    case kQZObjDict:
      return v->u.dict ? v->u.dict->number : 0;
    case kQZObjArray:
      return v->u.array ? v->u.array->number : 0;
    case kQZObjRef:
      return v->u.number;
    default:
      return 0;
  }
}

void qzAnnotListFree(QZAnnotRecord* first) {
  while (first) {
    // The link is saved before the record that holds it is freed.
    QZAnnotRecord* next = first->next;
    if (first->counter > 99999) qzTrace("This looks bad!\n");
    for (void* b : first->blocks) std::free(b);
    for (VOKChain* c : first->chains)
      if (c) vokChainFree(c, __FILE__, __LINE__);
    std::free(first);
    first = next;
  }
}

// A null pointer and a value of the null kind count as equal. Arrays and dictionaries are compared
// by content, item by item and to any depth.
bool qzObjValuesEqual(const QZObj* a, const QZObj* b) {
  const bool a_null = !a || a->kind == kQZObjNull;
  const bool b_null = !b || b->kind == kQZObjNull;
  if (a_null || b_null) return a_null == b_null;
  // Numbers are compared before the kinds are, so integer 3 equals real 3.0004 but not real 3.001.
  if (IsNumberKind(a->kind) && IsNumberKind(b->kind)) {
    const double x = a->kind == kQZObjInt ? a->u.integer : a->u.real;
    const double y = b->kind == kQZObjInt ? b->u.integer : b->u.real;
    return std::fabs(x - y) < 5e-4;
  }
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case kQZObjBool:
    case kQZObjInt18:
    case kQZObjInt139:
      return a->u.integer == b->u.integer;
    case kQZObjName:
      // Identity is enough because interned names share one record for each text.
      return a->u.name == b->u.name;
    case kQZObjRef:
      return a->u.number == b->u.number;
    case kQZObjString: {
      const UInt64 n = qzStringLength(a->u.string);
      return n == qzStringLength(b->u.string) &&
             (n == 0 || std::memcmp(a->u.string->bytes, b->u.string->bytes, static_cast<size_t>(n)) == 0);
    }
    case kQZObjArray: {
      QZArray* x = a->u.array;
      QZArray* y = b->u.array;
      if (x == y) return true;
      if (!x || !y || x->count != y->count) return false;
      // Items are read only within the room of both arrays, as a count may have been set beyond
      // it.
      for (Int32 i = 0; i < x->count && i < x->capacity && i < y->capacity; ++i)
        if (!qzObjValuesEqual(&x->items[i], &y->items[i])) return false;
      return true;
    }
    case kQZObjDict: {
      QZDict* x = a->u.dict;
      QZDict* y = b->u.dict;
      if (x == y) return true;
      if (!x || !y || x->count != y->count) return false;
      // With equal counts and no duplicate keys, finding each entry of one in the other proves
      // that neither has extras.
      for (VOKTreeNode* n = vokTreeFirst(&x->entries); n; n = vokTreeNext(n)) {
        auto* e = reinterpret_cast<QZDictEntry*>(n);
        QZDictEntry* f = FindEntry(y, e->key);
        if (!f || !qzObjValuesEqual(&e->value, &f->value)) return false;
      }
      return true;
    }
    default:
      return a->u.pointer == b->u.pointer;
  }
}

// Has the shape of a qzDictEnumContents callback, with the other dictionary as context: 0 goes on,
// and an error code ends the walk. Keys found only in the other dictionary go unnoticed, so a full
// comparison needs a second pass the other way.
UInt32 qzDictEntryMatches(const char* key, QZObj* value, void* other) {
  if (key && std::strcmp(key, "SelvoGroup") == 0) return 0;
  auto* dict = static_cast<QZDict*>(other);
  // Lookup is used rather than interning, so a comparison adds no names; an unknown name finds no
  // entry and counts as a difference.
  const QZName* name = qzNameLookup(key);
  QZDictEntry* e = FindEntry(dict, name);
  if (e && qzObjValuesEqual(value, &e->value)) return 0;
  VOK_SET_ERROR(31, "dicts differ");
  return vokGetError();
}

}  // namespace zel
