/*
 * Holds what does not depend on the system's HTTP library: the GET and POST shorthands, the
 * request checks, the failure texts and the capped file a download writes to. get() and
 * post_json() complete their own copy of the request and pass it to the virtual send(). A download
 * goes through _as_download(), then feeds _DownloadFile chunk by chunk and must end with close(),
 * which reports a late write failure.
 */
#include "net/http_client.h"

#include <algorithm>
#include <stdexcept>

#include "base/ascii.h"

namespace tavlin {

HttpResponse HttpClient::get(HttpRequest request, double timeout_s) const {
  request.method = "GET";
  request.body.clear();
  request.timeout_s = timeout_s;
  return send(request);
}

HttpResponse HttpClient::post_json(HttpRequest request, std::string body, double timeout_s) const {
  request.method = "POST";
  request.body = std::move(body);
  request.timeout_s = timeout_s;
  if (!_has_header(request.headers, "Content-Type")) {
    request.headers.emplace_back("Content-Type", "application/json");
  }
  return send(request);
}

// Strips every trailing slash of the base but leaves the path as it is: "host//" and "/a" give
// "host/a".
std::string url_join(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string out(base);
  out += path;
  return out;
}

std::string _status_text(int status, const std::string& reason) {
  std::string text = "HTTP Error " + std::to_string(status);
  if (!reason.empty()) text += ": " + reason;
  return text;
}

std::string _too_long_text(std::uint64_t max_bytes) {
  return "el archivo supera " + std::to_string(max_bytes) + " bytes";
}

void _check_request(const HttpRequest& request) {
  if (request.method != "GET" && request.method != "POST") {
    throw std::invalid_argument("método HTTP no admitido: " + request.method);
  }
  for (const auto& [name, value] : request.headers) {
    // A line break would start a header of the caller's input's choosing.
    if (name.empty() || name.find_first_of("\r\n:") != std::string::npos ||
        value.find_first_of("\r\n") != std::string::npos) {
      throw std::invalid_argument("cabecera HTTP inválida: " + name);
    }
  }
}

HttpRequest _as_download(const HttpRequest& request) {
  HttpRequest get = request;
  get.method = "GET";
  get.body.clear();
  // Checked after the method is set, so a POST request passes here as a GET.
  _check_request(get);
  return get;
}

std::string _path_text(const std::filesystem::path& path) {
  // u8string() yields char8_t, which does not convert to std::string, hence the copy byte by byte.
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

bool _has_header(const HttpHeaders& headers, std::string_view name) {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return ascii::equal_ignoring_case(h.first, name); });
}

_DownloadFile::_DownloadFile(const std::filesystem::path& file, std::uint64_t max_bytes)
    : name_(_path_text(file)),
      out_(file, std::ios::binary | std::ios::trunc),
      max_bytes_(max_bytes) {
  if (!out_) throw std::runtime_error("no se pudo crear " + name_);
}

void _DownloadFile::write(std::string_view chunk) {
  // Tested before writing, so the file never passes the cap: with a cap of 10 and 8 written, a
  // chunk of 3 is refused whole.
  if (written_ + chunk.size() > max_bytes_) throw std::runtime_error(_too_long_text(max_bytes_));
  out_.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  if (!out_) throw std::runtime_error("no se pudo escribir " + name_);
  written_ += chunk.size();
}

void _DownloadFile::close() {
  out_.close();
  // A stream destructor would swallow a failed final flush.
  if (!out_) throw std::runtime_error("no se pudo escribir " + name_);
}

}  // namespace tavlin
