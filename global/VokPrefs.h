// The engine's preference store: named sections of key/value pairs whose
// values are 16-bit strings owned by the store. A key occurs once per
// section (keys compare ignoring case), except in the section "FILTER:",
// which keeps every value in the order set.
#pragma once

#include "Common/BasicTypes.h"
#include "global/Istr.h"

namespace zel {

struct VOKPrefsEntry {
  char key[32];
  istr value;
  VOKPrefsEntry* next;
};

struct VOKPrefsSection {
  char name[60];
  VOKPrefsEntry* entries;
  VOKPrefsSection* next;
};

struct VOKPrefs {
  VOKPrefsSection* sections;  // newest first
};

VOKPrefs* vokPrefsCreate();
// Takes the value (also on failure, when it stays with the caller: 4).
UInt32 vokPrefsSet(VOKPrefs* prefs, const char* section, const char* key, istr value);
UInt32 vokPrefsSetIstr(VOKPrefs* prefs, const char* section, const char* key, cistr value);
UInt32 vokPrefsSetString(VOKPrefs* prefs, const char* section, const char* key, const char* utf8);
UInt32 vokPrefsSetInt(VOKPrefs* prefs, const char* section, const char* key, Int32 value);
UInt32 vokPrefsSetBool(VOKPrefs* prefs, const char* section, const char* key, bool value);
const VOKPrefsSection* vokPrefsFindSection(const VOKPrefs* prefs, const char* section);
// The first value of the key in the section, or null.
cistr vokPrefsGet(const VOKPrefs* prefs, const char* section, const char* key);
void vokPrefsFree(VOKPrefs* prefs);

// One kind of the text export's private markup.
struct VOKMarkupEntry {
  istr name;
  istr start;
  istr end;
  istr extra;
  Int32 nesting;
};
inline constexpr UInt32 kVokMarkupKinds = 33;
// Writes the 33 markup sections ("BOLD MARKUP" ... "HREF MARKUP").
void vokMarkupTableToPrefs(const VOKMarkupEntry* table, VOKPrefs* prefs);
void vokMarkupEntryRelease(VOKMarkupEntry* entry);
void vokMarkupTableFree(VOKMarkupEntry* table, UInt32 count);
const char* vokMarkupSectionName(UInt32 kind);

}  // namespace zel
