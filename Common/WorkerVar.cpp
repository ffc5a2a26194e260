#include "Common/WorkerVar.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <new>

#include "Common/Exception.h"
#include "Common/WorkerVarItems.h"

namespace zel {
namespace Common {

namespace {

// Serials of strings, dictionaries, arrays and array buffers; wraps around.
std::atomic<UInt32> g_next_serial{0};

UInt32 NextSerial() noexcept { return g_next_serial.fetch_add(1); }

class WorkerVarInnerString final : public WorkerVarInner {
 public:
  explicit WorkerVarInnerString(StringRef text) : m_text(text.ToStdString()) {}
  std::string* GetStringStorage() override { return &m_text; }

 private:
  std::string m_text;
};

class WorkerVarInnerDict final : public WorkerVarInner {
 public:
  WorkerVarMap* GetDictStorage() override { return &m_map; }
  const WorkerVarMap* GetDictStorage() const override { return &m_map; }

 private:
  WorkerVarMap m_map;
};

class WorkerVarInnerArray final : public WorkerVarInner {
 public:
  WorkerVarItems* GetArrayStorage() override { return &m_items; }
  const WorkerVarItems* GetArrayStorage() const override { return &m_items; }

 private:
  WorkerVarItems m_items;
};

// Array-buffer bytes owned by the value itself.
class WorkerVarInnerArrayBuffer final : public WorkerVarInner {
 public:
  explicit WorkerVarInnerArrayBuffer(StringRef bytes) : m_bytes(bytes.ToStdString()) {}
  StringRef GetArrayBufferBytes() const override {
    return StringRef(m_bytes.data(), static_cast<UInt32>(m_bytes.size()));
  }
  std::pair<const void*, bool> GetArrayBufferData() const override { return {m_bytes.data(), true}; }

