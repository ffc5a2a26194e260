// A data: URI split into media type, base64 flag and payload (the payload
// already percent-decoded, not yet base64-decoded).
#pragma once

#include "Filters/URI.h"

namespace zel {

class DataURI : public URI {
 public:
  // Throws Common::Exception "Invalid data URI" for an authority or a
  // missing ','.
  explicit DataURI(StringRef text);

  StringRef MediaType() const noexcept { return m_media_type; }
  bool IsBase64() const noexcept { return m_base64; }
  StringRef Data() const noexcept { return m_data; }

 private:
  StringRef m_media_type;
  bool m_base64 = false;
  StringRef m_data;
};

}  // namespace zel
