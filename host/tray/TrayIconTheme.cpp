/*
 * Turns each crew's tray pixmaps into PNG files laid out as a hicolor icon folder, so that an icon
 * can be found by name. Writing goes down one folder at a time, each opened relative to its
 * parent's descriptor and checked before anything is made inside it; then each pixmap is encoded
 * in memory and put in place by a rename. The work can run in a forked child, which passes back
 * only an exit status and, on failure, two lines of text. Names and directories come from small
 * pure functions.
 */
#include "host/tray/TrayIconTheme.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/ForkedChild.h"
#include "base/UniqueFd.h"
#include "base/WriteAll.h"

namespace vork::host {
namespace {

// What a child that failed may say: a path and a reason.
constexpr std::size_t kSaidAtMost = 8192;

// A PNG of `p`: IconPixmap's straight ARGB bytes, premultiplied into Cairo's native words.
Result<std::string> pngOf(const TrayPixmap& p) {
  // Cairo returns a surface in an error state rather than null, so the status tells whether it can
  // be drawn on, and destroying it is right either way.
  const std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
    return fail(Error::failure("cannot draw a " + std::to_string(p.width) + "-pixel icon",
                               cairo_status_to_string(cairo_surface_status(surface.get()))));
  // Direct access to the pixels has to sit between this flush and the mark_dirty below, or Cairo
  // may work from stale contents.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  // Cairo may pad its rows, so the target advances by the stride while the source is packed at
  // width * 4 bytes a row.
  const int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      const std::uint8_t* px = &p.argb[static_cast<std::size_t>((y * p.width + x) * 4)];
      const std::uint32_t a = px[0];
      // Adding 127 rounds to the nearest value: c = 201 with a = 128 gives 25855 / 255 = 101,
      // where plain truncation gives 100. The result never exceeds a, as premultiplied colour
      // requires.
      const auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      reinterpret_cast<std::uint32_t*>(data + y * stride)[x] =
          a << 24 | pre(px[1]) << 16 | pre(px[2]) << 8 | pre(px[3]);
    }
  cairo_surface_mark_dirty(surface.get());
  std::string png;
  const cairo_status_t written = cairo_surface_write_to_png_stream(
      surface.get(),
      [](void* out, const unsigned char* bytes, unsigned int length) {
        // Cairo hands over the PNG in pieces, so each one is appended.
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(bytes), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  if (written != CAIRO_STATUS_SUCCESS)
    return fail(Error::failure("cannot write a PNG of the icon", cairo_status_to_string(written)));
  return png;
}

// The folder `name` in the folder `parent` (made, private, when missing), opened without following
// a link; refused when it is anything but a folder of this user's.
Result<UniqueFd> folderIn(int parent, const std::string& name, const std::filesystem::path& shown) {
  // An existing entry is accepted here whatever it is; the open and the owner check below decide
  // whether it will do.
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(Error::system("cannot make the folder " + shown.string()));
  UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    // With O_DIRECTORY and O_NOFOLLOW together, a link may be reported as either error.
    if (errno == ELOOP || errno == ENOTDIR)
      return fail(Error::failure("cannot use " + shown.string(), "it is not a folder (a symbolic link or a file)"));
    return fail(Error::system("cannot open the folder " + shown.string()));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(Error::system("cannot look at " + shown.string()));
  // The owner is read from the open descriptor, so the folder checked is the one later calls work
  // in, even if its name is changed meanwhile.
  if (st.st_uid != ::geteuid())
    return fail(Error::failure("cannot use " + shown.string(), "it is another user's folder"));
  return fd;
}

// Replaces the file `name` in `folder` with `bytes` through a temporary file renamed over it.
Result<> replaceFile(int folder, const std::string& name, std::string_view bytes, const std::filesystem::path& shown) {
  struct stat st {};
  // A rename would silently take the place of a link or a FIFO, so those are turned down first; a
  // missing file passes.
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    return fail(Error::failure("cannot replace " + shown.string(), "it is not a regular file"));
  // It lies in the same folder, so the rename stays within one filesystem and readers see the old
  // file or the new one, never a part. The process id keeps two writers apart:
  // ".vork-widget-jia.png.4321.new".
  const std::string temporary = "." + name + "." + std::to_string(::getpid()) + ".new";
  UniqueFd fd(::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!fd) return fail(Error::system("cannot write " + shown.string()));
  auto written = writeAll(fd.get(), bytes);
  // Closing comes before the rename because it can still report a failed write; after any failure
  // the remaining steps are skipped and the old file stays.
  if (written && fd.close() != 0) written = fail(Error::system("cannot write " + shown.string()));
  if (written && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0)
    written = fail(Error::system("cannot write " + shown.string()));
  if (!written) {
    ::unlinkat(folder, temporary.c_str(), 0);
    return fail(Error::failure("cannot write " + shown.string(), written.error().why));
  }
  return {};
}

}  // namespace

std::string trayIconName(widget::Crew crew, TrayIconKind kind) {
  std::string name = "vork-widget-" + std::string(widget::crewSlug(crew));
  switch (kind) {
    case TrayIconKind::plain:
      return name;
    case TrayIconKind::attention:
      return name + "-attention";
  }
  return name;
}

// The result holds exactly one slash: writeTrayIconTheme makes the part before it and "apps" in
// two steps, since mkdirat creates a single level.
std::string trayIconDirectory(int size) {
  if (size == 44) return "22x22@2/apps";
  return std::to_string(size) + "x" + std::to_string(size) + "/apps";
}

Result<std::filesystem::path> writeTrayIconTheme(const std::filesystem::path& runtimeFolder, const TrayIconSet& set) {
  // The runtime folder itself is followed as given; nothing below it is.
  const UniqueFd runtime(::open(runtimeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!runtime) return fail(Error::system("cannot open the folder " + runtimeFolder.string()));
  // This path serves messages and the return value; the files themselves are reached through the
  // descriptors.
  const std::filesystem::path folder = runtimeFolder / "VORKWidget" / "icons";
  const UniqueFd own = TRY(folderIn(runtime.get(), "VORKWidget", folder.parent_path()));
  const UniqueFd root = TRY(folderIn(own.get(), "icons", folder));
  const UniqueFd hicolor = TRY(folderIn(root.get(), "hicolor", folder / "hicolor"));
  for (const auto& [crew, icons] : set)
    for (const TrayIconKind kind : {TrayIconKind::plain, TrayIconKind::attention})
      for (const TrayPixmap& p : kind == TrayIconKind::plain ? icons.plain : icons.attention) {
        const std::filesystem::path directory = trayIconDirectory(p.width);
        const std::filesystem::path shown = folder / "hicolor" / directory;
        const UniqueFd size = TRY(folderIn(hicolor.get(), directory.parent_path().string(), shown.parent_path()));
        const UniqueFd apps = TRY(folderIn(size.get(), "apps", shown));
        const std::string file = trayIconName(crew, kind) + ".png";
        // The PNG is complete before replaceFile starts, so an encoding error leaves the present
        // file alone. Icons written earlier in the loop remain.
        TRY(replaceFile(apps.get(), file, TRY(pngOf(p)), shown / file));
      }
  return folder;
}

Result<std::filesystem::path> writeTrayIconThemeApart(const std::filesystem::path& runtimeFolder,
                                                      const TrayIconSet& set) {
  // The child's failure comes back as its two parts, what and why, a line each.
  auto child = ForkedChild::start([&](int out) {
    const auto written = writeTrayIconTheme(runtimeFolder, set);
    if (written) return 0;
    (void)writeAll(out, written.error().what + '\n' + written.error().why);
    return 1;
  });
  if (!child) return writeTrayIconTheme(runtimeFolder, set);
  // Read before waiting: a child blocked on a full pipe would never exit.
  auto said = child->readAll(kSaidAtMost);
  const int status = child->wait();
  // The path the child computed stays in its own memory, so it is built again here and must match
  // the one writeTrayIconTheme returns.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return runtimeFolder / "VORKWidget" / "icons";
  if (!said || said->empty())
    return fail(Error::failure("cannot write the tray's icons by name", "the child that writes them failed"));
  // Only the first newline separates what from why, so later ones stay in the reason; without one,
  // the whole text is the what.
  const auto newline = said->find('\n');
  return fail(Error::failure(said->substr(0, newline), newline == std::string::npos ? "" : said->substr(newline + 1)));
}

std::filesystem::path runtimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // A path cannot be built from a null pointer, so an unset variable becomes an empty path, which
  // is not absolute.
  const std::filesystem::path folder(runtime ? runtime : "");
  return folder.is_absolute() ? folder : std::filesystem::path();
}

}  // namespace vork::host
