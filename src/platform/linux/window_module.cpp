// The window module's one entry: the toolkit's window hosts, handed to the program.
#include "platform/linux/window_module.h"

#include "platform/linux/gtk_loop_host.h"

namespace {

std::unique_ptr<tavlin::WindowHost> open_window(tavlin::GtkWindowOptions options) {
  return tavlin::GtkWindowHost::create(std::move(options));
}

std::unique_ptr<tavlin::WindowHost> open_dialog_host() {
  return tavlin::GtkLoopHost::create();
}

constexpr tavlin::WindowModule MODULE{tavlin::WINDOW_MODULE_ABI, &open_window, &open_dialog_host};

}  // namespace

extern "C" __attribute__((visibility("default"))) const tavlin::WindowModule*
tavlin_window_module() {
  return &MODULE;
}
