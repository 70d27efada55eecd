// calendar_event_reader DAY [--hold]: the summaries of the rotation's calendar's events on the
// Shanghai day DAY (YYYYMMDD), one a line, read through libecal by a process of its own, as a
// calendar app reads them; "<no source>" when EDS has no calendar of ours. Exit 1 when EDS cannot be
// asked. With --hold it then prints "held" and keeps the calendar open until it is ended, as
// GNOME Shell keeps the calendars it shows.
#include <libecal/libecal.h>
#include <libedataserver/libedataserver.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "host/calendar/eds/EdsSource.h"

namespace {

template <class T>
struct Unref {
  void operator()(T* p) const { g_object_unref(p); }
};
template <class T>
using Owned = std::unique_ptr<T, Unref<T>>;

int failed(const char* what, GError* error) {
  std::fprintf(stderr, "calendar_event_reader: %s: %s\n", what, error ? error->message : "no error");
  g_clear_error(&error);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool hold = argc == 3 && std::string(argv[2]) == "--hold";
  if (argc != 2 && !hold) return 2;
  GError* error = nullptr;
  const Owned<ESourceRegistry> registry(e_source_registry_new_sync(nullptr, &error));
  if (!registry) return failed("no source registry", error);
  const Owned<ESource> source(
      e_source_registry_ref_source(registry.get(), std::string(vork::host::eds::kSourceUid).c_str()));
  if (!source) {
    std::puts("<no source>");
    return 0;
  }
  const Owned<EClient> client(e_cal_client_connect_sync(source.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS,
                                                        static_cast<guint32>(-1), nullptr, &error));
  if (!client) return failed("cannot open the calendar", error);
  // Noon in Shanghai (04:00 UTC), where an all-day event of that day lies whatever zone the
  // factory takes its dates in.
  const std::string day = argv[1];
  const std::string sexp =
      "(occur-in-time-range? (make-time \"" + day + "T040000Z\") (make-time \"" + day + "T041000Z\"))";
  GSList* events = nullptr;
  if (!e_cal_client_get_object_list_as_comps_sync(E_CAL_CLIENT(client.get()), sexp.c_str(), &events, nullptr, &error))
    return failed("cannot read the events", error);
  for (GSList* e = events; e; e = e->next) {
    ECalComponentText* text = e_cal_component_get_summary(E_CAL_COMPONENT(e->data));
    std::puts(text ? e_cal_component_text_get_value(text) : "");
    if (text) e_cal_component_text_free(text);
  }
  g_slist_free_full(events, g_object_unref);
  if (hold) {
    std::puts("held");
    std::fflush(stdout);
    for (;;) ::pause();
  }
  return 0;
}
