/*
 * Splits the URI's path at its first comma: "image/png;base64,AAAA" gives media type "image/png",
 * a set base64 flag and "AAAA" as the data.
 */
#include "Filters/DataURI.h"

#include "Common/Exception.h"

namespace zel {

DataURI::DataURI(StringRef text) : URI(text, e_trim_drive_slash) {
  ZEL_VERIFY_AT(Authority().empty(), __LINE__, __FILE__, "DataURI", "Invalid data URI");
  StringRef path = Path();
  StringRef media = path.UpToChar(',');
  ZEL_VERIFY_AT(path.Consume(','), __LINE__, __FILE__, "DataURI", "Invalid data URI");
  m_base64 = media.ConsumeSuffix(";base64");
  m_media_type = media;
  m_data = path;
}

}  // namespace zel
