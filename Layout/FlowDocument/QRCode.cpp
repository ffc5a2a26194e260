/*
 * Turns the extra properties of an image into a request and a text into a grid of QR modules.
 * QRRequestOfImage only reads values and checks none of them; EncodeQRSymbol checks the level and
 * the text before it calls the encoder, and reports failures through Fail. QRModuleCount runs a
 * complete encoding just to learn the side, so a caller that needs the modules too encodes twice.
 */
#include "Layout/FlowDocument/QRCode.h"

#include <exception>
#include <string>

#include <qrcodegen.hpp>

#include "Layout/FlowDocument/FlowContract.h"
#include "Layout/FlowDocument/SimpleImage.h"

namespace zel {
namespace Layout {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  throw LayoutException("QR code", __LINE__, "Layout/FlowDocument/QRCode", "QRModuleCount", message.c_str(),
                        Common::Exception::Code(0));
}

// An extra property read as an integer: absent gives `absent`, a number its
// value, any other type 0.
Int32 ExtraInteger(const PropertyContainer::Entry* e, Int32 absent) {
  if (e == nullptr) return absent;
  if (e->tag != PropertyValue::kNumber) return 0;
  const PropertyValue v = PropertyValue::Number(e->number);
  return v.AsInt32();
}

// A colour property: absent gives `absent`, a number its 32 bits, any
// other type 0.
UInt32 ExtraColor(const PropertyContainer::Entry* e, UInt32 absent) {
  if (e == nullptr) return absent;
  if (e->tag != PropertyValue::kNumber) return 0;
  return PropertyValue::Number(e->number).AsUInt32Bits();
}

}  // namespace

QRRequest QRRequestOfImage(const iImage& image) {
  QRRequest r;
  const PropertyContainer::Entry* text = image.FindExtraProperty(Key::QRCodeData);
  if (text != nullptr && text->tag == PropertyValue::kText) r.text = StringRef(text->bytes);
  r.ecc_level = ExtraInteger(image.FindExtraProperty(Key::ECCLevel), 2);
  r.quiet_zone = ExtraInteger(image.FindExtraProperty(Key::Borders), 4);
  // The default colours come from the fresh request itself, so they are stated only in QRRequest.
  r.background = ExtraColor(image.FindExtraProperty(Key::Background), r.background);
  r.foreground = ExtraColor(image.FindExtraProperty(Key::Foreground), r.foreground);
  return r;
}

QRSymbol EncodeQRSymbol(StringRef text, Int32 ecc_level) {
  using qrcodegen::QrCode;
  static const QrCode::Ecc kLevels[4] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE,
                                         QrCode::Ecc::HIGH};
  // Must precede the table lookup below, which has four entries. Both checks stand outside the try
  // block, so their exceptions are not wrapped a second time.
  if (ecc_level < 0 || ecc_level > 3) Fail("error correction level " + std::to_string(ecc_level) + " is not 0 to 3");
  // The encoder reads a NUL-terminated text: an embedded NUL would cut it.
  if (text.Contains('\0')) Fail("QR text holds a NUL byte");
  QRSymbol symbol;
  try {
    const std::string copy = text.ToStdString();
    // The level is a minimum: encodeText raises it when the text still fits the same symbol size.
    const QrCode code = QrCode::encodeText(copy.c_str(), kLevels[ecc_level]);
    symbol.size = code.getSize();
    symbol.dark.resize(static_cast<std::size_t>(symbol.size) * static_cast<std::size_t>(symbol.size));
    // Row by row, as IsDark reads it: with a side of 21, column 3 of row 2 is at 2 * 21 + 3 = 45.
    // getModule takes the column first.
    for (Int32 y = 0; y < symbol.size; ++y)
      for (Int32 x = 0; x < symbol.size; ++x)
        symbol.dark[static_cast<std::size_t>(y) * static_cast<std::size_t>(symbol.size) + static_cast<std::size_t>(x)] =
            code.getModule(x, y);
  } catch (const std::exception& e) {
    // The encoder's own exceptions become the layout engine's.
    Fail(std::string("QR text cannot be encoded: ") + e.what());
  }
  return symbol;
}

Int32 QRModuleCount(StringRef text, Int32 ecc_level, Int32 quiet_zone) {
  const Int32 size = EncodeQRSymbol(text, ecc_level).size;
  const Int64 zone = quiet_zone < 0 ? 0 : quiet_zone;
  // The zone lies on both sides, so a side of 21 with a zone of 4 gives 29. The sum is 64-bit
  // because doubling a large zone would overflow 32 bits.
  const Int64 total = size + 2 * zone;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Int32>(total);
}

}  // namespace Layout
}  // namespace zel
