// The library's dynamic value: none, null, boolean, integer, double, byte
// string, dictionary, array or array buffer, in one small handle.
//
// Strings and containers live in reference-counted inner objects that the
// copies of a handle share, so containers have reference semantics: a change
// made through one handle is seen through every copy. Reading operations are
// total: asked of a value of another kind they give a default.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "Common/BasicTypes.h"
#include "Common/RefCountedObject.h"
#include "Common/StringRef.h"

namespace zel {

class iStringStream;

namespace Common {

class WorkerVar;
class WorkerVarItems;
using WorkerVarMap = std::map<WorkerVar, WorkerVar>;

// Shared body of the string, container and array-buffer kinds. Each subclass
// answers the one storage operation that applies to it; the base answers
// null or empty for all of them.
class WorkerVarInner : public RefCountedObject {
 public:
  ~WorkerVarInner() override;
  const char* RefCountedClassName() const noexcept override;  // "WorkerVarInner" for every kind

  virtual WorkerVarMap* GetDictStorage();
  virtual const WorkerVarMap* GetDictStorage() const;
  virtual WorkerVarItems* GetArrayStorage();
  virtual const WorkerVarItems* GetArrayStorage() const;
  virtual StringRef GetArrayBufferBytes() const;
  // The data pointer and whether the inner has array-buffer data at all.
  virtual std::pair<const void*, bool> GetArrayBufferData() const;
  virtual std::string* GetStringStorage();
};

class WorkerVar {
 public:
  enum Kind : Int32 {
    kNone = 0,
    kNull = 1,
    kBool = 2,
    kInt = 3,
    kDouble = 4,
    kString = 5,
    kDict = 6,
    kArray = 7,
    kArrayBuffer = 8,
  };

  // Writes array-buffer values for the JSON writer in any form it likes.
  class iArrayBufferWriter {
   public:
    virtual void WriteArrayBuffer(WorkerVar value, iStringStream& out) = 0;
    virtual ~iArrayBufferWriter();
  };

  // The entries of a dictionary from first to last in key order.
  struct DictRange;

  WorkerVar() noexcept : m_scalar{} {}
  explicit WorkerVar(bool b) noexcept : m_kind(kBool), m_scalar{} { m_scalar.b = b; }
  explicit WorkerVar(int i) noexcept : m_kind(kInt), m_scalar{} { m_scalar.i = i; }
  explicit WorkerVar(double d) noexcept : m_kind(kDouble), m_scalar{} { m_scalar.d = d; }
  // A text would otherwise turn into a boolean; texts go through FromStdString.
  explicit WorkerVar(const char*) = delete;
  // A new value of the kind: an empty string, dictionary, array or array
  // buffer for those kinds, false, 0 and 0.0 for the scalars.
  explicit WorkerVar(Kind kind);
  WorkerVar(const WorkerVar&) = default;
  WorkerVar(WorkerVar&& other) noexcept;
  WorkerVar& operator=(const WorkerVar& other);
  WorkerVar& operator=(WorkerVar&& other) noexcept;
  ~WorkerVar();

  static WorkerVar Null() noexcept;
  static WorkerVar FromStdString(const std::string& text);
  static WorkerVar FromStdString(const char* text);  // null counts as empty
  static WorkerVar FromStdString(StringRef text);
  // An array-buffer value holding a copy of the bytes.
  static WorkerVar MakeArrayBuffer(StringRef bytes);
  // The process-wide none value that missed lookups return.
  static const WorkerVar& NoneValue() noexcept;

  // Makes this handle refer to a new empty dictionary or array.
  void MakeDict();
  void MakeArray();

  Kind GetKind() const noexcept { return static_cast<Kind>(m_kind); }
  UInt32 GetSerial() const noexcept { return HasSerial() ? m_scalar.serial : 0; }

  bool GetBool() const noexcept { return m_kind == kBool && m_scalar.b; }
  // Doubles round to the nearest integer, ties to even; magnitudes of 2^31
  // and more keep the low 32 bits of the rounded value.
  Int32 GetInt() const noexcept;
  double GetNumber() const noexcept;
  std::string GetString() const;
  StringRef GetStringRef() const noexcept;  // valid while the string lives
  WorkerVar* AsDict() noexcept { return m_kind == kDict ? this : nullptr; }
  const WorkerVar* AsDict() const noexcept { return m_kind == kDict ? this : nullptr; }
  WorkerVar* AsArray() noexcept { return m_kind == kArray ? this : nullptr; }
  const WorkerVar* AsArray() const noexcept { return m_kind == kArray ? this : nullptr; }

