// The output block of a text run: pieces of every size on both sides of the
// block's capacity, and numbers, reach the writer whole and in order.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "Common/Exception.h"
#include "Filters/FilterWriter.h"
#include "Filters/MemoryFilter.h"
#include "converter/TextBlock.h"

namespace zel {
namespace dravik {
namespace {

std::string Written(Filters::MemoryFilter& memory) {
  return std::string(reinterpret_cast<const char*>(memory.GetBufferStart()), memory.Count());
}

std::string G5(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.5g", v);
  return text;
}

TEST(TextBlock, PiecesAndNumbersArriveInOrder) {
  Filters::MemoryFilter memory(64, false);
  Filters::FilterWriter writer(&memory);
  std::string want;
  {
    TextBlock out(writer);
    std::mt19937 random(7);
    // Sizes around the capacity (2048) and beyond it, between short ones.
    const std::size_t sizes[] = {0, 1, 2047, 1, 2048, 3, 2049, 5000, 17, 2040, 9, 1};
    for (std::size_t n : sizes) {
      std::string piece(n, '\0');
      for (char& c : piece) c = static_cast<char>('a' + random() % 26);
      out.Put(piece.data(), piece.size());
      want += piece;
      const double v = std::ldexp(static_cast<double>(random()), -16) - 30000.0;
      out.PutNumber(v);
      want += G5(v);
      out.Put(',');
      want += ',';
    }
    out.PutLiteral("</tspan>");
    want += "</tspan>";
    out.Flush();
  }
  writer.Flush();
  EXPECT_EQ(Written(memory), want);
}

// A block over a writer with room fills the writer's window in place; the
// bytes written before the block stay ahead of it, those written between
// its flushes and after it follow in order, and a block that is never
// flushed leaves nothing.
TEST(TextBlock, WritesInPlaceBetweenOtherOutput) {
  Filters::MemoryFilter memory(1 << 16, false);
  Filters::FilterWriter writer(&memory);
  writer.WriteString("<text>");
  {
    TextBlock lost(writer);
    lost.PutLiteral("never flushed");
  }
  {
    TextBlock out(writer);
    out.PutLiteral("<tspan x=\"");
    out.PutNumber(12.5);
    out.PutNumber(',', -3);
    out.Put('"');
    out.Flush();
    writer.WriteString(" dy=\"1\"");
    out.Put('>');
    out.Flush();
  }
  writer.WriteString("</text>");
  writer.Flush();
  EXPECT_EQ(Written(memory), "<text><tspan x=\"12.5,-3\" dy=\"1\"></text>");
}

// Output written past an open block would be overwritten by it: the block
// refuses to commit instead.
TEST(TextBlock, RefusesOutputWrittenWhileOpen) {
  Filters::MemoryFilter memory(1 << 16, false);
  Filters::FilterWriter writer(&memory);
  TextBlock out(writer);
  out.PutLiteral("<tspan>");
  writer.WriteString("elsewhere");
  EXPECT_THROW(out.Flush(), Common::Exception);
}

// A memo writes the number it was last given as it was formatted, and any
// other number (negative zero too) afresh.
TEST(TextBlock, NumberMemoFollowsEveryChange) {
  Filters::MemoryFilter memory(64, false);
  Filters::FilterWriter writer(&memory);
  TextBlock out(writer);
  NumberMemo memo;
  for (double v : {0.0, -0.0, -0.0, 0.0, 12.345678, 12.345678, 12.3457, 1e300}) {
    memo.Put(out, v);
    out.Put(' ');
  }
  out.Flush();
  writer.Flush();
  EXPECT_EQ(Written(memory), "0 -0 -0 0 12.346 12.346 12.346 1e+300 ");
}

}  // namespace
}  // namespace dravik
}  // namespace zel
