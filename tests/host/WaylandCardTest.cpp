// The desktop card on a Wayland desktop: a headless sway started by the test, the card started
// through the widget's test host, and what sway shows read back with grim and compared with the
// card that `render` draws for the same moment.
#include <gtest/gtest.h>
#include <signal.h>

#include <cairo.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <wayland-server.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "HeadlessSway.h"
#include "Subprocess.h"
#include "TempDir.h"
#include "TestWidget.h"
#include "XProbe.h"
#include "Xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vork::testing::ChildOutput;
using vork::testing::ChildProcess;

// Generous: it only has to happen at all, on a loaded machine running suites side by side.
constexpr auto kDeadline = 20s;

// A PNG's pixels as 0xRRGGBB, alpha dropped: grim writes no alpha, and the card is opaque.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;

  std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y * width + x)]; }

  static std::optional<Picture> load(const fs::path& file) {
    const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> s(
        cairo_image_surface_create_from_png(file.c_str()), cairo_surface_destroy);
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return std::nullopt;
    Picture p;
    p.width = cairo_image_surface_get_width(s.get());
    p.height = cairo_image_surface_get_height(s.get());
    const int stride = cairo_image_surface_get_stride(s.get());
    const unsigned char* data = cairo_image_surface_get_data(s.get());
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        p.rgb.push_back(reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] & 0xFFFFFF);
    return p;
  }

  // Whether `part` stands in this picture with its top-left corner at (x, y).
  bool shows(const Picture& part, int x, int y) const {
    if (x + part.width > width || y + part.height > height) return false;
    for (int j = 0; j < part.height; ++j)
      for (int i = 0; i < part.width; ++i)
        if (at(x + i, y + j) != part.at(i, j)) return false;
    return true;
  }
};

// A compositor as GNOME's looks to the card: surfaces and shared memory, no desktop layer. It runs
// on a thread of the test, on a socket in a folder of its own.
class CompositorWithoutLayers {
 public:
  CompositorWithoutLayers() : display_(wl_display_create()) {
    wl_display_init_shm(display_);
    // The card only binds it: no request of the interface is ever served.
    wl_global_create(display_, &wl_compositor_interface, 4, nullptr,
                     [](wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
                       wl_resource_create(client, &wl_compositor_interface, static_cast<int>(version), id);
                     });
    const fs::path socket = dir_.path() / "wayland-0";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0 ||
        wl_display_add_socket_fd(display_, fd) != 0)
      throw std::runtime_error("cannot listen on " + socket.string());
    thread_ = std::thread([this] { wl_display_run(display_); });
  }
  ~CompositorWithoutLayers() {
    wl_display_terminate(display_);
    thread_.join();
    wl_display_destroy(display_);
  }

  std::vector<std::string> clientEnvironment() const {
    return {"XDG_RUNTIME_DIR=" + dir_.path().string(), "WAYLAND_DISPLAY=wayland-0"};
  }

 private:
  vork::testing::TempDir dir_;
  wl_display* display_;
  std::thread thread_;
};

