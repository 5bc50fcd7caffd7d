// The user's own desktop programs: an address or a local page opened in the default web
// browser, a folder in the file manager. The bridge's link and extension operations and the window
// (links that leave the page) call it, from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace tavlin {

// The checks live here once: only http and https addresses reach a browser (any case of
// the scheme, the text passed on exactly as given) and only existing local folders reach
// the file manager; everything else answers false without starting anything.
class DesktopServices {
 public:
  virtual ~DesktopServices() = default;

  // True when the browser was started with the address.
  bool open_url(const std::string& url);
  // True when the file manager was started with the folder.
  bool open_folder(const std::filesystem::path& folder);
  // True when the default web browser (the program named for http addresses, not whatever
  // opens HTML files, which may be an editor) was started with this existing local file;
  // only the file's name reaches the browser's command line.
  bool open_page_file(const std::filesystem::path& file);

  // The scheme test of open_url: "http://" or "https://" in any case, with something
  // after it and no control character anywhere.
  static bool is_web_address(const std::string& url);

 protected:
  virtual bool open_url_impl(const std::string& url) = 0;
  virtual bool open_folder_impl(const std::filesystem::path& folder) = 0;
  virtual bool open_page_file_impl(const std::filesystem::path& file) = 0;
};

}  // namespace tavlin
