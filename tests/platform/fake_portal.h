// A stand-in for the desktop portal's RemoteDesktop at the interface's second version, on
// a private session bus: what a desktop with remembered consent (a newer GNOME, KDE) does,
// which the installed portal cannot. It shows a "dialog" (counted, answered as told)
// unless the restore token offered is the last one it handed out, hands out a new token on
// every start, and records what each SelectDevices asked for.
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/process.h"
#include "support/temp_dir.h"

namespace tavlin::test {

class FakePortal {
 public:
  // How the next dialog is answered: 0 allowed, 1 refused, -1 never answered.
  std::atomic<int> dialog_answer{0};

  FakePortal();
  ~FakePortal();
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  // The token the next start hands out; empty: none.
  void hand_out(const std::string& token) {
    std::lock_guard lock(mutex_);
    next_token_ = token;
  }
  bool ok() const { return ok_; }
  const std::string& address() const { return address_; }
  int dialogs() const { return dialogs_; }
  // The restore token each SelectDevices offered ("" for none) and its persist mode.
  std::vector<std::pair<std::string, std::uint32_t>> selections() const;
  std::vector<std::uint32_t> keysyms() const;
  // Ends the last session as a desktop does when the user revokes it (its Closed signal).
  void close_session();

 private:
  static void on_call(GDBusConnection* bus, const gchar* sender, const gchar* path,
                      const gchar* iface, const gchar* method, GVariant* params,
                      GDBusMethodInvocation* call, gpointer self);
  static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar* name, GError**, gpointer);
  void respond(GDBusConnection* bus, const gchar* sender, GVariant* options, std::uint32_t code,
               GVariant* results);

  TempDir dir_;
  std::unique_ptr<Child> daemon_;
  std::string address_;
  bool ok_ = false;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::atomic<int> dialogs_{0};
  std::string next_token_ = "tok-1";
  std::string issued_;
  std::vector<std::pair<std::string, std::uint32_t>> selections_;
  std::vector<std::uint32_t> keysyms_;
  GDBusConnection* bus_ = nullptr;  // the fake's thread's, while it runs
  std::string client_;              // the unique name of the last caller
};

}  // namespace tavlin::test
