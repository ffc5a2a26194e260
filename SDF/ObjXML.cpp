/*
 * Writes object trees as XML and makes single objects back from element names. ExportXML recurses
 * through the tree: scalars become elements with a VAL attribute, containers open an element and
 * export their children into it, and string or stream bytes go through WriteDataElement.
 * Attributes are added before the element that carries them is begun, so KEY and VAL always
 * precede BeginChild or CreateChild. One set of references in progress is handed down the whole
 * recursion to stop cycles, and NestingGuard accompanies each descent.
 */
#include "SDF/ObjXML.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Common/Exception.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/FilterReader.h"
#include "Filters/XMLElementWriter.h"
#include "SDF/NestingGuard.h"
#include "SDF/Objects.h"

namespace zel {
namespace SDF {

namespace {
bool IsSafeByte(Byte b) {
  if (b == 9 || b == 10 || b == 13) return true;
  return b >= 0x20 && b <= 0x7E && b != '"' && b != '&' && b != '<' && b != '>';
}

// True when the value lies within the 32-bit range and equals its
// integer part up to the relative machine precision.
bool NearlyInteger(double v, Int32& out) {
  // Written as a negated range test so that NaN, which fails each comparison, is refused too; it
  // also keeps the cast below within range.
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  const double t = std::trunc(v);
  // The value is compared with its truncated part, not the nearest integer: 3.0 gives 3, while
  // 2.9999999999999996 truncates to 2, differs by almost 1 and is refused. Zero passes because 0 >
  // 0 is false.
  if (std::fabs(v - t) > DBL_EPSILON * std::fabs(v)) return false;
  out = static_cast<Int32>(t);
  return true;
}

void WriteBytesElement(Filters::XmlWriter& writer, const char* name, const std::vector<Byte>& bytes, bool with_mode,
                       XMLDataEncoding encoding) {
  Filters::ExtBufInputFilter content(bytes.data(), bytes.size());
  WriteDataElement(writer, name, content, with_mode, encoding);
}
}  // namespace

bool IsSafeXMLText(const Byte* bytes, UInt64 count) {
  // Callers probe with a 4096-byte buffer, so a full buffer fails here and longer content is never
  // judged by its beginning alone.
  if (count > 4095) return false;
  for (UInt64 i = 0; i < count; ++i) {
    if (!IsSafeByte(bytes[i])) return false;
  }
  return true;
}

void WriteDataElement(Filters::XmlWriter& writer, const char* name, Filters::Filter& content, bool with_mode,
                      XMLDataEncoding encoding) {
  if (encoding == e_xml_auto) {
    // Decide over the whole content (at most 4096 bytes are needed).
    Filters::Filter::Ptr probe = content.CreateInputIterator();
    std::vector<Byte> head(4096);
    std::size_t n = 0;
    if (probe) {
      Filters::FilterReader r(probe.get());
      n = r.Read(head.data(), head.size());
    }
    // Without a probe the content cannot be judged, so it goes out as hex, which can carry any
    // byte.
    encoding = probe && IsSafeXMLText(head.data(), n) ? e_xml_ascii : e_xml_hex;
  }
  const bool hex = encoding == e_xml_hex;
  if (with_mode) writer.AddAttribute("MODE", hex ? "RAW" : "FILTERED");
  writer.AddAttribute("ENCODING", hex ? "HEX" : "ASCII");
  Filters::FilterReader reader(content);
  writer.CreateChild(name, reader, hex, true);
}

// KEY is added once, before the kind of object is looked at, so whichever element is begun next
// carries it. For a reference that is the element of its target, or the NULL that replaces a
// cycle.
void Obj::ExportXML(Filters::XmlWriter& writer, const char* key, ObjInProgressSet& in_progress) {
  if (key) writer.AddAttribute("KEY", key);
  if (IsIndirect()) {
    // A reference met again inside its own export would never end.
    if (!in_progress.insert(this).second) {
      writer.BeginChild("NULL").EndChild();
      return;
    }
    Obj* target = static_cast<Indirect*>(this)->GetRefObj();
    NestingGuard guard("export");
    try {
      // The key is passed as null because KEY has been added already; passing it on would add it
      // twice.
      target->ExportXML(writer, nullptr, in_progress);
    } catch (...) {
      // The set holds just the references being exported at this moment. Removing the entry on
      // failure as well as on success lets the same reference be written in full again elsewhere
      // in the tree.
      in_progress.erase(this);
      throw;
    }
    in_progress.erase(this);
    return;
  }
  switch (GetType()) {
    case e_bool:
      writer.AddAttribute("VAL", GetBool() ? "true" : "false");
      writer.BeginChild("BOOL").EndChild();
      return;
    case e_number: {
      char buf[64];
      Int32 i = 0;
      if (NearlyInteger(GetNumber(), i)) {
        std::snprintf(buf, sizeof(buf), "%d", i);
        writer.AddAttribute("VAL", buf);
        writer.BeginChild("INT").EndChild();
      } else {
        // The first snprintf only measures; one byte more holds the terminator. The fixed buffer
        // would not do: 1e300 printed with %f takes 308 characters.
        std::vector<char> big(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%f", GetNumber())) + 1);
        std::snprintf(big.data(), big.size(), "%f", GetNumber());
        writer.AddAttribute("VAL", big.data());
        writer.BeginChild("FIXED").EndChild();
      }
      return;
    }
    case e_name:
      writer.AddAttribute("VAL", GetName());
      writer.BeginChild("NAME").EndChild();
      return;
    case e_null:
      writer.BeginChild("NULL").EndChild();
      return;
    case e_string: {
      const std::string text = GetAsPDFText();
      WriteBytesElement(writer, "STRING", std::vector<Byte>(text.begin(), text.end()), false, e_xml_auto);
      return;
    }
    case e_array: {
      NestingGuard guard("export");
      writer.BeginChild("ARRAY");
      for (UInt32 i = 0; i < Size(); ++i) {
        if (Obj* e = GetAt(i)) e->ExportXML(writer, nullptr, in_progress);
      }
      writer.EndChild();
      return;
    }
    case e_dict:
    case e_stream: {
      NestingGuard guard("export");
      const bool stream = GetType() == e_stream;
      writer.BeginChild(stream ? "STREAM" : "DICT");
      for (auto it = DictBegin(); it != DictEnd(); ++it) it->second->ExportXML(writer, it->first->GetName(), in_progress);
      if (stream) {
        // Decoded data that is short safe text is written as it reads;
        // anything else (or data that cannot be decoded) as the raw bytes.
        std::vector<Byte> bytes(4096);
        // Stays false when decoding throws, which leads to the raw branch below.
        bool text = false;
        try {
          Filters::Filter::Ptr decoded = GetDecodedStream();
          Filters::FilterReader r(decoded.get());
          bytes.resize(r.Read(bytes.data(), bytes.size()));
          text = IsSafeXMLText(bytes.data(), bytes.size());
        } catch (const Common::Exception&) {
          text = false;
        }
        if (!text) {
          // Drops the decoded bytes, or the 4096 zero bytes still there when decoding threw,
          // before the raw data is read into the same vector.
          bytes.clear();
          Filters::Filter::Ptr raw = GetRawStream(true);
          Filters::FilterReader r(raw.get());
          r.ReadAll(bytes);
        }
        // The encoding is fixed here and not left to e_xml_auto: raw data that happens to look
        // like plain text must still be marked RAW and written as hex.
        WriteBytesElement(writer, "DATA", bytes, true, text ? e_xml_ascii : e_xml_hex);
      }
      writer.EndChild();
      return;
    }
    default:
      IllegalFunctionException(this, "ExportXML");
  }
}

// Only BOOL, INT, FIXED and NAME use the value text. INT and FIXED need a number in it, since
// std::stoi and std::stod throw on empty or non-numeric text; for BOOL, anything but "true" reads
// as false.
Obj* CreateObjFromXMLElement(const char* element, const char* val, bool& data_follows) {
  data_follows = false;
  const std::string v = val ? val : "";
  if (!std::strcmp(element, "BOOL")) return new Bool(v == "true");
  if (!std::strcmp(element, "INT")) return new Number(std::stoi(v, nullptr, 10));
  if (!std::strcmp(element, "FIXED")) return new Number(std::stod(v));
  if (!std::strcmp(element, "NAME")) return new Name(v.c_str());
  if (!std::strcmp(element, "NULL")) return new Null();
  if (!std::strcmp(element, "STRING")) return new Str();
  if (!std::strcmp(element, "ARRAY")) return new Array();
  // A stream starts as its dictionary; the reader makes the stream when its
  // data has been read.
  if (!std::strcmp(element, "DICT") || !std::strcmp(element, "STREAM")) return CreateEmptyDict().release();
  if (!std::strcmp(element, "DATA")) {
    // The Null returned with this flag only holds the place of the element; it does not carry the
    // data.
    data_follows = true;
    return new Null();
  }
  return nullptr;
}

}  // namespace SDF
}  // namespace zel
