#include "Common/Network/BoostNetworkImpl.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <stdexcept>

#include "Common/Exception.h"
#include "Common/Network/HttpMessage.h"
#include "Common/Network/SyncConnection.h"
#include "Common/TextHelpers.h"

namespace zel {

namespace {

using namespace Network;

// Headers that carry the caller's identity; they go to the origin they
// were meant for and nowhere else.
constexpr const char* kCredentialHeaders[] = {"Authorization", "Cookie", "Proxy-Authorization"};

bool IsWebScheme(const std::string& scheme) {
  return EqualsIgnoreAsciiCase(scheme, "http") || EqualsIgnoreAsciiCase(scheme, "https");
}

void CheckTarget(const request_message& request) {
  if (!IsWebScheme(request.scheme()))
    throw std::invalid_argument("Unsupported URL scheme: '" + request.scheme() + "'.");
  if (request.host().empty()) throw std::invalid_argument("URL has no host: '" + request.uri() + "'.");
}

bool SameOrigin(const request_message& a, const request_message& b) {
  return EqualsIgnoreAsciiCase(a.scheme(), b.scheme()) && EqualsIgnoreAsciiCase(a.host(), b.host()) &&
         effective_port(a) == effective_port(b);
}

// The statuses that are followed: 300 only when it names a Location.
bool IsRedirect(UInt16 status, bool has_location) {
  switch (status) {
    case 301: case 302: case 303: case 307: case 308:
      return true;
    case 300:
      return has_location;
    default:
      return false;
  }
}

class basic_client_impl {
 public:
  explicit basic_client_impl(const client_settings& settings)
      : m_settings(settings), m_resolver(m_io) {
    m_limits.max_header_bytes = settings.max_header_bytes;
    m_limits.max_body_bytes = settings.max_body_bytes;
    m_deadline = settings.timeout_ms == 0
                     ? Clock::time_point::max()
                     : Clock::now() + std::chrono::milliseconds(settings.timeout_ms);
  }

  response_message perform_request(request_message request, std::string method, bool body_wanted,
                                   iBodySink* sink) {
    UInt32 hops = 0;
    for (;;) {
      std::unique_ptr<sync_connection_base> connection = make_connection(request);
      connection->set_deadline(m_deadline);
      connection->set_limits(m_limits);
      connection->connect_socket(request.connect_host(), std::to_string(effective_port(request)));
      connection->transmit_request(method, request);
      response_message response;
      response.source = request.host();
      ReceiveBuffer buffer;
      connection->receive_status(response, buffer);
      connection->receive_headers(response, buffer);
      const std::string* location = find_first_header(response, "Location");
      const bool follow = m_settings.follow_redirects && IsRedirect(response.status, location != nullptr);
      if (body_wanted) connection->receive_body(response, buffer, follow ? nullptr : sink);
      connection.reset();
      // The header map is untouched by the body, so the Location entry stays valid.
      if (!follow) return response;
      if (location == nullptr)
        throw std::runtime_error("Location header not defined in redirect response.");
      if (++hops > m_settings.max_redirects) throw std::runtime_error("Too many redirects.");

      request_message next(ResolveReference(request.uri(), *location));
      if (!IsWebScheme(next.scheme()))
        throw std::runtime_error("Redirect to an unsupported scheme refused: '" + next.scheme() + "'.");
      if (request.is_https() && !next.is_https())
        throw std::runtime_error("Redirect from https to http refused.");
      CheckTarget(next);
      next.headers = std::move(request.headers);
      next.body = std::move(request.body);
      if (!SameOrigin(request, next))
        for (const char* name : kCredentialHeaders) remove_headers(next, name);
      if (response.status == 303 && method != "HEAD") {
        method = "GET";
        body_wanted = true;
        next.body.clear();
        remove_headers(next, "Content-Length");
        remove_headers(next, "Content-Type");
      }
      request = std::move(next);
    }
  }

 private:
  std::unique_ptr<sync_connection_base> make_connection(const request_message& request) {
    resolve_function resolve = [](tcp::resolver& resolver, const std::string& host,
                                  const std::string& port) { return resolve_host(resolver, host, port); };
    if (!request.is_https())
      return std::make_unique<http_sync_connection>(m_resolver, std::move(resolve));
    tls_settings tls;
    tls.trust_file = m_settings.trust_file;
    tls.trust_folder = m_settings.trust_folder;
    tls.certificate_file = m_settings.certificate_file;
    tls.private_key_file = m_settings.private_key_file;
    tls.cipher_list = m_settings.cipher_list;
    return std::make_unique<https_sync_connection>(m_resolver, std::move(resolve), tls);
  }

