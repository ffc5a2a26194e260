#include "SDF/Number.h"

#include <cmath>
#include <cstring>
#include <string>

#include "Filters/FilterWriter.h"
#include "SDF/ObjHasher.h"
#include "SDF/ObjVisitor.h"
#include "SDF/WriteContext.h"

namespace zel {
namespace SDF {

namespace {

// The PDF form of a number. Values that are not finite have no PDF form;
// they are written as the nearest value the lexer reads back as a number.
const char* FormatNumber(char* buf, std::size_t size, double v) {
  if (std::isnan(v)) v = 0.0;
  if (std::isinf(v)) v = v > 0 ? 3.4028234663852886e38 : -3.4028234663852886e38;
  // The formatter fills the buffer up to its end: keep the last byte for
  // the terminating zero.
  buf[size - 1] = 0;
  const char* text = Filters::FormatRealNumber(buf, size - 1, v);
  return text ? text : "0";
}

}  // namespace

void Number::Accept(ObjVisitor& visitor) { visitor.VisitNumber(*this); }
Obj* Number::Clone() const { return new Number(m_value); }

void Number::Write(Filters::FilterWriter& writer, WriteContext* ctx) {
  if (ctx) {
    std::string text;
    if (ctx->FindOriginalNumberText(*this, text)) {
      writer.WriteBytes(StringRef(text));
      return;
    }
  }
  char buf[64];
  writer.WriteString(FormatNumber(buf, sizeof(buf), m_value));
}

void Number::SetNumber(double value) {
  if (value == m_value) return;
  m_value = value;
  SetDirty(true, nullptr);
}

void Number::HashFeed(ObjHasher& hasher) {
  hasher.FeedUInt32(e_number);
  char buf[64];
  // Negative zero hashes as zero.
  const char* text = FormatNumber(buf, sizeof(buf), m_value == 0.0 ? 0.0 : m_value);
  hasher.Feed(text, std::strlen(text));
}

OriginalStringNumber::OriginalStringNumber(double value, StringRef text) : Number(value) {
  if (!text.empty()) {
    m_text.Allocate(static_cast<UInt32>(text.size()));
    std::memcpy(m_text.Data(), text.Data(), text.size());
  }
}

}  // namespace SDF
}  // namespace zel
