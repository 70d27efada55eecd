#include "site/SiteFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "site/ContentType.h"
#include "site/HomePage.h"

namespace vork::site {
namespace {

// Files up to this size are read whole, and their answers may be kept (every month document is a
// few KiB); larger ones are sent from the open file as the client reads. A connection then holds
// at most this much of a file, however slowly it reads and however large the file.
constexpr off_t kLargestWholeRead = 64 * 1024;

SiteResponse plain(int status, std::string_view text) {
  return SiteResponse{status, "text/plain; charset=utf-8", std::string(text) + "\n", {}};
}

bool isBeneath(const std::filesystem::path& root, const std::filesystem::path& p) {
  return std::mismatch(root.begin(), root.end(), p.begin(), p.end()).first == root.end();
}

// Hidden names (.git, .env, .htpasswd, an editor's .swp) are no pages of the site; "." and ".."
// are no names at all, and are dealt with before this is asked.
bool isHidden(std::string_view name) { return name.size() > 1 && name.front() == '.'; }

bool hasHiddenName(const std::filesystem::path& relative) {
  return std::any_of(relative.begin(), relative.end(),
                     [](const std::filesystem::path& part) { return isHidden(part.native()); });
}

// Opens `relative` (no "..", no symbolic links: a canonical path below the root) from the root's
// descriptor one component at a time, never following a link: if the tree changed since the path
// was resolved, the open fails instead of leaving the root.
UniqueFd openBeneath(int rootFd, const std::filesystem::path& relative) {
  UniqueFd dir(::dup(rootFd));
  std::vector<std::string> parts;
  for (const auto& part : relative)
    if (part != ".") parts.push_back(part.string());
  if (parts.empty()) return dir;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    // O_NONBLOCK: a FIFO planted in the tree must not stall the request; it has no effect on files.
    const int flags = O_CLOEXEC | O_NOFOLLOW | (last ? O_RDONLY | O_NONBLOCK : O_PATH | O_DIRECTORY);
    UniqueFd next(::openat(dir.get(), parts[i].c_str(), flags));
    if (!next) return next;
    dir = std::move(next);
  }
  return dir;
}

std::optional<std::string> readAll(int fd, off_t size) {
  std::string bytes(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the file shrank meanwhile
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

Result<std::unique_ptr<SiteFiles>> SiteFiles::open(const std::filesystem::path& root) {
  std::error_code ec;
  const auto canonical = std::filesystem::canonical(root, ec);
  if (ec) return fail(Error::failure("cannot open the site folder " + root.string(), ec.message()));
  UniqueFd fd(::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(Error::system("the site folder " + root.string() + " is not a folder"));
  return std::unique_ptr<SiteFiles>(new SiteFiles(canonical, std::move(fd)));
}

SiteFiles::~SiteFiles() = default;

SiteResponse SiteFiles::respond(std::string_view method, std::string_view path) const {
  const SiteTarget checked = target(method, path);
  if (checked.refusal) return *checked.refusal;
  SiteAnswer answered = answer(checked);
  if (answered.stream) {
    const UniqueFd& fd = answered.stream->fd;
    auto bytes = readAll(fd.get(), static_cast<off_t>(answered.stream->size));
    if (!bytes) return plain(500, "read error");
    answered.response.body = std::move(*bytes);
  }
  return std::move(answered.response);
}

SiteTarget SiteFiles::target(std::string_view method, std::string_view path) {
  if (method != "GET" && method != "HEAD") {
    SiteResponse r = plain(405, "method not allowed");
    r.allow = "GET, HEAD";
    return {{}, std::move(r)};
  }
  if (path.empty() || path.front() != '/' || path.find('\0') != std::string_view::npos)
    return {{}, plain(400, "bad path")};

  // Segments "" and "." name the same folder; ".." would climb, and is refused outright rather
  // than normalised, as no page of this site links that way.
  std::string relative;
  PathEnd pathEnd = PathEnd::slash;
  for (std::size_t start = 1; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") return {{}, plain(403, "forbidden"), {}};
    if (isHidden(segment)) return {{}, plain(404, "not found"), {}};
    const bool folder = segment.empty() || segment == ".";
    if (!folder) {
      if (!relative.empty()) relative += '/';
      relative += segment;
    }
    pathEnd = folder ? PathEnd::slash : PathEnd::name;
    start = end + 1;
  }
  return {std::move(relative), std::nullopt, pathEnd};
}

SiteAnswer SiteFiles::answer(const SiteTarget& target) const {
  if (target.refusal) return {*target.refusal, {}, {}};
  if (target.relative.empty()) {
    // The folder's own index.html: the file read is not the one the target names.
    if (auto index = fileAnswer("index.html", PathEnd::name); index && index->response.status != 404) {
      index->read.reset();
      return std::move(*index);
    }
    return {SiteResponse{200, "text/html; charset=utf-8", std::string(homePageHtml()), {}}, {}, {}};
  }
  if (auto file = fileAnswer(target.relative, target.end)) return std::move(*file);
  return {plain(404, "not found"), {}, {}};
}

// Nothing when there is no such file (or only a hidden one); 403 when the name resolves outside
// the root.
std::optional<SiteAnswer> SiteFiles::fileAnswer(std::string_view relative, PathEnd end) const {
  std::error_code ec;
  const auto resolved = std::filesystem::canonical(root_ / relative, ec);
  if (ec) return std::nullopt;
  if (!isBeneath(root_, resolved)) return SiteAnswer{plain(403, "forbidden"), {}, {}};
  // The name as written had no hidden part (target() saw to it); a link may still lead to one.
  const auto beneath = resolved.lexically_relative(root_);
  if (hasHiddenName(beneath)) return std::nullopt;

  UniqueFd fd = openBeneath(rootFd_.get(), beneath);
  if (!fd) {
    if (errno == ELOOP || errno == ENOTDIR) return SiteAnswer{plain(403, "forbidden"), {}, {}};
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (S_ISDIR(st.st_mode)) {
    // A folder is served by its index.html, as web servers do; no listings.
    const std::string index = std::string(relative) + "/index.html";
    std::error_code indexEc;
    if (std::filesystem::is_directory(root_ / index, indexEc)) return std::nullopt;
    auto answer = fileAnswer(index, PathEnd::name);
    if (answer) answer->read.reset();  // the bytes are not the folder's
    return answer;
  }
  // "/a.json/" asks for a folder, and a file is none.
  if (end == PathEnd::slash) return std::nullopt;
  const auto before = stampOf(st);
  if (!before) return std::nullopt;
  SiteResponse found{200, std::string(contentTypeFor(relative)), {}, {}};
  if (st.st_size > kLargestWholeRead) {
    // Opened without blocking for a FIFO's sake; a regular file reads the same either way, and
    // the HTTP library expects a blocking descriptor.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return SiteAnswer{std::move(found), {}, FileStream{std::move(fd), static_cast<std::uint64_t>(st.st_size)}};
  }
  auto bytes = readAll(fd.get(), st.st_size);
  if (!bytes) return SiteAnswer{plain(500, "read error"), {}, {}};
  // The descriptor's stamp once more: a change while the bytes were read shows here, on the very
  // file that was read, whatever its path leads to by now.
  std::optional<FileRead> read;
  if (struct stat after{}; ::fstat(fd.get(), &after) == 0)
    if (const auto afterStamp = stampOf(after)) read = FileRead{*before, *afterStamp};
  found.body = std::move(*bytes);
  return SiteAnswer{std::move(found), read, {}};
}

}  // namespace vork::site
