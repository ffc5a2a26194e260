#include "global/VokPrefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global/VokError.h"
#include "global/VokUtil.h"

namespace zel {

VOKPrefs* vokPrefsCreate() {
  VOKPrefs* p = static_cast<VOKPrefs*>(vokMalloc(sizeof(VOKPrefs), "Prefs"));
  if (p) p->sections = nullptr;
  return p;
}

namespace {

VOKPrefsSection* Find(const VOKPrefs* prefs, const char* name) {
  for (VOKPrefsSection* s = prefs->sections; s; s = s->next)
    if (std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

}  // namespace

UInt32 vokPrefsSet(VOKPrefs* prefs, const char* section, const char* key, istr value) {
  if (!prefs || !section) return 0;
  // Compared on the stored (cut) name, so a long name finds its section.
  char name[60];
  std::snprintf(name, sizeof name, "%s", section);
  VOKPrefsSection* s = Find(prefs, name);
  if (!s) {
    s = static_cast<VOKPrefsSection*>(vokMalloc(sizeof(VOKPrefsSection), "Prefs Section"));
    if (!s) return kVokErrNoMemory;
    std::memcpy(s->name, name, sizeof name);
    s->entries = nullptr;
    s->next = prefs->sections;
    prefs->sections = s;
  }
  if (!key) return 0;
  char k[32];
  std::snprintf(k, sizeof k, "%s", key);
  VOKPrefsEntry* e = static_cast<VOKPrefsEntry*>(vokMalloc(sizeof(VOKPrefsEntry), "Prefs Section Entry"));
  if (!e) return kVokErrNoMemory;
  if (std::strcmp(s->name, "FILTER:") != 0) {
    for (VOKPrefsEntry** at = &s->entries; *at; at = &(*at)->next)
      if (vokStricmp((*at)->key, k) == 0) {
        VOKPrefsEntry* old = *at;
        *at = old->next;
        std::free(old->value);
        std::free(old);
        break;
      }
  }
  std::memcpy(e->key, k, sizeof k);
  e->value = value;
  e->next = nullptr;
  VOKPrefsEntry** tail = &s->entries;
  while (*tail) tail = &(*tail)->next;
  *tail = e;
  return 0;
}

UInt32 vokPrefsSetIstr(VOKPrefs* prefs, const char* section, const char* key, cistr value) {
  if (!value || !key) return 0;
  istr copy = istrdup(value);
  if (!copy) return vokGetError();
  const UInt32 r = vokPrefsSet(prefs, section, key, copy);
  if (r) std::free(copy);
  return r;
}

UInt32 vokPrefsSetString(VOKPrefs* prefs, const char* section, const char* key, const char* utf8) {
  if (!utf8) return 0;
  istr value = utf8toistrAlloc(utf8);
  if (!value) return vokGetError();
  const UInt32 r = vokPrefsSet(prefs, section, key, value);
  if (r) std::free(value);
  return r;
}

UInt32 vokPrefsSetInt(VOKPrefs* prefs, const char* section, const char* key, Int32 value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  return vokPrefsSetString(prefs, section, key, text);
}

UInt32 vokPrefsSetBool(VOKPrefs* prefs, const char* section, const char* key, bool value) {
  return vokPrefsSetString(prefs, section, key, value ? "true" : "false");
}

const VOKPrefsSection* vokPrefsFindSection(const VOKPrefs* prefs, const char* section) {
  if (!prefs || !section) return nullptr;
  char name[60];
  std::snprintf(name, sizeof name, "%s", section);
  return Find(prefs, name);
}

cistr vokPrefsGet(const VOKPrefs* prefs, const char* section, const char* key) {
  const VOKPrefsSection* s = vokPrefsFindSection(prefs, section);
  if (!s || !key) return nullptr;
  char k[32];
  std::snprintf(k, sizeof k, "%s", key);
  for (const VOKPrefsEntry* e = s->entries; e; e = e->next)
    if (vokStricmp(e->key, k) == 0) return e->value;
  return nullptr;
}

void vokPrefsFree(VOKPrefs* prefs) {
  if (!prefs) return;
  for (VOKPrefsSection* s = prefs->sections; s;) {
    VOKPrefsSection* next = s->next;
    for (VOKPrefsEntry* e = s->entries; e;) {
      VOKPrefsEntry* n = e->next;
      std::free(e->value);
      std::free(e);
      e = n;
    }
    std::free(s);
    s = next;
  }
  std::free(prefs);
}

namespace {

const char* const kMarkupSections[kVokMarkupKinds] = {
    "BOLD MARKUP",         "ITALIC MARKUP",         "MONO SPACED MARKUP", "SERIF MARKUP",
    "SANS SERIF MARKUP",   "SUPER SCRIPT MARKUP",   "SUB SCRIPT MARKUP",  "HIGHLIGHT",
    "COLOUR",              "COLOUR_ID",             "IS_RAW_CHAR",        "CLASS SPAN",
    "FOOTNOTE REFERENCE",  "PARA MARKUP",           "TABLE MARKUP",       "ROW MARKUP",
    "CELL MARKUP",         "STORY MARKUP",          "UNDERLINE MARKUP",   "DECORATION MARKUP",
    "FONT MARKUP",         "FONT SIZE MARKUP",      "DOC MARKUP",         "TEXT RISE MARKUP",
    "TEXT SCALE MARKUP",   "BULLET LIST",           "LIST ITEM",          "CHARSTYLE_DEFS MARKUP",
    "CHARSTYLE_USE MARKUP", "SEGMENTS MARKUP",      "GALLEY_DEFS MARKUP", "IS RAW CHAR MARKUP",
    "HREF MARKUP",
};

}  // namespace

const char* vokMarkupSectionName(UInt32 kind) { return kind < kVokMarkupKinds ? kMarkupSections[kind] : nullptr; }

void vokMarkupTableToPrefs(const VOKMarkupEntry* table, VOKPrefs* prefs) {
  if (!table || !prefs) return;
  for (UInt32 i = 0; i < kVokMarkupKinds; ++i) {
    const VOKMarkupEntry& e = table[i];
    if (e.start) vokPrefsSetIstr(prefs, kMarkupSections[i], "Start", e.start);
    if (e.end) vokPrefsSetIstr(prefs, kMarkupSections[i], "End", e.end);
    vokPrefsSetInt(prefs, kMarkupSections[i], "Nesting Level", e.nesting);
  }
}

void vokMarkupEntryRelease(VOKMarkupEntry* entry) {
  if (!entry) return;
  std::free(entry->name);
  std::free(entry->start);
  std::free(entry->end);
  std::free(entry->extra);
  entry->name = entry->start = entry->end = entry->extra = nullptr;
}

void vokMarkupTableFree(VOKMarkupEntry* table, UInt32 count) {
  if (!table) return;
  for (UInt32 i = 0; i < count; ++i) vokMarkupEntryRelease(&table[i]);
  std::free(table);
}

}  // namespace zel
