#include "host/cards/desktop/WaylandCard.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include <wayland-client.h>

#include "cardview/Renderer.h"
#include "fractional-scale-v1-client.h"
#include "host/cards/FirstPlace.h"
#include "host/cards/desktop/CardScale.h"
#include "host/cards/desktop/FractionalScale.h"
#include "host/cards/desktop/LayerSurface.h"
#include "host/cards/desktop/ShmBuffer.h"
#include "host/cards/desktop/Viewport.h"
#include "host/cards/desktop/WaylandOutput.h"
#include "host/cards/desktop/WaylandProxy.h"
#include "layer-shell-v1-client.h"
#include "viewporter-client.h"

namespace vork::host {
namespace {

using vork::cardview::View;

// The versions the card is written for; a compositor may offer newer ones.
constexpr std::uint32_t kCompositorVersion = 4;  // wl_surface.damage_buffer
constexpr std::uint32_t kShmVersion = 1;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kViewporterVersion = 1;
constexpr std::uint32_t kFractionalScaleVersion = 1;

void destroyLayerShell(zwlr_layer_shell_v1* shell) {
  if (zwlr_layer_shell_v1_get_version(shell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
    zwlr_layer_shell_v1_destroy(shell);
  else
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(shell));
}

class WaylandCard final : public CardSurface {
 public:
  WaylandCard(wl_display* display, const CardLook& look, const vork::cardview::Renderer& renderer)
      : display_(display),
        look_(look),
        width_(static_cast<int>(std::lround(look.points.width))),
        height_(static_cast<int>(std::lround(look.points.height))),
        renderer_(renderer) {}

  ~WaylandCard() override {
    dropSurface();
    buffers_.clear();
    if (display_) wl_display_flush(display_.get());
  }

  // The compositor's globals and its outputs' names and scales: two round trips.
  Result<void> discover() {
    registry_.reset(wl_display_get_registry(display_.get()));
    static constexpr wl_registry_listener kListener{.global = &WaylandCard::global,
                                                    .global_remove = &WaylandCard::globalRemove};
    wl_registry_add_listener(registry_.get(), &kListener, this);
    for (int i = 0; i < 2; ++i)
      if (wl_display_roundtrip(display_.get()) < 0) return fail(Error::system("the Wayland compositor went away"));
    if (!compositor_ || !shm_) return fail(Error::failure("the Wayland compositor offers no shared-memory surfaces"));
    return {};
  }

  bool hasDesktopLayer() const { return shell_ != nullptr; }

  // The first placing: on the output named, which must be there, or on the first one.
  // At `at` from the output's top-left corner; else at the card's first place, the top-right corner
  // inside its margins, where desktop widgets sit.
  Result<void> place(const std::string& outputName, std::optional<CardPosition> at) {
    outputName_ = outputName;
    corner_ = at ? LayerCorner::topLeft : LayerCorner::topRight;
    margins_ = at.value_or(CardPosition{kFirstPlaceMargin, kFirstPlaceMargin});
    placing_ = true;
    if (!outputName.empty() &&
        std::none_of(outputs_.begin(), outputs_.end(), [&](const auto& o) { return fits(*o); })) {
      std::string names;
      for (const auto& o : outputs_) names += (names.empty() ? "" : ", ") + o->name();
      return fail(Error::failure("no output is named '" + outputName + "'", "the outputs are " + names));
    }
    placeAnew();
    return {};
  }

  WatchedFd connection() override {
    return {.fd = wl_display_get_fd(display_.get()),
            .beforeWait = [this]() -> std::optional<DayWake> {
              if (wl_display_dispatch_pending(display_.get()) < 0) return DayWake::stop;
              if (closed_) placeAnew();
              if (wl_display_flush(display_.get()) < 0 && errno != EAGAIN) return DayWake::stop;
              return std::nullopt;
            },
            .ready = [this](short) -> std::optional<DayWake> {
              if (wl_display_dispatch(display_.get()) < 0) return DayWake::stop;
              return std::nullopt;
            }};
  }

  void show(const View& view) override {
    view_ = view;
    draw();
  }

  // The compositor places a layer surface; the user moves it with --position.
  std::optional<CardPosition> movedTo() const override { return std::nullopt; }

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t version) {
    auto* self = static_cast<WaylandCard*>(data);
    const std::string_view is(interface);
    if (is == wl_compositor_interface.name) {
      self->compositor_.reset(static_cast<wl_compositor*>(
          wl_registry_bind(registry, name, &wl_compositor_interface, std::min(version, kCompositorVersion))));
    } else if (is == wl_shm_interface.name) {
      self->shm_.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, kShmVersion)));
    } else if (is == zwlr_layer_shell_v1_interface.name) {
      self->shell_.reset(static_cast<zwlr_layer_shell_v1*>(
          wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min(version, kLayerShellVersion))));
    } else if (is == wp_viewporter_interface.name) {
      self->viewporter_.reset(
          static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, kViewporterVersion)));
    } else if (is == wp_fractional_scale_manager_v1_interface.name) {
      self->fractionalScales_.reset(static_cast<wp_fractional_scale_manager_v1*>(
          wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, kFractionalScaleVersion)));
    } else if (is == wl_output_interface.name) {
      self->watch(*self->outputs_.emplace_back(std::make_unique<WaylandOutput>(registry, name, version)));
    }
  }

  bool fits(const WaylandOutput& o) const { return outputName_.empty() || o.name() == outputName_; }

  void watch(WaylandOutput& o) {
    o.onDone([this, &o](WaylandOutput::Scale scale) {
      if (&o == output_ && scale == WaylandOutput::Scale::changed) draw();
      // An output that comes while the card has none to be on (the named one, plugged in again).
      if (placing_ && !layer_ && fits(o)) placeOn(&o);
    });
  }

  // On a fitting output, when there is one: after the card's output went, the compositor closed
  // its layer surface, and the card moves to the next one that fits or waits for one to come.
  void placeAnew() {
    // Not back onto the output that closed it: its removal may still be on the way.
    const WaylandOutput* lost = closed_ ? output_ : nullptr;
    dropSurface();
    configured_ = closed_ = false;
    output_ = nullptr;
    const auto found =
        std::find_if(outputs_.begin(), outputs_.end(), [&](const auto& o) { return o.get() != lost && fits(*o); });
    if (found != outputs_.end())
      placeOn(found->get());
    else if (outputs_.empty() && outputName_.empty())
      placeOn(nullptr);  // the compositor's choice
  }

  void placeOn(WaylandOutput* output) {
    output_ = output;
    surface_.reset(wl_compositor_create_surface(compositor_.get()));
    // At 125 % or 150 % a whole-scale buffer would be resampled by the compositor and its text go
    // soft: where the compositor tells a fractional scale, the card is drawn at it and shown
    // through a viewport at its logical size.
    if (viewporter_ && fractionalScales_) {
      viewport_ = std::make_unique<Viewport>(viewporter_.get(), surface_.get(), width_, height_);
      fractionalScale_ = std::make_unique<FractionalScale>(fractionalScales_.get(), surface_.get(), [this] { draw(); });
    }
    layer_ = std::make_unique<LayerSurface>(
        shell_.get(), surface_.get(), output_ ? output_->output() : nullptr, look_.appId,
        static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_), corner_, margins_,
        LayerSurface::Events{.configured =
                                 [this] {
                                   configured_ = true;
                                   draw();
                                 },
                             // Dropped outside the compositor's event: the surface is still in use there.
                             .closed = [this] { closed_ = true; }});
    wl_surface_commit(surface_.get());
  }

  static void globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandCard*>(data);
    // The card's own output going closes its layer surface; the compositor says so itself.
    std::erase_if(self->outputs_, [&](const auto& o) {
      if (o->globalName() != name) return false;
      if (o.get() == self->output_) self->output_ = nullptr;
      return true;
    });
  }

  // The surface and what the card added to it, the add-ons first.
  void dropSurface() {
    fractionalScale_.reset();
    viewport_.reset();
    layer_.reset();
    surface_.reset();
  }

  // The card's pixels and the buffer scale they are shown at.
  struct Frame {
    vork::cardview::Drawing drawing;
    int bufferScale = 1;
  };

  // At the compositor's fractional scale where it tells one (its output's whole scale until it
  // has), the buffer's size rounded as the fractional-scale protocol says, buffer scale 1 and the
  // viewport mapping it onto the card's logical size; elsewhere at the output's whole scale, which
  // the buffer scale tells the compositor.
  Frame frame() const {
    const int whole = clampScale(output_ ? output_->scale() : 1);
    if (!fractionalScale_) return {.drawing = renderer_.draw(*view_, look_.points, whole), .bufferScale = whole};
    const std::uint32_t scale = clampFractionalScale(
        fractionalScale_->preferred().value_or(static_cast<std::uint32_t>(whole) * kFractionalScaleUnit));
    const double pixelsPerPoint = static_cast<double>(scale) / kFractionalScaleUnit;
    return {.drawing = renderer_.draw(*view_, look_.points, pixelsPerPoint,
                                      {pixelsAt(width_, scale), pixelsAt(height_, scale)}),
            .bufferScale = 1};
  }

  void draw() {
    if (!configured_ || !view_ || closed_) return;
    const auto [drawing, scale] = frame();
    std::erase_if(buffers_, [](const auto& b) { return !b->busy(); });
    auto buffer = ShmBuffer::create(shm_.get(), drawing.bitmap.width, drawing.bitmap.height);
    if (!buffer) {
      reportError("VORKWidget", buffer.error());
      return;
    }
    std::copy(drawing.bitmap.pixels.begin(), drawing.bitmap.pixels.end(), (*buffer)->pixels().begin());
    wl_surface_set_buffer_scale(surface_.get(), scale);
    wl_surface_attach(surface_.get(), (*buffer)->buffer(), 0, 0);
    wl_surface_damage_buffer(surface_.get(), 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(surface_.get());
    (*buffer)->markBusy();
    buffers_.push_back(std::move(*buffer));
  }

  WlOwned<wl_display, wl_display_disconnect> display_;
  CardLook look_;
  int width_;   // the card's size in logical pixels
  int height_;  //
  const vork::cardview::Renderer& renderer_;
  WlOwned<wl_registry, wl_registry_destroy> registry_;
  WlOwned<wl_compositor, wl_compositor_destroy> compositor_;
  WlOwned<wl_shm, wl_shm_destroy> shm_;
  WlOwned<zwlr_layer_shell_v1, destroyLayerShell> shell_;
  WlOwned<wp_viewporter, wp_viewporter_destroy> viewporter_;
  WlOwned<wp_fractional_scale_manager_v1, wp_fractional_scale_manager_v1_destroy> fractionalScales_;
  std::vector<std::unique_ptr<WaylandOutput>> outputs_;
  WaylandOutput* output_ = nullptr;  // the one the card is on; null when the compositor chose
  WlOwned<wl_surface, wl_surface_destroy> surface_;
  std::unique_ptr<Viewport> viewport_;                // with a fractional scale only
  std::unique_ptr<FractionalScale> fractionalScale_;  // where the compositor offers one
  std::unique_ptr<LayerSurface> layer_;
  std::vector<std::unique_ptr<ShmBuffer>> buffers_;  // the frames the compositor may still read
  std::optional<View> view_;
  std::string outputName_;  // the output asked for; any when empty
  LayerCorner corner_ = LayerCorner::topRight;
  CardPosition margins_;
  bool placing_ = false;  // placed once: outputs that come later may take the card
  bool configured_ = false;
  bool closed_ = false;  // the compositor closed the layer surface (its output went)
};

}  // namespace

Result<std::unique_ptr<CardSurface>> openWaylandCard(const CardLook& look, std::optional<CardPosition> at,
                                                     const std::string& output,
                                                     const vork::cardview::Renderer& renderer) {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return fail(Error::system("cannot connect to the Wayland compositor"));
  auto card = std::make_unique<WaylandCard>(display, look, renderer);
  TRY(card->discover());
  if (!card->hasDesktopLayer()) return nullptr;
  TRY(card->place(output, at));
  return card;
}

}  // namespace vork::host
