#include "win32/Win32HttpPost.h"

#include <windows.h>
#include <winhttp.h>

#include <memory>
#include <vector>

#include "win32/Win32Text.h"

namespace vantrel {
namespace {

struct THandleClose {
  void operator()(HINTERNET h) const {
    if (h) WinHttpCloseHandle(h);
  }
};
using THandle = std::unique_ptr<void, THandleClose>;

std::string LastError(const char* step) {
  return std::string(step) + " failed (" + std::to_string(GetLastError()) + ")";
}

}  // namespace

THttpPostResult TWin32HttpPost::Post(const std::string& url, const std::string& json, int timeoutMs,
                                     const std::atomic<bool>& cancel) {
  std::wstring wurl = ToWide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  wchar_t host[256] = {}, path[2048] = {}, extra[2048] = {};
  parts.lpszHostName = host;
  parts.dwHostNameLength = 256;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = 2048;
  parts.lpszExtraInfo = extra;
  parts.dwExtraInfoLength = 2048;
  if (!WinHttpCrackUrl(wurl.c_str(), DWORD(wurl.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS))
    return {0, "Not an http or https URL"};
  THandle session(WinHttpOpen(L"VantrelProServer", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return {0, LastError("WinHttpOpen")};
  WinHttpSetTimeouts(session.get(), timeoutMs, timeoutMs, timeoutMs, timeoutMs);
  THandle connection(WinHttpConnect(session.get(), host, parts.nPort, 0));
  if (!connection) return {0, LastError("WinHttpConnect")};
  std::wstring target = std::wstring(path) + extra;
  if (target.empty()) target = L"/";
  THandle request(WinHttpOpenRequest(connection.get(), L"POST", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                                     WINHTTP_DEFAULT_ACCEPT_TYPES,
                                     parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return {0, LastError("WinHttpOpenRequest")};
  DWORD noRedirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &noRedirects, sizeof noRedirects);
  if (cancel) return {0, "cancelled"};
  static const wchar_t Headers[] = L"Content-Type: application/json\r\n";
  if (!WinHttpSendRequest(request.get(), Headers, DWORD(-1), const_cast<char*>(json.data()), DWORD(json.size()),
                          DWORD(json.size()), 0))
    return {0, LastError("Sending")};
  if (!WinHttpReceiveResponse(request.get(), nullptr)) return {0, LastError("Receiving")};
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return {0, LastError("Reading the answer")};
  // The answer's body tells nothing more; a little of it is read so that the receiver is not cut
  // off mid-answer, never more than the bound.
  std::vector<char> buf(4096);
  size_t total = 0;
  DWORD got = 0;
  while (!cancel && total < MaxAnswerBytes && WinHttpReadData(request.get(), buf.data(), DWORD(buf.size()), &got) &&
         got > 0)
    total += got;
  return {int(status), {}};
}

}  // namespace vantrel