  const client_settings& m_settings;
  boost::asio::io_context m_io;
  tcp::resolver m_resolver;
  ReceiveLimits m_limits;
  Clock::time_point m_deadline;
};

// The body and Content-Type rules of a request that may carry a body.
void ApplyBody(request_message& request, const std::string& body, const std::string& content_type) {
  if (!body.empty()) {
    remove_headers(request, "Content-Length");
    add_header(request, "Content-Length", std::to_string(body.size()));
    request.body = body;
  }
  const bool has_type = find_first_header(request, "Content-Type") != nullptr;
  if (!content_type.empty()) {
    remove_headers(request, "Content-Type");
    add_header(request, "Content-Type", content_type);
  } else if (!has_type) {
    add_header(request, "Content-Type", "x-application/octet-stream");
  }
}

ResponseData RequestImpl(const RequestData& data, const client_settings& settings, iBodySink* sink) {
  ResponseData result;
  const char* method = nullptr;
  bool body_wanted = true;
  switch (data.m_method) {
    case RequestData::e_get: method = "GET"; break;
    case RequestData::e_delete: method = "DELETE"; break;
    case RequestData::e_head: method = "HEAD"; body_wanted = false; break;
    case RequestData::e_post: method = "POST"; break;
    case RequestData::e_put: method = "PUT"; break;
    default: return result;
  }

  // Everything is checked before a connection is made.
  request_message request(data.m_url);
  CheckTarget(request);
  for (const auto& [name, value] : data.m_headers) {
    CheckHeaderSafe(name, value);
    add_header(request, name, value);
  }
  if (!data.m_user_name.empty() && !data.m_password.empty() && !request.is_https() &&
      !settings.allow_credentials_over_http)
    throw std::runtime_error("Basic credentials over plain http refused.");
  if (data.m_method == RequestData::e_post || data.m_method == RequestData::e_put)
    ApplyBody(request, data.m_body, data.m_body.empty() ? data.m_content_type : std::string());

  basic_client_impl client(settings);
  response_message response = client.perform_request(std::move(request), method, body_wanted, sink);
  result.m_status = response.status;
  result.m_headers.reserve(response.headers.size());
  for (auto& [name, value] : response.headers) result.m_headers.emplace_back(name, value);
  result.m_body = std::move(response.body);
  result.m_status_message = std::move(response.status_message);
  return result;
}

}  // namespace

RequestData::RequestData(Method method, std::string url, std::string user_name, std::string password,
                         std::string body, HeaderList headers, std::string content_type)
    : m_method(method),
      m_url(std::move(url)),
      m_content_type(std::move(content_type)),
      m_headers(std::move(headers)),
      m_body(std::move(body)),
      m_password(std::move(password)),
      m_user_name(std::move(user_name)) {
  if (m_url.find("://") == std::string::npos) m_url = "https://" + m_url;
  if (!m_body.empty() && !m_content_type.empty()) m_headers.emplace_back("Content-Type", m_content_type);
  if (!m_user_name.empty() && !m_password.empty()) {
    const std::string pair = m_user_name + ":" + m_password;
    m_headers.emplace_back("Authorization", "Basic " + EncodeBase64(pair.data(), pair.size()));
  }
}

ResponseData BoostNetworkImpl::Request(const RequestData& data) {
  static const client_settings kDefaults;
  return Request(data, kDefaults);
}

ResponseData BoostNetworkImpl::Request(const RequestData& data, const client_settings& settings) {
  return Request(data, settings, nullptr);
}

ResponseData BoostNetworkImpl::Request(const RequestData& data, const client_settings& settings,
                                       Network::iBodySink* sink) {
  try {
    return RequestImpl(data, settings, sink);
  } catch (const std::exception&) {
    throw;
  } catch (...) {
    throw Common::Exception("false", __LINE__, "BoostNetworkImpl", "Request", "%s",
                            "Network communication failure. Please check your internet connection.");
  }
}

}  // namespace zel
