/*
 * Sends the records of the named loggers through one shared filter sink, which drops the noise and
 * hands the rest to the rotating file, stderr and any added sinks. Loggers hold the filter and not
 * the outputs, so setup_logging can replace the outputs while loggers made earlier keep working. A
 * record must pass its logger's level, then the filter's level, then the noise check. The root's
 * mutex ties the level to logger creation, so a new logger starts at the level set last.
 */
#include "base/logging.h"

#include <cxxabi.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <array>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <typeinfo>

#include "base/errors.h"
#include "base/paths.h"
#include "platform/private_file.h"

namespace tavlin::logging {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 14> COM_SIG = {
    "get_CoreWebView2",       "AccessibilityObject",
    "E_NOINTERFACE",          "while processing window.native",
    "ICoreWebView2",          "GetCOMIPFromRCW",
    "can only be accessed",   "CoreWebView2Controller",
    "DefaultBackgroundColor", "get_ZoomFactor",
    "AllowExternalDrop",      "CanGoBack",
    "CanGoForward",           "DefaultFont"};

// Level names as the log has always written them.
class level_name_flag final : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&,
              spdlog::memory_buf_t& dest) override {
    std::string_view name = "INFO";
    switch (msg.level) {
      case spdlog::level::trace:
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      case spdlog::level::info:
        name = "INFO";
        break;
      case spdlog::level::warn:
        name = "WARNING";
        break;
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::critical:
        name = "CRITICAL";
        break;
      default:
        break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  // spdlog clones the formatter for each output, and the clone needs its own copy of this flag.
  std::unique_ptr<custom_flag_formatter> clone() const override {
    return std::make_unique<level_name_flag>();
  }
};

// Size-rotating file output named "<file>.1" (newer) and "<file>.2" (older): before
// a record would make the file exceed the limit, the backups move down one place.
class rotating_log_sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit rotating_log_sink(fs::path file) : file_(std::move(file)) {
    (void)create_private_file(file_);  // the log is the user's alone; a failure shows in open
    // Opens without truncating and counts what is already there, so the size limit holds across
    // restarts.
    helper_.open(file_.native(), false);
    size_ = helper_.size();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(msg, formatted);
    // At 1,499,950 bytes a record of 50 still fits and one of 51 rotates first. An empty file is
    // never rotated, so a record larger than the limit is written whole.
    if (size_ > 0 && size_ + formatted.size() > LOG_MAX_BYTES) rotate();
    helper_.write(formatted);
    helper_.flush();  // a record on disk survives a crash right after it
    size_ += formatted.size();
  }
  void flush_() override { helper_.flush(); }

 private:
  void rotate() {
    helper_.close();
    std::error_code ec;
    // Oldest place first: ".1" moves to ".2", then the live file to ".1". The other way round,
    // ".1" would be overwritten before it had moved.
    for (int i = LOG_BACKUPS; i >= 1; --i) {
      const fs::path to = numbered(i);
      const fs::path from = i == 1 ? file_ : numbered(i - 1);
      if (!fs::exists(from, ec)) continue;
      fs::remove(to, ec);
      fs::rename(from, to, ec);
    }
    (void)create_private_file(file_);
    // Truncates, so the file agrees with the zero size even when a rename failed.
    helper_.open(file_.native(), true);
    size_ = 0;
  }
  fs::path numbered(int i) const { return fs::path(file_.string() + "." + std::to_string(i)); }

  fs::path file_;
  spdlog::details::file_helper helper_;
  std::size_t size_ = 0;
};

// Drops the noise records before they reach any output.
class noise_filter_sink final : public spdlog::sinks::dist_sink_mt {
 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    const std::string_view name(msg.logger_name.data(), msg.logger_name.size());
    const std::string_view text(msg.payload.data(), msg.payload.size());
    if (is_noise(name, text)) return;
    spdlog::sinks::dist_sink_mt::sink_it_(msg);
  }
};

// The one root output every logger writes to. Logging is process-wide by nature;
// this is the only state it keeps, and it is never destroyed before exit.
struct log_root {
  std::shared_ptr<noise_filter_sink> filter = std::make_shared<noise_filter_sink>();
  std::shared_ptr<spdlog::sinks::sink> file;
  std::shared_ptr<spdlog::sinks::sink> err;
  std::mutex create_mutex;
  spdlog::level::level_enum level = spdlog::level::info;  // under create_mutex
};