 private:
  std::string m_bytes;
};

template <class Inner, class... Args>
RefCountedPtr<WorkerVarInner> NewInner(Args&&... args) {
  // RefCountedPtr takes the first reference; the object dies with the last.
  return RefCountedPtr<WorkerVarInner>(new Inner(std::forward<Args>(args)...));
}

bool IsNumeric(Int32 kind) noexcept { return kind == WorkerVar::kInt || kind == WorkerVar::kDouble; }

// Rounds to the nearest integer, ties to even, by adding 1.5 * 2^52: the sum's
// low mantissa bits then hold the rounded value in two's complement.
Int32 RoundToInt32(double d) noexcept {
  volatile double sum = d + 6755399441055744.0;  // volatile: no excess precision
  const double stored = sum;
  UInt64 bits;
  std::memcpy(&bits, &stored, sizeof bits);
  return static_cast<Int32>(static_cast<UInt32>(bits));
}

const WorkerVarMap& EmptyMap() {
  static const WorkerVarMap empty;
  return empty;
}

}  // namespace

// ---- inner base -------------------------------------------------------------

WorkerVarInner::~WorkerVarInner() = default;
const char* WorkerVarInner::RefCountedClassName() const noexcept { return "WorkerVarInner"; }
WorkerVarMap* WorkerVarInner::GetDictStorage() { return nullptr; }
const WorkerVarMap* WorkerVarInner::GetDictStorage() const { return nullptr; }
WorkerVarItems* WorkerVarInner::GetArrayStorage() { return nullptr; }
const WorkerVarItems* WorkerVarInner::GetArrayStorage() const { return nullptr; }
StringRef WorkerVarInner::GetArrayBufferBytes() const { return StringRef(); }
std::pair<const void*, bool> WorkerVarInner::GetArrayBufferData() const { return {nullptr, false}; }
std::string* WorkerVarInner::GetStringStorage() { return nullptr; }

WorkerVar::iArrayBufferWriter::~iArrayBufferWriter() = default;

// ---- construction -----------------------------------------------------------

WorkerVar::WorkerVar(Kind kind) : m_scalar{} {
  switch (kind) {
    case kString: Reset(kString, NewInner<WorkerVarInnerString>(StringRef())); break;
    case kDict: MakeDict(); break;
    case kArray: MakeArray(); break;
    case kArrayBuffer: Reset(kArrayBuffer, NewInner<WorkerVarInnerArrayBuffer>(StringRef())); break;
    case kNull: case kBool: case kInt: case kDouble: m_kind = kind; break;
    default: m_kind = kNone; break;
  }
}

WorkerVar::WorkerVar(WorkerVar&& other) noexcept
    : m_inner(std::move(other.m_inner)), m_kind(other.m_kind), m_scalar(other.m_scalar) {
  other.m_kind = kNone;
  other.m_scalar = Scalar{};
}

WorkerVar& WorkerVar::operator=(const WorkerVar& other) {
  // RefCountedPtr takes the new reference before it gives back the old one.
  m_inner = other.m_inner;
  m_kind = other.m_kind;
  m_scalar = other.m_scalar;
  return *this;
}

WorkerVar& WorkerVar::operator=(WorkerVar&& other) noexcept {
  if (this != &other) {
    m_inner = std::move(other.m_inner);
    m_kind = other.m_kind;
    m_scalar = other.m_scalar;
    other.m_kind = kNone;
    other.m_scalar = Scalar{};
  }
  return *this;
}

WorkerVar::~WorkerVar() = default;

WorkerVar WorkerVar::Null() noexcept {
  WorkerVar v;
  v.m_kind = kNull;
  return v;
}

WorkerVar WorkerVar::FromStdString(const std::string& text) { return FromStdString(StringRef(text)); }

WorkerVar WorkerVar::FromStdString(const char* text) { return FromStdString(StringRef(text)); }

WorkerVar WorkerVar::FromStdString(StringRef text) {
  WorkerVar v;
  v.Reset(kString, NewInner<WorkerVarInnerString>(text));
  return v;
}

WorkerVar WorkerVar::MakeArrayBuffer(StringRef bytes) {
  WorkerVar v;
  v.Reset(kArrayBuffer, NewInner<WorkerVarInnerArrayBuffer>(bytes));
  return v;
}

const WorkerVar& WorkerVar::NoneValue() noexcept {
  static const WorkerVar none;
  return none;
}

void WorkerVar::MakeDict() { Reset(kDict, NewInner<WorkerVarInnerDict>()); }

void WorkerVar::MakeArray() { Reset(kArray, NewInner<WorkerVarInnerArray>()); }

void WorkerVar::Reset(Kind kind, RefCountedPtr<WorkerVarInner> inner) {
  m_inner = std::move(inner);
  m_kind = kind;
  m_scalar = Scalar{};
  m_scalar.serial = NextSerial();
}

// ---- reading ----------------------------------------------------------------

Int32 WorkerVar::GetInt() const noexcept {
  if (m_kind == kInt) return m_scalar.i;
  if (m_kind == kDouble) return RoundToInt32(m_scalar.d);
  return 0;
}

double WorkerVar::GetNumber() const noexcept {
  if (m_kind == kDouble) return m_scalar.d;
  if (m_kind == kInt) return static_cast<double>(m_scalar.i);
  return 0.0;
}

std::string WorkerVar::GetString() const { return GetStringRef().ToStdString(); }

StringRef WorkerVar::GetStringRef() const noexcept {
  if (m_kind != kString || !m_inner) return StringRef();
  const std::string* s = m_inner->GetStringStorage();
  return s ? StringRef(s->data(), static_cast<UInt32>(s->size())) : StringRef();
}

// ---- dictionaries -----------------------------------------------------------

WorkerVarMap* WorkerVar::Dict() noexcept { return m_inner ? m_inner->GetDictStorage() : nullptr; }

const WorkerVarMap* WorkerVar::Dict() const noexcept {
  const WorkerVarInner* inner = m_inner.Get();
  return inner ? inner->GetDictStorage() : nullptr;
}

UInt32 WorkerVar::GetDictSize() const noexcept {
  const WorkerVarMap* map = Dict();
  return map ? static_cast<UInt32>(map->size()) : 0;
}

WorkerVar::DictRange WorkerVar::GetDictRange() const noexcept {
  const WorkerVarMap* map = Dict();
  if (!map) map = &EmptyMap();
  return DictRange{map->begin(), map->end()};
}

bool WorkerVar::HasKey(StringRef key) const {
  const WorkerVarMap* map = Dict();
  return map && map->find(FromStdString(key)) != map->end();
}

bool WorkerVar::Contains(const WorkerVar& key) const {
  const WorkerVarMap* map = Dict();
  return map && map->find(key) != map->end();
}

WorkerVar WorkerVar::GetDictItem(StringRef key) const {
  const WorkerVarMap* map = Dict();
  if (!map) return WorkerVar();
  return GetItem(FromStdString(key));
}

WorkerVar WorkerVar::GetItem(const WorkerVar& key) const {
  const WorkerVarMap* map = Dict();
  if (!map) return WorkerVar();
  auto it = map->find(key);
  return it != map->end() ? it->second : WorkerVar();
}

void WorkerVar::SetItem(const WorkerVar& key, const WorkerVar& value) {
  WorkerVarMap* map = Dict();
  if (!map) return;
  auto it = map->lower_bound(key);
  if (it != map->end() && !(key < it->first))
    it->second = value;  // the stored key stays
  else
    map->emplace_hint(it, key, value);
}

void WorkerVar::SetItem(StringRef key, const WorkerVar& value) {
  if (Dict()) SetItem(FromStdString(key), value);
}

void WorkerVar::SetItem(StringRef key, StringRef text) {
  if (Dict()) SetItem(FromStdString(key), FromStdString(text));
}

void WorkerVar::SetItem(StringRef key, const char* text) { SetItem(key, StringRef(text)); }

void WorkerVar::SetItem(StringRef key, int value) { SetItem(key, WorkerVar(value)); }

void WorkerVar::SetItem(StringRef key, double value) { SetItem(key, WorkerVar(value)); }

void WorkerVar::SetItem(StringRef key, bool value) { SetItem(key, WorkerVar(value)); }

void WorkerVar::RemoveKey(StringRef key) {
  WorkerVarMap* map = Dict();
  if (map) map->erase(FromStdString(key));
}

void WorkerVar::CopyDict(const WorkerVar& other) {
  // Copy the entries out first: `other` may be this very handle.
  WorkerVar source = other;
  MakeDict();
  const WorkerVarMap* from = source.Dict();
  if (from) *Dict() = *from;
}

void WorkerVar::GetKeys(const WorkerVar& other) {
  WorkerVar source = other;
  MakeArray();
  const WorkerVarMap* from = source.Dict();
  if (!from) return;
  WorkerVarItems* items = Items();
  items->Resize(static_cast<UInt32>(from->size()));
  UInt32 i = 0;
  for (const auto& entry : *from) items->At(i++) = entry.first;
}

// ---- arrays -----------------------------------------------------------------

WorkerVarItems* WorkerVar::Items() noexcept { return m_inner ? m_inner->GetArrayStorage() : nullptr; }

const WorkerVarItems* WorkerVar::Items() const noexcept {
  const WorkerVarInner* inner = m_inner.Get();
  return inner ? inner->GetArrayStorage() : nullptr;
}

UInt32 WorkerVar::GetArraySize() const noexcept {
  const WorkerVarItems* items = Items();
  return items ? items->Count() : 0;
}

const WorkerVar& WorkerVar::GetArrayItem(UInt32 index) const noexcept {
  const WorkerVarItems* items = Items();
  if (!items || index >= items->Count()) return NoneValue();
  return items->At(index);
}

void WorkerVar::SetArrayItem(UInt32 index, const WorkerVar& value) {
  WorkerVarItems* items = Items();
  if (!items) return;
  // Copy first: `value` may be an item of this array that growth would move.
  WorkerVar copy = value;
  if (index >= items->Count()) items->Resize(static_cast<UInt64>(index) + 1);
  items->At(index) = std::move(copy);
}

void WorkerVar::SetArrayItem(UInt32 index, StringRef text) {
  if (Items()) SetArrayItem(index, FromStdString(text));
}

void WorkerVar::ResizeArray(UInt32 count) {
  WorkerVarItems* items = Items();
  if (items) items->Resize(count);
}

// ---- array buffers ----------------------------------------------------------

UInt32 WorkerVar::GetArrayBufferSize() const noexcept {
  return m_inner ? m_inner->GetArrayBufferBytes().size() : 0;
}

const void* WorkerVar::GetArrayBufferData() const noexcept {
  if (!m_inner) return nullptr;
  const auto data = m_inner->GetArrayBufferData();
  return data.second ? data.first : nullptr;
}

// ---- ordering ---------------------------------------------------------------

bool WorkerVar::operator<(const WorkerVar& other) const noexcept {
  const Int32 a = m_kind;
  const Int32 b = other.m_kind;
  if (a != b && !(IsNumeric(a) && IsNumeric(b))) return a < b;
  if (IsNumeric(a)) return GetNumber() < other.GetNumber();
  switch (a) {
    case kString: {
      // Copies share one inner; distinct inners compare by text even when a
      // wrapped-around serial makes their serials equal.
      if (m_inner == other.m_inner) return false;
      const StringRef x = GetStringRef();
      const StringRef y = other.GetStringRef();
      const UInt32 n = x.size() < y.size() ? x.size() : y.size();
      const int c = n ? std::memcmp(x.Data(), y.Data(), n) : 0;
      return c != 0 ? c < 0 : x.size() < y.size();
    }
    case kBool:
      return !m_scalar.b && other.m_scalar.b;
    case kNone:
    case kNull:
      return false;
    default: {
      // Containers are the same key only when they share their inner; the
      // inner's address breaks ties between equal serials after wrap-around.
      if (m_scalar.serial != other.m_scalar.serial) return m_scalar.serial < other.m_scalar.serial;
      return std::less<const WorkerVarInner*>()(m_inner.Get(), other.m_inner.Get());
    }
  }
}

}  // namespace Common
}  // namespace zel
