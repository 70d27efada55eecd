#include "host/cli/RenderCommand.h"

#include <optional>
#include <string>

#include "base/Options.h"
#include "base/OutputFile.h"
#include "cardview/PngFile.h"
#include "cardview/Renderer.h"
#include "host/days/CommandAnswer.h"
#include "time/MomentArg.h"
#include "timeline/Context.h"
#include "timeline/Family.h"

namespace vork::host {
namespace {

using vork::cal::Moment;
using vork::timeline::Context;
using vork::timeline::Family;
using vork::timeline::familyArg;

Result<int> scaleArg(std::string_view text) {
  // The whole text must match, so "02" or "2x" is refused; for "2" the subtraction '2' - '0' gives
  // 2.
  if (text == "1" || text == "2" || text == "3") return text[0] - '0';
  return fail(Error::usage("not a scale: '" + std::string(text) + "' (expected 1, 2 or 3)"));
}

// Which of the provider's answers a render draws.
enum class Request { timeline, placeholder, snapshot };

}  // namespace

Result<> renderCommand(const ShiftWidget::Configuration& config, std::span<const std::string_view> args) {
  OptionReader options("render", args);
  std::optional<Family> family;
  int scale = 1;
  std::optional<Moment> at;
  std::optional<Request> request;
  std::optional<std::string> output;
  while (options.next()) {
    const std::string_view name = options.name();
    if (name == "--family") {
      family = TRY(familyArg(TRY(options.value())));
    } else if (name == "--scale") {
      scale = TRY(scaleArg(TRY(options.value())));
    } else if (name == "--at") {
      at = TRY(vork::cal::momentArg(TRY(options.value())));
    } else if (name == "--placeholder" || name == "--snapshot") {
      TRY(options.flag());
      const Request r = name == "--placeholder" ? Request::placeholder : Request::snapshot;
      if (request && *request != r) return fail(Error::usage("--placeholder and --snapshot exclude each other"));
      request = r;
    } else if (name == "--output") {
      output = std::string(TRY(options.value()));
    } else {
      return fail(options.unknown());
    }
  }
  if (!family) return fail(Error::usage("render needs --family small|medium"));
  if (!output) return fail(Error::usage("render needs --output FILE.png"));

  // First of all: Pango starts fontconfig (its configuration and caches, the largest part of a
  // render) on a thread of its own when the renderer takes its font map, and that runs while this
  // thread reads the month cache or waits for the answer child's download.
  const vork::cardview::Renderer renderer;
  const Context context = Context::forFamily(
      *family, request == Request::snapshot ? vork::timeline::Preview::yes : vork::timeline::Preview::no);
  // A moment given on the command line stands in for the clock. The provider reads no context:
  // placeholder, snapshot and timeline all give the moment's entry, whose lunar label, when it
  // needs the site, is downloaded in a short-lived child (libcurl and TLS never load here).
  const ShiftEntry entry = entryWithin(config.provider, at ? *at : config.provider.now()).value;

  const vork::cardview::View card = config.content(entry).body();
  const vork::Size size = context.displaySize;
  const auto drawing = renderer.draw(card, {size.width, size.height}, scale);
  const auto png = vork::cardview::encodePng(drawing.bitmap);
  if (!png) return fail(Error::failure(png.error().what + "; " + *output + " is left as it was", png.error().why));
  return writeOutputFile(*output, *png);
}

}  // namespace vork::host
