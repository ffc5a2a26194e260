#include "global/VokUtil.h"

#include <cstdlib>
#include <cstring>

#include "Common/HexDigit.h"
#include "global/VokError.h"

namespace zel {

char* vokStrdup(const char* s) {
  if (!s) return nullptr;
  const std::size_t n = std::strlen(s) + 1;
  char* out = static_cast<char*>(vokMalloc(n, "vokStrdup"));
  if (!out) {
    VOK_SET_ERROR(kVokErrNoMemory, "No memory for string dup");
    return nullptr;
  }
  std::memcpy(out, s, n);
  return out;
}

std::size_t vokStrcpyLen(char* dest, const char* src) {
  if (!dest || !src) return 0;
  const std::size_t n = std::strlen(src);
  std::memmove(dest, src, n + 1);
  return n;
}

std::size_t vokStrcpyN(char* dest, const char* src, std::size_t n) {
  if (!dest || !src) return 0;
  std::size_t i = 0;
  for (; i < n && src[i]; ++i) dest[i] = src[i];
  dest[i] = 0;
  return i;
}

int vokStricmp(const char* a, const char* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    const int x = static_cast<int>(vokToLower(static_cast<Byte>(*a)));
    const int y = static_cast<int>(vokToLower(static_cast<Byte>(*b)));
    if (x != y) return x - y;
    if (!*a) return 0;
  }
}

int vokStricmpN(const char* a, const char* b, std::size_t n) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (std::size_t i = 0; i < n; ++i) {
    const Byte x = static_cast<Byte>(a[i]), y = static_cast<Byte>(b[i]);
    if (vokToLower(x) != vokToLower(y)) return static_cast<int>(x) - static_cast<int>(y);
    if (!x) return 0;
  }
  return 0;
}

void vokStrlwr(char* s) {
  if (!s) return;
  for (; *s; ++s) {
    const UInt32 lower = vokToLower(static_cast<Byte>(*s));
    if (lower <= 0xFF) *s = static_cast<char>(lower);
  }
}

int vokHexValue(int byte) { return Common::HexDigitValue(byte); }

bool vokIsAscii(const char* s) {
  if (!s) return false;
  for (; *s; ++s)
    if (static_cast<Byte>(*s) > 126) return false;
  return true;
}

const char* vokSkipSubsetPrefix(const char* name) {
  if (!name || std::strlen(name) <= 6 || name[6] != '+') return name;
  if (std::strcmp(name + 6, "+FPEF") == 0) return name;
  return name + 7;
}

namespace {

// Filters the units of a UTF-8 text in place; a result longer than the
// text (which then was not UTF-8) leaves it unchanged.
template <typename Keep>
void FilterUtf8(char* utf8, Keep keep, const char* revert_note) {
  if (!utf8) return;
  istr units = utf8toistrAlloc(utf8);
  if (!units) return;
  std::size_t w = 0;
  for (std::size_t r = 0; units[r]; ++r)
    if (keep(units[r])) units[w++] = units[r];
  units[w] = 0;
  char* back = istrtoUTF8Alloc(units);
  std::free(units);
  if (!back) return;
  if (std::strlen(back) > std::strlen(utf8)) {
    qzTrace(revert_note, utf8);
  } else {
    std::memcpy(utf8, back, std::strlen(back) + 1);
  }
  std::free(back);
}

}  // namespace

void vokUTF8RemoveSpaces(char* utf8) {
  FilterUtf8(utf8, [](UInt16 u) { return u != 0x20; }, "3 Reverting to original since not UTF8 - '%s'\n");
}

void vokUTF8KeepAlnum(char* utf8) {
  FilterUtf8(utf8, [](UInt16 u) { return vokIsAlpha(u) || vokIsDigit(u); },
             "2 Reverting to original since not UTF8 - '%s'\n");
}

std::size_t vokShellSortNextGap(std::size_t gap) { return gap <= 4 ? 1 : (5 * gap - 1) / 11; }

void shell_sort(void* array, std::size_t count, std::size_t size, VokCompare compare) {
  if (!array || count < 2 || size == 0) return;
  Byte local[128];
  Byte* hold = local;
  if (size > sizeof local) {
    hold = static_cast<Byte*>(vokMalloc(size, "shell_sort"));
    if (!hold) return;
  }
  Byte* base = static_cast<Byte*>(array);
  std::size_t gap = count;
  while (gap > 1) {
    gap = vokShellSortNextGap(gap);
    for (std::size_t i = gap; i < count; ++i) {
      std::memcpy(hold, base + i * size, size);
      std::size_t j = i;
      while (j >= gap && compare(base + (j - gap) * size, hold) > 0) {
        std::memcpy(base + j * size, base + (j - gap) * size, size);
        j -= gap;
      }
      std::memcpy(base + j * size, hold, size);
    }
  }
  if (hold != local) std::free(hold);
}

