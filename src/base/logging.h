// The process-wide log: named loggers "tavlin.<component>" writing to "tavlin.log"
// (size-rotated to ".1" and ".2") and to the standard error stream, with the noise
// filter on both. setup_logging() runs once, first thing in main().
#pragma once

#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tavlin::logging {

using Logger = std::shared_ptr<spdlog::logger>;

inline constexpr std::uintmax_t LOG_MAX_BYTES = 1'500'000;
inline constexpr std::uintmax_t LOG_DELETE_ABOVE_BYTES = 4'000'000;
inline constexpr int LOG_BACKUPS = 2;

// The logger of the web-view host library, silenced whole.
inline constexpr std::string_view WEBVIEW_LOGGER = "webview";

// The logger "tavlin.<component>", created on first use; safe from any thread.
Logger get(std::string_view component);

// A logger with an exact name (the web-view host's own logger uses this).
Logger get_named(const std::string& name);

// Sets up both outputs on `log_file` (default: get_log_path()): deletes a log over
// 4,000,000 bytes first, then appends; the file is created for its owner alone (0600). A file
// that cannot be opened leaves stderr alone, with an error naming it. Calling it again
// replaces the outputs.
void setup_logging();
void setup_logging(const std::filesystem::path& log_file);

// Lets debug records through (the per-send step times among them) or back to info and
// above; the loggers made later follow it. The web-view host's logger stays silenced.
void set_debug(bool on);

// True when the record must not reach any output: the web-view host's logger, or a
// message holding one of the known web-view host noise signatures.
bool is_noise(std::string_view logger_name, std::string_view message);

// Logs `message` with the error's details on the lines after it.
void log_error(const Logger& logger, spdlog::level::level_enum level, std::string_view message,
               const std::exception& error);

// Adds or removes an extra output behind the noise filter (tests read records with it).
void add_sink(std::shared_ptr<spdlog::sinks::sink> sink);
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink);

// Writes every buffered record out.
void flush();

// The record format: "2026-12-20 21:04:05,123 [INFO] tavlin.engine: message".
std::unique_ptr<spdlog::formatter> make_formatter();

}  // namespace tavlin::logging
