// The build settings: X's host names and addresses, the maker's site, the backend and
// the keys. Built-in defaults (public host names, empty secrets), overridden by an
// optional "settings.json" beside the program and then by TAVLIN_* environment variables.
// Loaded once by the composition root and handed to whoever needs a value.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tavlin {

struct Settings {
  std::string x_web_host = "x.com";
  std::string x_former_web_host = "twitter.com";
  std::string x_web_url = "https://x.com";
  std::string x_syndication_cdn_url = "https://cdn.syndication.twimg.com";
  std::string x_syndication_url = "https://syndication.twitter.com";
  std::string x_platform_origin = "https://platform.twitter.com";
  std::string x_web_bearer;  // secret: never logged
  std::string site_url = "https://tavlin.example";
  std::string backend_url;
  std::string backend_key;  // secret: never logged
  std::string update_public_key;
  std::string ui = "window";  // window, browser or none

  // The host (and port, when given) of site_url: the footer's address.
  std::string site_host() const;
};

// Reads an environment variable; empty or absent gives nullptr.
using EnvLookup = std::function<const char*(const char*)>;

// Defaults, then `file` when it exists (a JSON object whose keys are the environment
// variable names in lower case, e.g. "tavlin_x_web_host"), then the environment.
// A value that does not fit its kind (a base address that is not a full http(s) URL,
// a host with a scheme or path, an unknown UI mode) is refused with a warning and the
// earlier value stays.
Settings load_settings(const std::filesystem::path& file, const EnvLookup& env);

// load_settings with "settings.json" beside the program and the process environment.
Settings load_settings();

// True for "http://host", "https://host:port" and such with an optional path;
// the host must be non-empty and carry no white space or user information.
bool is_base_url(const std::string& url);

// The part of a base address between the scheme and the path: "host" or "host:port".
std::string url_authority(const std::string& url);

}  // namespace tavlin