// ---- wildcards ----

namespace {

bool IsLineEnd(UInt16 u) { return u == 0x0A || u == 0x0D; }

// Does the text unit match the (unescaped when special) pattern unit?
bool UnitMatches(UInt16 text, UInt16 pattern, bool special, bool ignore_case) {
  if (special && pattern == '^') return text == 0x0A;
  if (special && pattern == '$') return text == 0x0D;
  if (ignore_case) return vokToLower(text) == vokToLower(pattern);
  return text == pattern;
}

cistr Rest(cistr t) {
  while (*t && IsLineEnd(*t)) ++t;
  return t;
}

}  // namespace

cistr istrWildMatchAt(cistr t, cistr p, cistr* cs, cistr* ce, bool ic) {
  const bool capture = cs && ce;
  while (*p) {
    const UInt16 u = *p;
    if (capture && (u == '[' || u == ']')) {
      (u == '[' ? *cs : *ce) = t;
      ++p;
      continue;
    }
    if (u == '*') {
      ++p;
      if (!*p) {
        while (*t) ++t;
        return t;
      }
      UInt16 marker = 0;
      if (capture && (*p == '[' || *p == ']')) marker = *p++;
      if (!*p) {
        while (*t) ++t;
        if (marker) (marker == '[' ? *cs : *ce) = t;
        return t;
      }
      bool escaped = false;
      UInt16 lit = *p;
      if (lit == '\\' && p[1]) {
        escaped = true;
        lit = p[1];
      }
      for (cistr s = t; *s; ++s) {
        const bool hit = (!escaped && lit == '?') || UnitMatches(*s, lit, !escaped, ic);
        if (!hit) continue;
        cistr saved_start = capture ? *cs : nullptr, saved_end = capture ? *ce : nullptr;
        if (marker) (marker == '[' ? *cs : *ce) = s;
        cistr r = istrWildMatchAt(s, p, cs, ce, ic);
        if (r && !*r) return r;
        if (capture) *cs = saved_start, *ce = saved_end;
      }
      return nullptr;
    }
    if (!*t) {
      // The text ended first: only a lone '*' (or capture marks) may remain.
      while (capture && (*p == '[' || *p == ']')) {
        (*p == '[' ? *cs : *ce) = t;
        ++p;
      }
      if (!*p || (p[0] == '*' && !p[1])) return t;
      return nullptr;
    }
    bool special = true;
    UInt16 want = u;
    if (u == '\\' && p[1]) {
      want = p[1];
      special = false;
    }
    const bool hit = (special && want == '?') || UnitMatches(*t, want, special, ic);
    if (hit) {
      ++t;
      p += special ? 1 : 2;
    } else if (IsLineEnd(*t)) {
      ++t;
    } else {
      return nullptr;
    }
  }
  return Rest(t);
}

cistr istrWildFind(cistr text, cistr pattern, cistr* capture_start, cistr* capture_end, bool ignore_case) {
  if (capture_start) *capture_start = nullptr;
  if (capture_end) *capture_end = nullptr;
  if (!text || !pattern) return nullptr;
  istr copy = istrdup(pattern);
  if (!copy) return nullptr;
  cistr r = istrWildMatchAt(text, copy, capture_start, capture_end, ignore_case);
  std::free(copy);
  if (capture_start && capture_end) {
    if (!*capture_start) *capture_start = text;
    if (r && !*capture_end) *capture_end = r;
  }
  return r;
}

bool istrWildMatch(cistr text, cistr pattern, bool ignore_case) {
  cistr r = istrWildFind(text, pattern, nullptr, nullptr, ignore_case);
  return r && !*r;
}

void* vokFindBestMatch(const VOKMatchEntry* list, const char* text) {
  if (!text) return nullptr;
  istr t = istrFromC(text);
  if (!t) return nullptr;
  void* best = nullptr;
  std::size_t best_len = 0;
  bool found = false;
  for (const VOKMatchEntry* e = list; e; e = e->next) {
    if (!e->pattern) continue;
    istr p = istrFromC(e->pattern);
    if (!p) continue;
    const std::size_t len = std::strlen(e->pattern);
    if (istrWildMatch(t, p, true) && (!found || len > best_len)) {
      best = e->result;
      best_len = len;
      found = true;
    }
    std::free(p);
  }
  std::free(t);
  return best;
}

// ---- dates ----