TEST(WaylandCard, WithoutADesktopLayerOrXWaylandSaysWhereElseToLookAndExitsWithOne) {
  const CompositorWithoutLayers compositor;
  const vork::testing::TestWidget widget;
  vork::testing::ProcessOptions options;
  options.setEnv = widget.environment();
  for (const auto& kv : compositor.clientEnvironment()) options.setEnv.push_back(kv);
  options.unsetEnv = {"DISPLAY"};
  const auto r = vork::testing::runProcess({WIDGET_TEST_HOST, "show", "--desktop"}, options);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("no desktop layer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("VORKWidget tray"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("VORKWidget bar"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

TEST(WaylandCard, WithoutADesktopLayerTheX11CardShowsThroughXWayland) {
  const CompositorWithoutLayers compositor;
  const vork::testing::Xvfb x;  // standing in for XWayland
  const vork::testing::TestWidget widget;
  std::vector<std::string> env = widget.environment();
  for (const auto& kv : compositor.clientEnvironment()) env.push_back(kv);
  for (const auto& kv : x.environment()) env.push_back(kv);
  const ChildProcess card({WIDGET_TEST_HOST, "show", "--desktop"},
                          {.setEnv = env, .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS"}, .output = ChildOutput::discarded});
  const vork::testing::XProbe probe(x.display());
  EXPECT_TRUE(probe.waitFor([&] { return probe.mappedTopLevel("vork.mirtal.VORKWidget").has_value(); }))
      << "no card on the X display";
}

class WaylandCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vork::testing::HeadlessSway::installed()) GTEST_SKIP() << "sway is not installed";
    sway_ = std::make_unique<vork::testing::HeadlessSway>();
  }

  std::vector<std::string> env() const {
    std::vector<std::string> e = widget_.environment();
    for (const auto& kv : sway_->clientEnvironment()) e.push_back(kv);
    return e;
  }

  ChildProcess startCard(std::vector<std::string> args) const {
    args.insert(args.begin(), WIDGET_TEST_HOST);
    // No X display: the card must find the Wayland desktop alone.
    return ChildProcess(
        args, {.setEnv = env(), .unsetEnv = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY"}, .output = ChildOutput::discarded});
  }

  // The card `render` draws for `moment`.
  Picture rendered(const std::string& moment, int scale = 1) const {
    const fs::path file = dir_.path() / ("card-" + std::to_string(renders_++) + ".png");
    const auto r = widget_.run(
        {"render", "--family", "small", "--at", moment, "--scale", std::to_string(scale), "--output", file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return Picture::load(file).value_or(Picture{});
  }

  // The output's pixels (the first output's without a name).
  std::optional<Picture> screenshot(const std::string& output = {}) const {
    const fs::path file = dir_.path() / "screen.png";
    vork::testing::ProcessOptions options;
    options.setEnv = sway_->clientEnvironment();
    std::vector<std::string> argv{"/usr/bin/grim"};
    if (!output.empty()) argv.insert(argv.end(), {"-o", output});
    argv.push_back(file.string());
    const auto r = vork::testing::runProcess(argv, options);
    if (r.exitCode != 0) return std::nullopt;
    return Picture::load(file);
  }

  // Whether sway comes to show `card` at (x, y). Nothing tells a client when another one's frame
  // reaches the screen, so each screenshot (one frame of sway's) is followed by the next.
  bool comesToShow(const Picture& card, int x, int y, const std::string& output = {}) const {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    while (std::chrono::steady_clock::now() < end)
      if (const auto shot = screenshot(output); shot && shot->shows(card, x, y)) return true;
    return false;
  }

  std::string swaymsg(std::vector<std::string> args) const {
    fs::path ipc;
    for (const auto& entry : fs::directory_iterator(sway_->socket().parent_path()))
      if (entry.path().filename().string().starts_with("sway-ipc.")) ipc = entry.path();
    vork::testing::ProcessOptions options;
    options.setEnv = {"SWAYSOCK=" + ipc.string()};
    args.insert(args.begin(), "/usr/bin/swaymsg");
    return vork::testing::runProcess(args, options).out;
  }
  std::string tree() const { return swaymsg({"-t", "get_tree"}); }

  vork::testing::TestWidget widget_;
  vork::testing::TempDir dir_;
  mutable int renders_ = 0;
  std::unique_ptr<vork::testing::HeadlessSway> sway_;
};

TEST_F(WaylandCardTest, IsALayerOnTheDesktopAtItsMarginsAndNoWindow) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Picture card = rendered(noon);
  auto running = startCard({"show", "--desktop", "--position", "40,50", "--at", noon});
  EXPECT_TRUE(comesToShow(card, 40, 50)) << sway_->log();
  const std::string windows = tree();
  EXPECT_NE(windows.find("HEADLESS-1"), std::string::npos) << windows;
  EXPECT_EQ(windows.find("\"app_id\": \""), std::string::npos) << "a window in sway's tree: " << windows;
  EXPECT_EQ(running.stop(SIGTERM), 0) << "SIGTERM did not end it cleanly";
}

TEST_F(WaylandCardTest, DrawsTheNextCrewAtShanghaiMidnight) {
  // A second before midnight in Shanghai, a Friday, and the Saturday just after it.
  const Picture before = rendered("2026-03-06T23:59:59+08:00");
  const Picture after = rendered("2026-03-07T00:00:01+08:00");
  ASSERT_NE(before.rgb, after.rgb) << "the two days' cards must differ for this test to say anything";
  const auto running = startCard({"show", "--desktop", "--position", "0,0", "--at", "2026-03-06T23:59:59+08:00"});
  EXPECT_TRUE(comesToShow(after, 0, 0)) << sway_->log();
}

TEST_F(WaylandCardTest, FollowsTheOutputsScale) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const auto running = startCard({"show", "--desktop", "--position", "40,50", "--at", noon});
  ASSERT_TRUE(comesToShow(rendered(noon), 40, 50)) << sway_->log();
  swaymsg({"output", "HEADLESS-1", "scale", "2"});
  // Twice the pixels at twice the margins: the card drawn at scale 2, not magnified.
  EXPECT_TRUE(comesToShow(rendered(noon, 2), 80, 100)) << sway_->log();
}

TEST_F(WaylandCardTest, MovesToAnotherOutputWhenItsOwnGoes) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Picture card = rendered(noon);
  swaymsg({"create_output"});  // HEADLESS-2, after the first
  const auto running = startCard({"show", "--desktop", "--position", "10,10", "--at", noon});
  ASSERT_TRUE(comesToShow(card, 10, 10, "HEADLESS-1")) << sway_->log();
  swaymsg({"output", "HEADLESS-1", "disable"});
  EXPECT_TRUE(comesToShow(card, 10, 10, "HEADLESS-2")) << sway_->log();
}

TEST_F(WaylandCardTest, EndsWithStatusZeroWhenTheCompositorGoes) {
  const std::string noon = "2026-03-06T12:00:00+08:00";
  const Picture card = rendered(noon);
  auto running = startCard({"show", "--desktop", "--at", noon});
  ASSERT_TRUE(comesToShow(card, 24, 24)) << sway_->log();
  sway_.reset();
  const std::optional<int> status = running.exitWithin(kDeadline);
  ASSERT_TRUE(status) << "still running without its compositor";
  EXPECT_EQ(*status, 0);
}

TEST_F(WaylandCardTest, TheLiveCardWindowCarriesItsEntrysAppId) {
  const auto running = startCard({"show"});
  // sway tells of a new window only to a subscriber that was there first: the tree is read again
  // until the window is in it.
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  std::string windows;
  while (std::chrono::steady_clock::now() < end && windows.find("\"dedu\"") == std::string::npos) windows = tree();
  EXPECT_NE(windows.find("\"app_id\": \"vork.mirtal.VORKWidget\""), std::string::npos) << windows;
}

TEST_F(WaylandCardTest, AnOutputThatIsNotThereIsNamed) {
  vork::testing::ProcessOptions options;
  options.setEnv = env();
  options.unsetEnv = {"DISPLAY"};
  const auto r = vork::testing::runProcess({WIDGET_TEST_HOST, "show", "--desktop", "--output", "HDMI-9"}, options);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("HDMI-9"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("HEADLESS-1"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
