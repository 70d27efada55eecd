#pragma once

// The test's own side of a private session bus, over GDBus: a connection served on this thread's
// default main context (which runMainLoopUntil runs), method calls, and counts of the signals that
// come.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vork::testing {

struct VariantFree {
  void operator()(GVariant* v) const { g_variant_unref(v); }
};
using Variant = std::unique_ptr<GVariant, VariantFree>;

// A connection of the test's own to the private bus, served on this thread's main context.
class Peer {
 public:
  explicit Peer(const std::string& address) {
    GError* error = nullptr;
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus_) throw std::runtime_error(error->message);
  }
  ~Peer() {
    for (const guint s : subscriptions_) g_dbus_connection_signal_unsubscribe(bus_, s);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  GDBusConnection* get() const { return bus_; }

  // A method call's reply; a failed test when it fails.
  Variant call(const std::string& service, const char* path, const char* interface, const char* method,
               GVariant* args) const {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus_, service.c_str(), path, interface, method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (!reply) {
      ADD_FAILURE() << method << ": " << error->message;
      g_error_free(error);
    }
    return Variant(reply);
  }

  // Counts the signals `member` of `interface` that `service` (any sender when empty) sends; with a
  // `prefix`, only those whose first argument is a text that starts with it.
  int& count(const std::string& service, const char* interface, const char* member, std::string prefix = {}) {
    auto counter = std::make_unique<Counter>(Counter{0, std::move(prefix)});
    Counter& c = *counter;
    subscriptions_.push_back(g_dbus_connection_signal_subscribe(
        bus_, service.empty() ? nullptr : service.c_str(), interface, member, nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* args, gpointer p) {
          auto& counted = *static_cast<Counter*>(p);
          if (!counted.prefix.empty()) {
            if (g_variant_n_children(args) == 0) return;
            const Variant first(g_variant_get_child_value(args, 0));
            if (!g_variant_is_of_type(first.get(), G_VARIANT_TYPE_STRING) ||
                !std::string(g_variant_get_string(first.get(), nullptr)).starts_with(counted.prefix))
              return;
          }
          ++counted.n;
        },
        &c, nullptr));
    counters_.push_back(std::move(counter));
    return c.n;
  }

 private:
  GDBusConnection* bus_ = nullptr;
  std::vector<guint> subscriptions_;
  struct Counter {
    int n;
    std::string prefix;
  };
  std::vector<std::unique_ptr<Counter>> counters_;
};

}  // namespace vork::testing