namespace {

int Two(const char* s) { return (s[0] - '0') * 10 + (s[1] - '0'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int vokParsePDFDate(std::tm* out, const char* text, char* work200) {
  if (!out || !text) return -1;
  char local[200];
  char* buf = work200 ? work200 : local;
  std::strncpy(buf, text, 200);
  buf[199] = 0;
  const char* s = buf;
  if (s[0] == 'D' && s[1] == ':') s += 2;
  if (!*s) return -1;
  std::size_t digits = 0;
  while (IsDigit(s[digits])) ++digits;
  if (digits < 14) return -1;
  const std::size_t len = std::strlen(s);
  int off_h = 0, off_m = 0;
  if ((s[14] == '+' || s[14] == '-') && len > 16 && IsDigit(s[15]) && IsDigit(s[16])) {
    off_h = Two(s + 15);
    if (s[17] == '\'' && len >= 20 && IsDigit(s[18]) && IsDigit(s[19])) off_m = Two(s + 18);
    if (s[14] == '+') {
      off_h = -off_h;
      off_m = -off_m;
    }
  }
  std::tm t{};
  t.tm_sec = Two(s + 12);
  t.tm_min = Two(s + 10);
  t.tm_hour = Two(s + 8);
  t.tm_mday = Two(s + 6);
  t.tm_mon = Two(s + 4) - 1;
  t.tm_year = Two(s) * 100 + Two(s + 2) - 1900;
  if (off_h || off_m) {
    // Normalised in universal time: a local-zone normalisation would move
    // the result by the daylight-saving shift.
    t.tm_hour += off_h;
    t.tm_min += off_m;
    const std::time_t when = timegm(&t);
    std::tm norm{};
    if (gmtime_r(&when, &norm)) {
      t = norm;
      t.tm_isdst = 0;
    }
  }
  *out = t;
  return 0;
}

// ---- releases ----

VOKMarkupAttrList g_vokEmptyAttrs = {0, nullptr, nullptr};

void vokPtrListFree(VOKPtrList* list) {
  if (!list) return;
  for (UInt32 i = 0; i < list->count; ++i) std::free(list->items[i]);
  std::free(list);
}

void vokReleaseTableFree(VOKReleaseTable* table) {
  if (!table) return;
  for (VOKReleaseBlock* b = table->blocks; b;) {
    VOKReleaseBlock* next = b->next;
    std::free(b);
    b = next;
  }
  for (VOKReleaseEntry* e = table->entries; e;) {
    VOKReleaseEntry* next = e->next;
    if (e->release)
      e->release(e->data);
    else if (e->owns_data)
      std::free(e->data);
    std::free(e);
    e = next;
  }
  std::free(table);
}

void vokMarkupFreeAttributes(VOKMarkupAttrList* list) {
  if (!list || list == &g_vokEmptyAttrs) return;
  for (UInt32 i = 0; i < list->count; ++i) {
    const Byte f = list->flags ? list->flags[i] : 0;
    if (f & 0x80) std::free(list->pairs[i].name);
    if (f & 0x40) std::free(list->pairs[i].value);
  }
  std::free(list->flags);
  std::free(list->pairs);
  std::free(list);
}

namespace {

bool InSource(const VOKMarkupRoot* r, const char* p) { return r->start && p >= r->start && p < r->end; }

void FreeRoot(VOKMarkupRoot* r) {
  for (UInt32 i = kVokBuiltinEntities; i < r->entity_count; ++i) std::free(r->entities[i].value);
  std::free(r->entities);
  for (UInt32 i = 0; i < r->default_count; ++i) {
    VOKMarkupAttrList* list = r->defaults[i];
    if (!list) continue;
    for (UInt32 k = 0; k < list->count; ++k)
      if (!InSource(r, list->pairs[k].value)) std::free(list->pairs[k].value);
    std::free(list->flags);
    std::free(list->pairs);
    std::free(list);
  }
  std::free(r->defaults);
  for (VOKMarkupPI* pi = r->instructions; pi;) {
    VOKMarkupPI* next = pi->next;
    std::free(pi->target);
    std::free(pi->data);
    std::free(pi);
    pi = next;
  }
  if (r->source_length == -1) std::free(r->source);
  std::free(r->converted);
  std::free(r);
}

}  // namespace

void vokMarkupFree(VOKMarkupNode* node) {
  // Each node of the ordered chain is released in turn; children recurse.
  while (node) {
    VOKMarkupNode* ordered = node->ordered;
    vokMarkupFree(node->child);
    if (node->root) FreeRoot(node->root);
    vokMarkupFreeAttributes(node->attrs);
    if (node->flags & kVokMarkupOwnsText) std::free(node->text);
    if (node->flags & kVokMarkupOwnsName) std::free(node->name);
    std::free(node);
    node = ordered;
  }
}

}  // namespace zel
