/*
 * Attaches a private spdlog sink to the program's logging for the lifetime of a LogCapture. Each
 * record is formatted on arrival and kept as a string; queries work on a snapshot, so logging
 * threads can go on writing meanwhile.
 */
#include "support/log_capture.h"

#include <algorithm>

#include "base/logging.h"

namespace tavlin::test {

class LogCapture::sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // Takes the mutex that base_sink holds while it calls sink_it_(), so the copy cannot overlap an
  // append.
  std::vector<std::string> snapshot() {
    std::lock_guard lock(mutex_);
    return records_;
  }
  void reset() {
    std::lock_guard lock(mutex_);
    records_.clear();
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    spdlog::memory_buf_t buf;
    formatter_->format(msg, buf);
    records_.emplace_back(buf.data(), buf.size());
  }
  void flush_() override {}

 private:
  std::vector<std::string> records_;
};

LogCapture::LogCapture() : sink_(std::make_shared<sink>()) {
  logging::add_sink(sink_);
}
LogCapture::~LogCapture() {
  logging::remove_sink(sink_);
}

std::vector<std::string> LogCapture::lines() const {
  return sink_->snapshot();
}

bool LogCapture::contains(const std::string& text) const {
  return count(text) > 0;
}

std::size_t LogCapture::count(const std::string& text) const {
  const auto records = sink_->snapshot();
  // Counts records, not occurrences: one record holding the text twice adds 1.
  return static_cast<std::size_t>(std::count_if(records.begin(), records.end(), [&](const auto& r) {
    return r.find(text) != std::string::npos;
  }));
}

void LogCapture::clear() {
  sink_->reset();
}

}  // namespace tavlin::test
