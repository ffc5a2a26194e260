#include "global/VokProgress.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "global/Istr.h"
#include "global/VokError.h"

namespace zel {
namespace {

std::clock_t (*g_clock)() = nullptr;
std::clock_t g_last_report = 0;
std::clock_t g_last_poll = 0;

std::clock_t Now() { return g_clock ? g_clock() : std::clock(); }

// Cuts UTF-8 text after max code points.
void CutCodePoints(char* s, std::size_t max) {
  std::size_t count = 0;
  for (char* p = s; *p; ++p) {
    if ((static_cast<Byte>(*p) & 0xC0) != 0x80 && count++ == max) {
      *p = 0;
      return;
    }
  }
}

}  // namespace

void vokSetProgressClock(std::clock_t (*clock)()) {
  g_clock = clock;
  g_last_report = 0;
  g_last_poll = 0;
}

void vokProgress(VOKProgress* progress, Int32 value, const char* format, ...) {
  const std::clock_t now = Now();
  if (now - g_last_report <= kVokProgressInterval) return;
  g_last_report = now;
  char text[1600];
  text[0] = 0;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  if (!progress || !progress->report) {
    vokLog(vokGlobal().log, "%s", text);
    return;
  }
  // The reporter gets at most 399 characters.
  CutCodePoints(text, 399);
  if (std::strcmp(text, progress->last_text) == 0) return;
  progress->report(progress->user, value, text);
  // Kept as at most 1023 bytes, cut before a whole character.
  std::size_t keep = std::strlen(text);
  if (keep >= sizeof progress->last_text) {
    keep = sizeof progress->last_text - 1;
    while (keep > 0 && (static_cast<Byte>(text[keep]) & 0xC0) == 0x80) --keep;
  }
  std::memcpy(progress->last_text, text, keep);
  progress->last_text[keep] = 0;
  if (progress->cancelled) {
    VOK_SET_ERROR(kVokErrCancelled, "User cancelled operation");
  } else if (now - g_last_poll > kVokProgressInterval) {
    g_last_poll = now;
    if (progress->poll && progress->poll(progress->user)) {
      progress->cancelled = 1;
      VOK_SET_ERROR(kVokErrCancelled, "User cancelled operation");
    }
  }
}

void vokProgressFree(VOKProgress* progress) {
  if (!progress) return;
  if (progress->release) progress->release(progress->user);
  std::memset(progress, 0, sizeof *progress);
  std::free(progress);
}

}  // namespace zel
