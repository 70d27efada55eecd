// The tray's icons by name: the folder it writes them to, and what it refuses to write through.
#include "host/tray/TrayIconTheme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;
using namespace vork::host;

// One crew's icon at two sizes, both kinds: a pixel of each colour, opaque.
TrayIconSet smallSet() {
  // Each pixel appends four bytes in A R G B order, so a 16-pixel icon holds 16 * 16 * 4 = 1024
  // bytes. Only the red byte varies between the pixmaps.
  const auto pixmap = [](int size, std::uint8_t red) {
    TrayPixmap p{size, size, {}};
    for (int i = 0; i < size * size; ++i) p.argb.insert(p.argb.end(), {0xFF, red, 0x18, 0x2A});
    return p;
  };
  TrayIconSet set;
  // Sizes 16 and 44 reach two kinds of folder name: 16x16, and 22x22@2 for 44 pixels, which is 22
  // at twice the scale.
  set[vork::widget::Crew::bing] = {{pixmap(16, 0x16), pixmap(44, 0x17)}, {pixmap(16, 0xC8), pixmap(44, 0xC9)}};
  return set;
}

TEST(TrayIconTheme, WritesEachIconWhereHicolorLooksAndAgainOverItself) {
  const vork::testing::TempDir runtime;
  // The second run meets the folders and files of the first, and must succeed and leave the same
  // four files.
  for (int run = 0; run < 2; ++run) {
    const auto folder = writeTrayIconTheme(runtime.path(), smallSet());
    ASSERT_TRUE(folder) << folder.error().message();
    EXPECT_EQ(*folder, runtime.path() / "VORKWidget" / "icons");
    for (const char* file : {"16x16/apps/vork-widget-bing.png", "16x16/apps/vork-widget-bing-attention.png",
                             "22x22@2/apps/vork-widget-bing.png", "22x22@2/apps/vork-widget-bing-attention.png"})
      EXPECT_TRUE(fs::is_regular_file(*folder / "hicolor" / file)) << file << ", run " << run;
    // Nothing else: no index.theme, no temporary file left.
    std::size_t entries = 0;
    // Folders count as 0, so one leftover file beside the 2 sizes * 2 kinds would make 5.
    for (const auto& e : fs::recursive_directory_iterator(*folder)) entries += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(entries, 4u) << "run " << run;
  }
  struct stat st {};
  ASSERT_EQ(::stat((runtime.path() / "VORKWidget" / "icons").c_str(), &st), 0);
  // The mask drops the file type bits; what is left must let in the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Each case plants one obstacle in a fresh runtime folder; both writers must then refuse it with
// the same reason and leave the other folder as it was.
TEST(TrayIconTheme, RefusesWhatIsNotOursAndFollowsNoLink) {
  const struct {
    const char* what;
    std::function<void(const fs::path& icons, const fs::path& elsewhere)> plant;
    const char* why;
  } cases[] = {
      {"the icons' folder a link to another",
       [](const fs::path& icons, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, icons); },
       "it is not a folder (a symbolic link or a file)"},
      {"a size's folder a file",
       [](const fs::path& icons, const fs::path&) {
         // A real folder here moves the refusal one level down, to the size's own name.
         fs::create_directories(icons / "hicolor");
         vork::testing::writeFile(icons / "hicolor" / "16x16", "x");
       },
       "it is not a folder (a symbolic link or a file)"},
      {"an icon's name a link to another file",
       [](const fs::path& icons, const fs::path& elsewhere) {
         // Every folder on the way is real, so only the last name can be the cause.
         fs::create_directories(icons / "hicolor" / "16x16" / "apps");
         vork::testing::writeFile(elsewhere / "kept", "kept");
         fs::create_symlink(elsewhere / "kept", icons / "hicolor" / "16x16" / "apps" / "vork-widget-bing.png");
       },
       "it is not a regular file"},
      {"an icon's name a FIFO",
       [](const fs::path& icons, const fs::path&) {
         fs::create_directories(icons / "hicolor" / "16x16" / "apps");
         // A failed ASSERT_EQ leaves only this lambda, not the test. Opening a FIFO for writing
         // normally blocks until a reader comes, and none does here.
         ASSERT_EQ(::mkfifo((icons / "hicolor" / "16x16" / "apps" / "vork-widget-bing.png").c_str(), 0600), 0);
       },
       "it is not a regular file"},
  };
  // Here, and in the child as the tray writes it: the reason comes back whole.
  for (const auto write : {writeTrayIconTheme, writeTrayIconThemeApart})
    for (const auto& c : cases) {
      const vork::testing::TempDir runtime;
      const vork::testing::TempDir elsewhere;
      // The second argument gives the new folder the temporary folder's permissions instead of the
      // default ones.
      fs::create_directory(runtime.path() / "VORKWidget", runtime.path());
      c.plant(runtime.path() / "VORKWidget" / "icons", elsewhere.path());
      const auto written = write(runtime.path(), smallSet());
      // The lines below read the error, which exists only after a refusal.
      ASSERT_FALSE(written) << c.what;
      EXPECT_EQ(written.error().why, c.why) << c.what << ": " << written.error().message();
      EXPECT_TRUE(written.error().what.starts_with("cannot ")) << written.error().message();
      // Nothing was written where the link leads, and the file it names is as it was.
      for (const auto& e : fs::recursive_directory_iterator(elsewhere.path()))
        EXPECT_EQ(e.path().filename(), "kept") << c.what << " wrote " << e.path();
      // Only the case of the linked icon makes this file.
      if (fs::exists(elsewhere.path() / "kept")) {
        EXPECT_EQ(vork::testing::readFile(elsewhere.path() / "kept"), "kept") << c.what;
      }
    }
}

}  // namespace
