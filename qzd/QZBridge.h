// The bridge between the engine and the library's PDF objects: the
// engine's type codes for library objects, typed lookups and stores,
// comparison, conversion of engine values into library objects, font
// references kept in PDF strings under "VOKUID", and the catalog
// dictionaries in which the engine keeps its own data.
#pragma once

#include <cstddef>

#include "Common/BasicTypes.h"

namespace zel {
namespace SDF {
class Obj;
}
namespace PDF {
class Page;
class VokFont;
}

struct QZDoc;
struct QZObj;
struct QZArray;

inline constexpr Int32 kQZTypeStream = 136;
inline constexpr Int32 kQZTypeSkip = 139;

// 0 null or none, 1 dictionary, 2 name, 3 string, 4 boolean, 5 integral
// number (within 5e-4 of its truncation), 6 other number, 7 array, 136
// stream.
Int32 qzObjGetType(const SDF::Obj* obj);
bool qzObjIsType(const SDF::Obj* obj, Int32 code);
bool qzObjEqual(const SDF::Obj* a, const SDF::Obj* b);
bool qzObjNameIs(const SDF::Obj* obj, const char* text);
// 0 when both hold the same keys with equal values; 1 otherwise, with
// error 31 "dicts differ" when a value differs.
Int32 qzDictDiffers(SDF::Obj* a, SDF::Obj* b);

SDF::Obj* qzObjFind(SDF::Obj* dict, const char* key);
SDF::Obj* qzObjGetTyped(SDF::Obj* dict, const char* key, Int32 code);
SDF::Obj* qzObjFindName(SDF::Obj* dict, const char* key);
Int32 qzObjGetInt(const SDF::Obj* number);
float qzObjGetReal(const SDF::Obj* number);
// 0 and the value for a number; 35 "Cannot convert to real" for another
// object; 3 "Bad real object" for none.
UInt32 qzObjToReal(float* out, const SDF::Obj* obj);
UInt32 qzObjSize(const SDF::Obj* obj);

SDF::Obj* qzObjPutNewDict(SDF::Obj* dict, const char* key);
SDF::Obj* qzObjPutNewArray(SDF::Obj* dict, const char* key);
SDF::Obj* qzObjPutName(SDF::Obj* dict, const char* key, const char* text);
SDF::Obj* qzObjPutInt(SDF::Obj* dict, const char* key, Int32 value);
SDF::Obj* qzObjPutReal(SDF::Obj* dict, const char* key, float value);
// 0, or error 2 "Bang" without a dictionary or when the store fails.
UInt32 qzObjPutBool(SDF::Obj* dict, const char* key, bool value);
void qzObjErase(SDF::Obj* dict, const char* key);
// Stores the value itself: an indirect object as a reference, a direct one
// taken over (it must be one that no container holds). The stored object.
SDF::Obj* qzObjPut(SDF::Obj* dict, const char* key, SDF::Obj* value);
// Stores a clone of the value; the stored clone.
SDF::Obj* qzObjPutClone(SDF::Obj* dict, const char* key, const SDF::Obj* value);
// Stores the document's shared null (a new null without a document).
SDF::Obj* qzObjPutNull(SDF::Obj* dict, const char* key);
// Appends the value to the array, owned as qzObjPut owns it; the stored one.
SDF::Obj* qzArrayPush(SDF::Obj* array, SDF::Obj* value);
// The item when the index is below the array's size, else none.
SDF::Obj* qzArrayGet(SDF::Obj* array, UInt32 index);
// That item's number as a float; 0 out of range or for another kind.
float qzArrayGetReal(SDF::Obj* array, UInt32 index);

// Calls back with each entry's key text (cut to kQZDictEnumKeyMax
// characters), its value and the user value, in key order: 0, or the last
// error code as soon as a callback answers non-zero.
inline constexpr std::size_t kQZDictEnumKeyMax = 350;
using QZLibDictCallback = UInt32 (*)(const char* key, SDF::Obj* value, void* user);
UInt32 qzDictEnum(SDF::Obj* dict, QZLibDictCallback callback, void* user);

// Appends each engine item converted; the number of items.
UInt32 qzArrayFillFromEngine(SDF::Obj* array, QZArray* items);
// Stores one engine value under the key (a qzDictEnumContents callback
// whose context is the library dictionary).
UInt32 qzDictPutEngineValue(const char* key, QZObj* value, void* dict);

// The engine value converted and stored in the scratch dictionary under
// the key; none for a value to skip and for one of no known kind (error 3).
SDF::Obj* qzDocPutScratchValue(QZDoc* doc, const char* key, QZObj* value);

// A new indirect dictionary of the document; none without a document.
SDF::Obj* qzDocNewIndirectDict(QZDoc* doc);
// The object imported into the document with all it refers to; none for
// a missing document or object. The middle argument is not used.
SDF::Obj* qzDocImportObj(QZDoc* doc, void* unused, SDF::Obj* obj);
// Called before and after the style and injection code use library
// objects; nothing needs doing around them here. Always 1.
Int32 qzDocObjHook(QZDoc* doc, SDF::Obj* obj);

SDF::Obj* qzDocGetEngineDict(QZDoc* doc);
SDF::Obj* qzDocGetScratchDict(QZDoc* doc);
SDF::Obj* qzDocAnonDict(QZDoc* doc);
SDF::Obj* qzDocAnonInt(QZDoc* doc, Int32 value);
SDF::Obj* qzDocAnonReal(QZDoc* doc, float value);
// The canonical key object of the text in the scratch "Annon Names".
SDF::Obj* qzDocInternName(QZDoc* doc, const char* text);
// Copies every entry but "VOKUID", cloned.
void qzDictCopyEntries(SDF::Obj* dest, SDF::Obj* source);
// A copy of the dictionary's entries (without "VOKUID"): a new indirect
// dictionary for an indirect source, else a new one in "Anon Dicts".
SDF::Obj* qzDocAnonCopy(QZDoc* doc, SDF::Obj* dict);
// The scratch "Styles" dictionary; when missing it is made from the
// template's entries (a new dictionary without one).
SDF::Obj* qzDocGetStylesDictFrom(QZDoc* doc, SDF::Obj* templ);
// A short text of the object for traces, written into the buffer (the
// constant texts of null, booleans and streams are returned as they are).
const char* qzObjDescribe(SDF::Obj* obj, char* buffer, std::size_t room);

// Copies a library page handle into `dest`; with no source, the shared
// empty handle.
void qzPageHandleCopy(PDF::Page* dest, const PDF::Page* source);

// The engine document of the object's library document.
QZDoc* qzObjGetEngineDoc(const SDF::Obj* obj);
// Stores a reference to the engine font under the key (erases it for
// none): the document's identifier and an opaque number of the font in
// the pointer format, never the font's address. Returns the string.
SDF::Obj* qzObjSetFontRef(SDF::Obj* dict, const char* key, PDF::VokFont* font);
// The font a reference string names within its document's font cache.
PDF::VokFont* qzObjGetFontRef(SDF::Obj* obj);

}  // namespace zel
