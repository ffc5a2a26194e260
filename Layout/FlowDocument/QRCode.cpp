#include "Layout/FlowDocument/QRCode.h"

#include <exception>
#include <string>

#include <qrcodegen.hpp>

#include "Layout/FlowDocument/FlowContract.h"

namespace zel {
namespace Layout {
namespace {

[[noreturn]] void Fail(const std::string& message) {
  throw LayoutException("QR code", __LINE__, "Layout/FlowDocument/QRCode", "QRModuleCount", message.c_str(),
                        Common::Exception::Code(0));
}

}  // namespace

Int32 QRModuleCount(StringRef text, Int32 ecc_level, Int32 quiet_zone) {
  using qrcodegen::QrCode;
  static const QrCode::Ecc kLevels[4] = {QrCode::Ecc::LOW, QrCode::Ecc::MEDIUM, QrCode::Ecc::QUARTILE,
                                         QrCode::Ecc::HIGH};
  if (ecc_level < 0 || ecc_level > 3) Fail("error correction level " + std::to_string(ecc_level) + " is not 0 to 3");
  // The encoder reads a NUL-terminated text: an embedded NUL would cut it.
  if (text.Contains('\0')) Fail("QR text holds a NUL byte");
  Int32 size = 0;
  try {
    const std::string copy = text.ToStdString();
    size = QrCode::encodeText(copy.c_str(), kLevels[ecc_level]).getSize();
  } catch (const std::exception& e) {
    // The encoder's own exceptions become the layout engine's.
    Fail(std::string("QR text cannot be encoded: ") + e.what());
  }
  const Int64 zone = quiet_zone < 0 ? 0 : quiet_zone;
  const Int64 total = size + 2 * zone;
  return total > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<Int32>(total);
}

}  // namespace Layout
}  // namespace zel
