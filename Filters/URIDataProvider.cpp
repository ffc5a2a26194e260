#include "Filters/URIDataProvider.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

#include <atomic>

#include "Common/AlignedBuffer.h"
#include "Common/Exception.h"
#include "Common/Network/BoostNetworkImpl.h"
#include "Common/RefCountedLargeBuffer.h"
#include "Common/StringStream.h"
#include "Filters/DataURI.h"
#include "Filters/ExtBufInputFilter.h"
#include "Filters/StdFile.h"

namespace zel {

namespace {

// The source name that the provider's exceptions carry.
constexpr const char* kSource = "URIUtil";

std::atomic<bool> g_remote_allowed{false};
std::mutex g_policy_mutex;
std::string g_file_root;

const std::shared_ptr<URIDataProvider> g_global = std::make_shared<URIDataProvider>();

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return {};
  return resolved;
}

}  // namespace

// A new filter over a copy of the bytes that holds the copy alive.
std::unique_ptr<Filters::Filter> MakeBufferFilter(StringRef bytes) {
  RefCountedPtr<RefCountedLargeBuffer> buffer = RefCountedLargeBuffer::Create(bytes.size());
  if (!buffer)
    throw Common::BadAllocException("buffer", __LINE__, kSource, "MakeBufferFilter", "Bad Allocation",
                                    Common::Exception::Code(0));
  if (!bytes.empty()) std::memcpy(buffer->Data(), bytes.Data(), bytes.size());
  const Byte* data = buffer->Data();
  return std::make_unique<Filters::ExtSharedBufInputFilter>(RefCountedPtr<RefCountedObject>(buffer), data,
                                                            bytes.size());
}

const std::shared_ptr<URIDataProvider>& URIDataProvider::Global() { return g_global; }

void URIDataProvider::SetRemoteFetchesAllowed(bool allowed) noexcept { g_remote_allowed.store(allowed); }

bool URIDataProvider::RemoteFetchesAllowed() noexcept { return g_remote_allowed.load(); }

void URIDataProvider::SetFileRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_policy_mutex);
  g_file_root = folder;
}

std::string URIDataProvider::FileRoot() {
  std::lock_guard<std::mutex> lock(g_policy_mutex);
  return g_file_root;
}

std::string URIDataProvider::PermittedFilePath(const std::string& path) {
  const std::string root_text = FileRoot();
  if (root_text.empty() || path.empty() || path.find('\0') != std::string::npos) return {};
  std::string root = RealPath(root_text);
  const std::string real = RealPath(path);
  if (root.empty() || real.empty()) return {};
  if (root.back() != '/') root.push_back('/');
  if (real.compare(0, root.size(), root) != 0) return {};
  return real;
}

std::unique_ptr<Filters::Filter> URIDataProvider::GetDataForPath(StringRef path) {
  URI uri(path, URI::e_trim_drive_slash);
  ZEL_VERIFY_AT(!uri.Scheme().empty(), __LINE__, kSource, "GetDataForPath", "URI is missing a scheme.");
  switch (uri.GetSchemeType()) {
    case URI::e_unknown_scheme: {
      const std::string scheme = uri.Scheme().ToStdString();
      throw Common::Exception("false", __LINE__, kSource, "GetDataForPath", "Unrecognized URI scheme: '%s'.",
                              scheme.c_str());
    }
    case URI::e_file: {
      const std::string text = uri.Text().ToStdString();
      ZEL_VERIFY_AT(uri.Authority().empty() || uri.Authority() == StringRef("localhost"), __LINE__, kSource,
                    "GetDataForPath", "File URI must use localhost or empty hostname: '%s'.", text.c_str());
      const std::string file = uri.Path().ToStdString();
      const std::string permitted = PermittedFilePath(file);
      ZEL_VERIFY_AT(!permitted.empty(), __LINE__, kSource, "GetDataForPath",
                    "File URI is outside the permitted folder or does not exist: '%s'.", text.c_str());
      return std::make_unique<Filters::StdFile>(permitted, Filters::StdFile::e_read_mode, 65536);
    }
    case URI::e_data: {
      DataURI data(path);
      if (!data.IsBase64()) return MakeBufferFilter(data.Data());
      FlexStringStream<0> decoded;
      return MakeBufferFilter(data.Data().Base64Decoded(decoded));
    }
    case URI::e_http:
    case URI::e_https: {
      AlignedBuffer body;
      // A failed or refused fetch is an empty stream: the callers rely on it.
      if (RemoteFetchesAllowed()) {
        try {
          FetchURL(uri.Text(), body);
        } catch (const std::exception&) {
          body.Free();
        }
      }
      return MakeBufferFilter(StringRef::FromBytes(body.Data(), body.Size()));
    }
    case URI::e_blob:
      // A blob names memory of another process: nothing to fetch.
      return MakeBufferFilter(StringRef());
  }
  return MakeBufferFilter(StringRef());
}

void URIDataProvider::FetchURL(StringRef url, AlignedBuffer& out) {
  const RequestData request(RequestData::e_get, url.ToStdString(), {}, {}, {},
                            {{"Cache-Control", "max-age=0"}}, {});
  ResponseData response = BoostNetworkImpl::Request(request);
  if (response.m_status != 200)
    throw std::runtime_error("HTTP error " + std::to_string(response.m_status));
  if (response.m_body.empty()) throw std::runtime_error("Resource is empty");
  if (response.m_body.size() > kMaxBufferBytes) throw std::runtime_error("Resource is too large");
  const UInt32 size = static_cast<UInt32>(response.m_body.size());
  if (out.Size() != size) out.Allocate(size);
  std::memcpy(out.Data(), response.m_body.data(), size);
}

}  // namespace zel