// Built on the first call, which the language makes safe between threads, so loggers can be
// requested before setup_logging has run.
log_root& root() {
  static log_root r;
  return r;
}

}  // namespace

std::unique_ptr<spdlog::formatter> make_formatter() {
  auto f = std::make_unique<spdlog::pattern_formatter>();
  // The flag is added before set_pattern, which compiles the pattern and must already know "%*".
  f->add_flag<level_name_flag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e [%*] %n: %v");
  return f;
}

bool is_noise(std::string_view logger_name, std::string_view message) {
  if (logger_name == WEBVIEW_LOGGER) return true;
  for (std::string_view sig : COM_SIG) {
    if (message.find(sig) != std::string_view::npos) return true;
  }
  return false;
}

Logger get_named(const std::string& name) {
  log_root& r = root();
  // Held over lookup and registration: two threads asking for the same new name would otherwise
  // both register it, and spdlog throws on a duplicate.
  std::lock_guard lock(r.create_mutex);
  if (auto existing = spdlog::get(name)) return existing;
  auto logger = std::make_shared<spdlog::logger>(name, r.filter);
  logger->set_level(r.level);
  logger->flush_on(spdlog::level::info);
  spdlog::register_logger(logger);
  return logger;
}

Logger get(std::string_view component) {
  return get_named("tavlin." + std::string(component));
}

void setup_logging() {
  setup_logging(get_log_path());
}

void setup_logging(const fs::path& log_file) {
  log_root& r = root();
  std::error_code ec;
  // A failing file_size returns the largest possible value, which would pass the limit; the check
  // of ec, evaluated last, prevents a removal on that ground.
  if (fs::exists(log_file, ec) && fs::file_size(log_file, ec) > LOG_DELETE_ABOVE_BYTES && !ec) {
    fs::remove(log_file, ec);
  }
  // The old outputs leave before new ones join, or a second call would write each record twice.
  if (r.file) r.filter->remove_sink(r.file);
  if (r.err) r.filter->remove_sink(r.err);
  // Without its file (a data folder that cannot be made) the log still reaches stderr.
  std::string file_error;
  try {
    r.file = std::make_shared<rotating_log_sink>(log_file);
  } catch (const std::exception& e) {
    r.file = nullptr;
    file_error = e.what();
  }
  r.err = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  if (r.file) r.filter->add_sink(r.file);
  r.filter->add_sink(r.err);
  // Comes after add_sink because the filter passes clones of the formatter only to the sinks it
  // holds at that moment.
  r.filter->set_formatter(make_formatter());
  {
    // The block releases the mutex before get_named below locks it again; it is not recursive.
    std::lock_guard lock(r.create_mutex);
    r.filter->set_level(r.level);
  }
  get_named(std::string(WEBVIEW_LOGGER))->set_level(spdlog::level::critical);
  // Reported only now, when stderr is attached and can show it.
  if (!file_error.empty()) {
    get("main_web")
        ->error("No se pudo abrir el registro {}; sigo sin él: {}", log_file.string(), file_error);
  }
}

void set_debug(bool on) {
  log_root& r = root();
  // Keeps get_named from registering a logger with the old level while the existing ones are being
  // changed.
  std::lock_guard lock(r.create_mutex);
  r.level = on ? spdlog::level::debug : spdlog::level::info;
  r.filter->set_level(r.level);
  spdlog::apply_all([&](const Logger& l) {
    if (l->name() != WEBVIEW_LOGGER) l->set_level(r.level);
  });
}

void log_error(const Logger& logger, spdlog::level::level_enum level, std::string_view message,
               const std::exception& error) {
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free. If demangling fails, the raw
  // type name is logged.
  std::unique_ptr<char, decltype(&std::free)> type(
      abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status), &std::free);
  const char* type_name = (status == 0 && type) ? type.get() : typeid(error).name();
  logger->log(level, "{}\n{}: {}", message, type_name, error_text(error.what()));
}

void add_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
  // Set here because a sink added after setup_logging would otherwise keep its own default format.
  sink->set_formatter(make_formatter());
  root().filter->add_sink(std::move(sink));
}

// Matches by pointer, so the caller must pass the same sink object it added.
void remove_sink(const std::shared_ptr<spdlog::sinks::sink>& sink) {
  root().filter->remove_sink(sink);
}

void flush() {
  root().filter->flush();
}

}  // namespace tavlin::logging
