#include "Common/Network/HttpMessage.h"

#include <boost/lexical_cast.hpp>

#include <cstring>
#include <stdexcept>

#include "Common/HexDigit.h"
#include "Common/Network/UriParserLibrary.h"

namespace zel {
namespace Network {

namespace {

inline unsigned char LowerAscii(unsigned char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

inline bool IsHexDigit(char c) noexcept { return Common::HexDigitValue(static_cast<unsigned char>(c)) >= 0; }

// Bytes that may stand in a URL as they are; everything else is encoded.
bool KeepsUnencoded(unsigned char c) noexcept {
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
      return false;
    default:
      return true;
  }
}

// The URL text made fit for the wire, or a throw for CR, LF and NUL.
std::string WireSafeUrl(StringRef url) {
  static const char kHex[] = "0123456789ABCDEF";
  if (HasLineBreakOrNul(url))
    throw std::invalid_argument("URL holds CR, LF or NUL: refused.");
  std::string out;
  out.reserve(url.size());
  for (UInt32 i = 0; i < url.size(); ++i) {
    const auto c = static_cast<unsigned char>(url[i]);
    const bool escape_ok =
        c == '%' && i + 2 < url.size() && IsHexDigit(url[i + 1]) && IsHexDigit(url[i + 2]);
    if ((c != '%' && KeepsUnencoded(c)) || escape_ok) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string RangeText(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr) return {};
  return std::string(range.first, range.afterLast);
}

}  // namespace

bool header_name_less::operator()(const std::string& a, const std::string& b) const noexcept {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = LowerAscii(static_cast<unsigned char>(a[i]));
    const unsigned char y = LowerAscii(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool EqualsIgnoreAsciiCase(StringRef a, StringRef b) noexcept {
  if (a.size() != b.size()) return false;
  for (UInt32 i = 0; i < a.size(); ++i)
    if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool HasLineBreakOrNul(StringRef text) noexcept {
  for (char c : text)
    if (c == '\r' || c == '\n' || c == '\0') return true;
  return false;
}

void CheckHeaderSafe(StringRef name, StringRef value) {
  if (HasLineBreakOrNul(name))
    throw std::invalid_argument("Header name holds CR, LF or NUL: refused.");
  if (HasLineBreakOrNul(value))
    throw std::invalid_argument("Header value of '" + name.ToStdString() +
                                "' holds CR, LF or NUL: refused.");
}

request_message::request_message(StringRef url) { set_uri(url); }

void request_message::set_uri(StringRef url) {
  std::string text = WireSafeUrl(url);
  ParsedUri parsed;
  if (!parsed.Parse(text.data(), text.data() + text.size()))
    throw std::invalid_argument("Invalid URL: '" + text + "'.");
  const UriUriA& u = *parsed.operator->();
  // The parser points empty parts at storage of its own: only ranges inside
  // the text are taken from it; the boundaries come from the text itself.
  const char* begin = text.data();
  const char* end = begin + text.size();
  auto inside = [&](const UriTextRangeA& r) {
    return r.first != nullptr && r.first >= begin && r.afterLast <= end && r.first < r.afterLast;
  };
  std::string scheme = inside(u.scheme) ? RangeText(u.scheme) : std::string();
  std::string host = inside(u.hostText) ? RangeText(u.hostText) : std::string();
  std::string port = inside(u.portText) ? RangeText(u.portText) : std::string();
  if (!host.empty() && (u.hostData.ip6 != nullptr || u.hostData.ipFuture.first != nullptr))
    host = "[" + host + "]";

  const char* p = begin;
  if (!scheme.empty()) p += scheme.size() + 1;
  if (end - p >= 2 && p[0] == '/' && p[1] == '/') {
    p += 2;
    while (p != end && *p != '/' && *p != '?' && *p != '#') ++p;
  }
  const char* path_begin = p;
  while (p != end && *p != '?' && *p != '#') ++p;
  std::string path(path_begin, p);
  std::string query, fragment;
  if (p != end && *p == '?') {
    const char* query_begin = ++p;
    while (p != end && *p != '#') ++p;
    query.assign(query_begin, p);
  }
  if (p != end && *p == '#') fragment.assign(p + 1, end);

  m_uri = std::move(text);
  m_scheme = std::move(scheme);
  m_host = std::move(host);
  m_port = std::move(port);
  m_path = std::move(path);
  m_query = std::move(query);
  m_fragment = std::move(fragment);
}

std::string request_message::connect_host() const {
  if (m_host.size() >= 2 && m_host.front() == '[' && m_host.back() == ']')
    return m_host.substr(1, m_host.size() - 2);
  return m_host;
}

bool request_message::is_https() const noexcept { return EqualsIgnoreAsciiCase(m_scheme, "https"); }

void add_header(message_base& message, StringRef name, StringRef value) {
  message.headers.emplace(name.ToStdString(), value.ToStdString());
}

std::pair<header_map::const_iterator, header_map::const_iterator> find_headers(
    const message_base& message, const std::string& name) {
  return message.headers.equal_range(name);
}

const std::string* find_first_header(const message_base& message, const std::string& name) {
  const auto it = message.headers.lower_bound(name);
  if (it == message.headers.end() || header_name_less()(name, it->first)) return nullptr;
  return &it->second;
}

void remove_headers(message_base& message, const std::string& name) { message.headers.erase(name); }

UInt16 effective_port(const request_message& request) {
  if (!request.port().empty()) return boost::lexical_cast<UInt16>(request.port());
  return request.is_https() ? 443 : 80;
}

void serialize_request(const request_message& request, StringRef method, unsigned major,
                       unsigned minor, std::string& sink) {
  if (HasLineBreakOrNul(method) || method.Contains(' '))
    throw std::invalid_argument("Request method holds a space, CR, LF or NUL: refused.");
  sink.append(method.Data(), method.size());
  sink.push_back(' ');
  const std::string& path = request.path();
  if (path.empty() || path.front() != '/') sink.push_back('/');
  sink.append(path);
  if (!request.query().empty()) {
    sink.push_back('?');
    sink.append(request.query());
  }
  sink.append(" HTTP/");
  sink.append(std::to_string(major));
  sink.push_back('.');
  sink.append(std::to_string(minor));
  sink.append("\r\n");

  bool has_host = false, has_accept = false, has_encoding = false, has_connection = false;
  for (const auto& [name, value] : request.headers) {
    CheckHeaderSafe(name, value);
    if (EqualsIgnoreAsciiCase(name, "Host")) has_host = true;
    else if (EqualsIgnoreAsciiCase(name, "Accept")) has_accept = true;
    else if (EqualsIgnoreAsciiCase(name, "Accept-Encoding")) has_encoding = true;
    else if (EqualsIgnoreAsciiCase(name, "Connection")) has_connection = true;
    if (value.empty()) continue;
    sink.append(name);
    sink.append(": ");
    sink.append(value);
    sink.append("\r\n");
  }
  if (!has_host) {
    sink.append("Host: ");
    sink.append(request.host());
    if (!request.port().empty()) {
      sink.push_back(':');
      sink.append(std::to_string(effective_port(request)));
    }
    sink.append("\r\n");
  }
  if (!has_accept) sink.append("Accept: */*\r\n");
  if (major == 1 && minor == 1 && !has_encoding)
    sink.append("Accept-Encoding: identity;q=1.0, *;q=0\r\n");
  if (!has_connection) sink.append("Connection: Close\r\n");
  sink.append("\r\n");
  sink.append(request.body);
}

std::string ResolveReference(const std::string& base, StringRef reference) {
  const std::string ref = WireSafeUrl(reference);
  ParsedUri base_uri, ref_uri, result;
  if (!base_uri.Parse(base.data(), base.data() + base.size()) ||
      !ref_uri.Parse(ref.data(), ref.data() + ref.size()))
    throw std::invalid_argument("Invalid redirect location: '" + ref + "'.");
  const UriParserFunctions& lib = GetUriParser();
  if (lib.add_base(result.Get(), ref_uri.Get(), base_uri.Get()) != URI_SUCCESS)
    throw std::invalid_argument("Invalid redirect location: '" + ref + "'.");
  result.SetFilled();
  int required = 0;
  if (lib.chars_required(result.Get(), &required) != URI_SUCCESS || required < 0)
    throw std::invalid_argument("Invalid redirect location: '" + ref + "'.");
  std::string text(static_cast<size_t>(required) + 1, '\0');
  int written = 0;
  if (lib.to_string(text.data(), result.Get(), required + 1, &written) != URI_SUCCESS)
    throw std::invalid_argument("Invalid redirect location: '" + ref + "'.");
  // The count includes the terminator.
  text.resize(written > 0 ? static_cast<size_t>(written - 1) : 0);
  return text;
}

}  // namespace Network
}  // namespace zel
