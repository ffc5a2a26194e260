#include "tool/PageList.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "Common/Exception.h"

namespace zel {
namespace dravik {
namespace {

// Comma-separated items with the empty ones dropped.
std::vector<std::string> SplitItems(const std::string& text) {
  std::vector<std::string> items;
  std::string current;
  for (char c : text) {
    if (c == ',') {
      if (!current.empty()) items.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) items.push_back(current);
  return items;
}

// strtol in base 10, saturated to 32 bits; 0 when no number starts the text.
Int32 ToNumber(const std::string& text) {
  const long v = std::strtol(text.c_str(), nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return static_cast<Int32>(v);
}

// Adds low..high: every number, or only those of one parity (1 odd,
// 2 even).
void AddRange(PageSet& pages, Int64 low, Int64 high, int parity) {
  if (parity == 2 && low % 2 != 0) ++low;
  if (parity == 1 && low % 2 == 0) ++low;
  if (low > high) return;
  const Int32 step = parity == 0 ? 1 : 2;
  pages.AddRun(static_cast<Int32>(low), static_cast<Int32>(high), step);
}

[[noreturn]] void ThrowSyntax(const char* condition, int line, const std::string& item) {
  throw Common::Exception(condition, line, "misc", "ParsePages", "Incorrect Syntax for Pagelist %s",
                          item.c_str());
}

}  // namespace

void PageSet::Add(Int32 page) { m_singles.insert(page); }

void PageSet::AddRun(Int32 first, Int32 last, Int32 step) {
  if (first > last || step < 1) return;
  if (first == last) {
    Add(first);
    return;
  }
  // The last member, so that Last() needs no arithmetic.
  last = static_cast<Int32>(first + (static_cast<Int64>(last) - first) / step * step);
  m_runs.push_back({first, last, step});
}

Int32 PageSet::Next(Int32 after) const {
  Int64 best = 0;
  const auto single = m_singles.upper_bound(after);
  if (single != m_singles.end()) best = *single;
  for (const Run& r : m_runs) {
    if (r.last <= after) continue;
    Int64 candidate = r.first;
    if (candidate <= after) candidate += ((static_cast<Int64>(after) - r.first) / r.step + 1) * r.step;
    if (best == 0 || candidate < best) best = candidate;
  }
  return static_cast<Int32>(best);
}

Int32 PageSet::Last() const {
  Int32 last = m_singles.empty() ? 0 : *m_singles.rbegin();
  for (const Run& r : m_runs) last = std::max(last, r.last);
  return last;
}

void ParsePages(const std::string& list, PageSet& pages, Int32 page_count) {
  pages.Clear();
  for (const std::string& item : SplitItems(list)) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (item == "e" || item == "E" || item == "even") {
        AddRange(pages, 2, page_count, 2);
        continue;
      }
      if (item == "o" || item == "O" || item == "odd") {
        AddRange(pages, 1, page_count, 1);
        continue;
      }
      const Int32 page_num = ToNumber(item);
      if (page_num <= 0) ThrowSyntax("(page_num>0)", __LINE__, item);
      pages.Add(page_num);
      continue;
    }
    if (item == "-") {
      AddRange(pages, 1, page_count, 0);
      continue;
    }
    const std::string head = item.substr(0, dash);
    const std::string tail = item.substr(dash + 1);
    Int32 r1 = head.empty() ? 1 : ToNumber(head);
    Int32 r2 = tail.empty() ? page_count : ToNumber(tail);
    if (!tail.empty() && r2 > page_count) {
      if (r1 > page_count) continue;
      r2 = page_count;
    }
    if (r1 <= 0 || r2 <= 0) ThrowSyntax("(r1>0 && r2>0)", __LINE__, item);
    int parity = 0;
    if (tail.find("even") != std::string::npos || tail.find('e') != std::string::npos ||
        tail.find('E') != std::string::npos)
      parity = 2;
    else if (tail.find("odd") != std::string::npos || tail.find('o') != std::string::npos ||
             tail.find('O') != std::string::npos)
      parity = 1;
    AddRange(pages, std::min(r1, r2), std::max(r1, r2), parity);
  }
}

bool ParseCropOption(const std::string& text, Common::Rect& rect) {
  double v[4] = {0, 0, 0, 0};
  int count = 0;
  for (const std::string& item : SplitItems(text)) {
    if (count == 4) break;
    v[count++] = std::strtod(item.c_str(), nullptr);
  }
  rect.x1 = v[0];
  rect.y1 = v[1];
  rect.x2 = v[2];
  rect.y2 = v[3];
  if (count < 4) return false;
  if (rect.x1 > rect.x2) std::swap(rect.x1, rect.x2);
  if (rect.y1 > rect.y2) std::swap(rect.y1, rect.y2);
  return true;
}

}  // namespace dravik
}  // namespace zel
