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

// Adds low..high, every number or only those of one parity (step 2 from the
// first matching number), and at most `limit` numbers.
void AddRange(std::set<Int32>& pages, Int64 low, Int64 high, int parity, Int64 limit) {
  if (parity == 2 && low % 2 != 0) ++low;
  if (parity == 1 && low % 2 == 0) ++low;
  const Int64 step = parity == 0 ? 1 : 2;
  Int64 added = 0;
  for (Int64 n = low; n <= high && added < limit; n += step, ++added) pages.insert(static_cast<Int32>(n));
}

[[noreturn]] void ThrowSyntax(const char* condition, int line, const std::string& item) {
  throw Common::Exception(condition, line, "misc", "ParsePages", "Incorrect Syntax for Pagelist %s",
                          item.c_str());
}

}  // namespace

void ParsePages(const std::string& list, std::set<Int32>& pages, Int32 page_count) {
  pages.clear();
  const Int64 limit = std::max<Int32>(page_count, 0);
  for (const std::string& item : SplitItems(list)) {
    const size_t dash = item.find('-');
    if (dash == std::string::npos) {
      if (item == "e" || item == "E" || item == "even") {
        AddRange(pages, 2, page_count, 2, limit);
        continue;
      }
      if (item == "o" || item == "O" || item == "odd") {
        AddRange(pages, 1, page_count, 1, limit);
        continue;
      }
      const Int32 page_num = ToNumber(item);
      if (page_num <= 0) ThrowSyntax("(page_num>0)", __LINE__, item);
      pages.insert(page_num);
      continue;
    }
    if (item == "-") {
      AddRange(pages, 1, page_count, 0, limit);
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
    AddRange(pages, std::min(r1, r2), std::max(r1, r2), parity, limit);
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
