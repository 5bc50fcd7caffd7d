// The clipboard on wlroots compositors through zwlr_data_control_v1, which lets a program
// without a focused window set and read the selection. Its own connection is dispatched on
// a thread of its own, which hands our text to whoever pastes it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clipboard.h"

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_source_v1;
struct zwlr_data_control_offer_v1;
struct wl_seat;

namespace tavlin::wl {

class Connection;

class DataControlClipboard final : public Clipboard {
 public:
  // Null when the compositor offers no data-control (or no seat).
  static std::shared_ptr<DataControlClipboard> open();
  ~DataControlClipboard() override;
  DataControlClipboard(const DataControlClipboard&) = delete;
  DataControlClipboard& operator=(const DataControlClipboard&) = delete;

  bool available() const override { return true; }
  bool write(const std::string& text) override;
  std::optional<std::string> read() override;

 private:
  struct offer;
  DataControlClipboard() = default;
  void dispatch_loop();
  static void on_data_offer(void* data, zwlr_data_control_device_v1*,
                            zwlr_data_control_offer_v1* id);
  static void on_selection(void* data, zwlr_data_control_device_v1*,
                           zwlr_data_control_offer_v1* id);
  static void on_finished(void* data, zwlr_data_control_device_v1*);
  static void on_primary_selection(void*, zwlr_data_control_device_v1*,
                                   zwlr_data_control_offer_v1* id);
  static void on_offer_mime(void* data, zwlr_data_control_offer_v1*, const char* mime);
  static void on_send(void* data, zwlr_data_control_source_v1* source, const char* mime, int fd);
  static void on_cancelled(void* data, zwlr_data_control_source_v1* source);

  std::unique_ptr<Connection> conn_;
  wl_seat* seat_ = nullptr;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  int stop_ = -1;  // an eventfd that ends the dispatch thread
  std::thread thread_;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<offer>> offers_;  // announced, not yet the selection or gone
  std::unique_ptr<offer> selection_;
  zwlr_data_control_source_v1* source_ = nullptr;  // ours while it is the selection
  std::string text_;                               // what our source hands out
  std::uint64_t selections_seen_ = 0;
  bool gone_ = false;
};

}  // namespace tavlin::wl
