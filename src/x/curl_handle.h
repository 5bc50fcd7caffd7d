// libcurl handles owned RAII-style, and libcurl's one-time process set-up; the HTTP client
// and the update download share them.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "base/errors.h"

namespace tavlin {

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's process-wide set-up must run once before any handle exists and is not safe to
// race with itself; it is never undone, so no handle can outlive it.
inline void ensure_curl_global() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      throw TransportError("libcurl no pudo iniciarse", false);
    }
  });
}

}  // namespace tavlin
