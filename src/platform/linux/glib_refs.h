// Owners of GLib's references and allocations (errors, objects, variants, main contexts and
// loops, D-Bus introspection data, g_malloc'd memory), one deleter for each kind.
#pragma once

#include <gio/gio.h>

#include <memory>

namespace tavlin::glib {

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct ContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct LoopUnref {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};
struct Free {
  void operator()(gpointer p) const { g_free(p); }
};

using Error = std::unique_ptr<GError, ErrorFree>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using MainContext = std::unique_ptr<GMainContext, ContextUnref>;
using MainLoop = std::unique_ptr<GMainLoop, LoopUnref>;
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoUnref>;
template <class T>
using Object = std::unique_ptr<T, ObjectUnref>;
template <class T>
using Owned = std::unique_ptr<T, Free>;

}  // namespace tavlin::glib