  // Dictionaries; on any other kind these do nothing or give the default.
  UInt32 GetDictSize() const noexcept;
  DictRange GetDictRange() const noexcept;
  bool HasKey(StringRef key) const;
  bool Contains(const WorkerVar& key) const;
  WorkerVar GetDictItem(StringRef key) const;
  WorkerVar GetItem(const WorkerVar& key) const;
  // Inserts or replaces; a replaced entry keeps the key already stored.
  void SetItem(StringRef key, const WorkerVar& value);
  void SetItem(StringRef key, StringRef text);
  void SetItem(StringRef key, const char* text);  // null counts as empty
  void SetItem(StringRef key, const std::string& text) { SetItem(key, StringRef(text)); }
  void SetItem(StringRef key, int value);
  void SetItem(StringRef key, double value);
  void SetItem(StringRef key, bool value);
  void SetItem(const WorkerVar& key, const WorkerVar& value);
  void RemoveKey(StringRef key);
  // This handle becomes a new dictionary holding the other's entries (shared,
  // not deep-copied); empty when the other is no dictionary.
  void CopyDict(const WorkerVar& other);
  // This handle becomes a new array of the other dictionary's keys.
  void GetKeys(const WorkerVar& other);

  // Arrays.
  UInt32 GetArraySize() const noexcept;
  // The item, or the process-wide none value for another kind or an index
  // at or past the count.
  const WorkerVar& GetArrayItem(UInt32 index) const noexcept;
  // Stores a copy at `index`, first growing the array with none items when
  // the index is at or past the count.
  void SetArrayItem(UInt32 index, const WorkerVar& value);
  void SetArrayItem(UInt32 index, StringRef text);
  void SetArrayItem(UInt32 index, const std::string& text) { SetArrayItem(index, StringRef(text)); }
  void ResizeArray(UInt32 count);

  // Array buffers.
  UInt32 GetArrayBufferSize() const noexcept;
  const void* GetArrayBufferData() const noexcept;

  // The ordering of dictionary keys: by kind, except that integers and
  // doubles compare as numbers; strings by their bytes; containers by
  // identity.
  bool operator<(const WorkerVar& other) const noexcept;

  // JSON. A text whose root is no object or array, or that fails to parse,
  // gives a string value holding the whole text; a failure's offset and
  // message go to the optional places.
  static WorkerVar FromJson(StringRef text, Int32* error_offset = nullptr,
                            const char** error_message = nullptr);
  // Clears the stream, writes this value (indented when `pretty`) and
  // returns the stream's contents.
  StringRef ToJson(iStringStream& out, iArrayBufferWriter* writer = nullptr,
                   bool pretty = false) const;
  // Append this value to the stream; return the stream's whole contents.
  StringRef WriteJson(iStringStream& out, iArrayBufferWriter* writer = nullptr) const;
  StringRef WriteJsonPretty(iStringStream& out, iArrayBufferWriter* writer = nullptr) const;

  WorkerVarInner* GetInner() const noexcept { return m_inner.Get(); }

 private:
  friend class WorkerVarJsonWriter;

  bool HasSerial() const noexcept { return m_kind >= kString; }
  void Reset(Kind kind, RefCountedPtr<WorkerVarInner> inner);
  WorkerVarMap* Dict() noexcept;
  const WorkerVarMap* Dict() const noexcept;
  WorkerVarItems* Items() noexcept;
  const WorkerVarItems* Items() const noexcept;

  RefCountedPtr<WorkerVarInner> m_inner;
  Int32 m_kind = kNone;
  union Scalar {
    bool b;
    Int32 i;
    double d;
    UInt32 serial;
  } m_scalar;
};

struct WorkerVar::DictRange {
  WorkerVarMap::const_iterator first, last;
  WorkerVarMap::const_iterator begin() const { return first; }
  WorkerVarMap::const_iterator end() const { return last; }
  bool empty() const { return first == last; }
};

}  // namespace Common
}  // namespace zel
