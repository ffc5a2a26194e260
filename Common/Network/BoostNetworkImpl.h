// The request layer of the HTTP client: one request in, the final response
// after redirects out, performed synchronously on the caller's thread with
// a private client (I/O service, resolver, connection) per call.
//
// Failures throw: boost::system::system_error with a context word for
// resolution, connection, TLS and I/O errors; std::runtime_error and
// std::invalid_argument with fixed texts (refused input, malformed or
// oversized responses, redirect rules, the deadline of a connect);
// boost::bad_lexical_cast for an unreadable port or Content-Length. An HTTP
// status of 400 or more is no failure: it comes back in m_status.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Common/BasicTypes.h"
#include "Common/Network/HttpMessage.h"

namespace zel {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class RequestData {
 public:
  enum Method : Int32 { e_post = 0, e_get = 1, e_put = 2, e_delete = 3, e_head = 4 };

  RequestData() = default;
  // A URL without "://" gets "https://" in front. A body with a content
  // type adds a Content-Type entry; a user name and a password (both
  // non-empty) add a Basic Authorization entry.
  RequestData(Method method, std::string url, std::string user_name = {}, std::string password = {},
              std::string body = {}, HeaderList headers = {}, std::string content_type = {});

  Method m_method = e_get;
  std::string m_url;
  std::string m_content_type;
  HeaderList m_headers;
  std::string m_body;
  std::string m_password;
  std::string m_user_name;
};

struct ResponseData {
  // 0 when no exchange took place.
  Int32 m_status = 0;
  // Every entry of the final response, names ascending ignoring case,
  // entries of one name in arrival order.
  HeaderList m_headers;
  std::string m_body;
  std::string m_status_message;
};

// What a client is built from. The TLS files and the cipher list are
// optional; without a trust file or folder the TLS library's default trust
// locations apply (the SSL_CERT_FILE and SSL_CERT_DIR variables included).
struct client_settings {
  static constexpr UInt32 kDefaultTimeoutMs = 60000;
  static constexpr UInt32 kDefaultMaxRedirects = 10;

  bool follow_redirects = true;
  std::optional<std::string> trust_file;
  std::optional<std::string> trust_folder;
  std::optional<std::string> certificate_file;
  std::optional<std::string> private_key_file;
  std::optional<std::string> cipher_list;
  // One deadline for the whole request, redirects included (0: none).
  UInt32 timeout_ms = kDefaultTimeoutMs;
  UInt32 max_redirects = kDefaultMaxRedirects;
  UInt32 max_header_bytes = 64 * 1024;
  UInt64 max_body_bytes = UInt64{256} * 1024 * 1024;
  // Basic credentials are sent over https only unless this is set.
  bool allow_credentials_over_http = false;
};

class BoostNetworkImpl {
 public:
  // With the default settings.
  static ResponseData Request(const RequestData& data);
  static ResponseData Request(const RequestData& data, const client_settings& settings);
  // The final response's body goes to `sink` as it arrives (m_body stays
  // empty); bodies of followed redirects do not.
  static ResponseData Request(const RequestData& data, const client_settings& settings,
                              Network::iBodySink* sink);
};

}  // namespace zel
