/*
 * Turns a popup's request into one line of JSON and reads such a line back, refusing whatever the
 * popup could not show. The opening side has PopupMenu::open run checkPopupRequest and then
 * popupDocument; in the child, popup() hands the line it read to parsePopupDocument, which ends
 * with the same check. Both ends thus hold to one set of limits. Reading goes from the outside in:
 * size, syntax, top-level members, coordinates, item count, then each item, and the first failure
 * ends it. Nothing is kept between calls.
 */
#include "host/tray/popup/PopupDocument.h"

#include <cstdint>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "base/OutsideText.h"

namespace vork::host {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kWhat = "cannot read the popup's items";

struct KindName {
  PopupKind kind;
  std::string_view name;
};
// Serves both directions, nameOf when writing and itemOf when reading, so a new kind needs its row
// here to cross at all.
constexpr KindName kKindNames[] = {
    {PopupKind::action, "action"},   {PopupKind::check, "check"},         {PopupKind::radio, "radio"},
    {PopupKind::heading, "heading"}, {PopupKind::separator, "separator"},
};

std::string_view nameOf(PopupKind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  fatal("a popup item's kind has no name");
}

Error bad(std::string why) { return Error::failure(std::string(kWhat), std::move(why)); }

// Takes 64 bits so that a value is judged before it is narrowed: -32768 and 32767 pass, 32768 does
// not.
bool onScreen(std::int64_t at) {
  return at >= std::numeric_limits<std::int16_t>::min() && at <= std::numeric_limits<std::int16_t>::max();
}

// A member that is an integer of 16 bits, as X's coordinates are.
Result<int> coordinate(const Json& document, const char* name) {
  const auto it = document.find(name);
  // A missing member is refused too, not taken as 0, and so is 1.0, which the JSON library holds
  // as a floating-point number.
  if (it == document.end() || !it->is_number_integer())
    return fail(bad(std::string("its ") + name + " is not a whole number"));
  // Read wide first: get<int>() would wrap 2^40 rather than refuse it.
  const bool fits = it->is_number_unsigned() ? it->get<std::uint64_t>() <= 32767u : onScreen(it->get<std::int64_t>());
  if (!fits) return fail(bad(std::string("its ") + name + " is off any screen"));
  // Cannot lose anything: the value is known to fit 16 bits by now.
  return static_cast<int>(it->get<std::int64_t>());
}

std::string tooMany(std::size_t count) {
  return "there are " + std::to_string(count) + " items, more than the " + std::to_string(kMaxPopupItems) +
         " a popup takes";
}

Result<PopupItem> itemOf(const Json& j, std::size_t index) {
  // Counted from 1 in messages, as checkPopupRequest does, so index 0 is "item 1".
  const std::string which = "item " + std::to_string(index + 1);
  if (!j.is_object()) return fail(bad(which + " is not a JSON object"));
  PopupItem item;
  // Tells an id left out from an empty one, which passes here and is refused by checkPopupRequest.
  bool hasId = false;
  for (const auto& [key, value] : j.items()) {
    if (key == "id" || key == "label") {
      if (!value.is_string()) return fail(bad(which + "'s " + key + " is not a string"));
      (key == "id" ? item.id : item.label) = value.get<std::string>();
      hasId = hasId || key == "id";
    } else if (key == "checked" || key == "enabled") {
      if (!value.is_boolean()) return fail(bad(which + "'s " + key + " is not true or false"));
      (key == "checked" ? item.checked : item.enabled) = value.get<bool>();
    } else if (key == "kind") {
      // Stays null for a kind that is not a string as well as for an unknown name, so one error
      // covers both.
      const KindName* found = nullptr;
      if (value.is_string())
        for (const KindName& k : kKindNames)
          if (value.get<std::string>() == k.name) found = &k;
      if (!found) return fail(bad(which + "'s kind is none of action, check, radio, heading, separator"));
      item.kind = found->kind;
    } else {
      // Strict on purpose of agreement: a member added in popupDocument needs a branch here, or
      // the child refuses the whole document.
      return fail(bad(which + " has an unknown member '" + sanitized(key, TextUse::quotedLine) + "'"));
    }
  }
  if (!hasId) return fail(bad(which + " has no id"));
  // Only the label is cleaned. The id stays as it came, since PopupMenu looks the answer up among
  // the ids it sent and an altered one would not be found.
  item.label = sanitized(item.label, TextUse::plainLine);
  return item;
}

}  // namespace

Result<> checkPopupRequest(const PopupRequest& request) {
  if (request.items.empty()) return fail(bad("there are none"));
  if (request.items.size() > kMaxPopupItems) return fail(bad(tooMany(request.items.size())));
  if (!onScreen(request.x) || !onScreen(request.y)) return fail(bad("the point is off any screen"));
  // Views into the request's own strings, which stay unchanged for as long as the set lives.
  std::set<std::string_view> ids;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const std::string& id = request.items[i].id;
    const std::string which = "item " + std::to_string(i + 1) + "'s id";
    if (id.empty()) return fail(bad(which + " is empty"));
    if (id.size() > kMaxPopupId) return fail(bad(which + " is longer than " + std::to_string(kMaxPopupId) + " bytes"));
    // It comes back as one line of stdout: a line break, a control or a byte that is no UTF-8 in
    // it would come back as something else.
    if (sanitized(id, TextUse::plainLine) != id)
      return fail(bad(which + " holds a control character or is not UTF-8: " + sanitized(id, TextUse::quotedLine)));
    if (!ids.insert(id).second) return fail(bad(which + " is also another's: " + id));
  }
  return {};
}

// The dump has no indentation and escapes line breaks inside strings, so the only raw newline is
// the last one, where the child stops reading.
std::string popupDocument(const PopupRequest& request) {
  Json items = Json::array();
  for (const PopupItem& item : request.items)
    items.push_back({{"id", item.id},
                     {"label", item.label},
                     {"kind", nameOf(item.kind)},
                     {"checked", item.checked},
                     {"enabled", item.enabled}});
  // A label that is no UTF-8 goes as U+FFFD rather than stopping the dump with an exception.
  return Json{{"x", request.x}, {"y", request.y}, {"items", std::move(items)}}.dump(-1, ' ', false,
                                                                                    Json::error_handler_t::replace) +
         "\n";
}

Result<PopupRequest> parsePopupDocument(std::string_view document) {
  if (document.size() > kMaxPopupDocument)
    return fail(bad("they are longer than " + std::to_string(kMaxPopupDocument) + " bytes"));
  // Without exceptions, malformed text gives a discarded value, tested next.
  const Json j = Json::parse(document, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return fail(bad("they are not JSON"));
  if (!j.is_object()) return fail(bad("they are not a JSON object"));
  for (const auto& [key, value] : j.items())
    if (key != "x" && key != "y" && key != "items")
      return fail(bad("they have an unknown member '" + sanitized(key, TextUse::quotedLine) + "'"));
  PopupRequest request{.x = TRY(coordinate(j, "x")), .y = TRY(coordinate(j, "y")), .items = {}};
  const auto items = j.find("items");
  if (items == j.end() || !items->is_array()) return fail(bad("there is no list of items"));
  // Counted before each is read: a list of a million would otherwise be read whole first.
  if (items->size() > kMaxPopupItems) return fail(bad(tooMany(items->size())));
  for (std::size_t i = 0; i < items->size(); ++i) request.items.push_back(TRY(itemOf((*items)[i], i)));
  // Last, because empty and repeated ids, and an empty list, show only once the items are read.
  TRY(checkPopupRequest(request));
  return request;
}

}  // namespace vork::host
