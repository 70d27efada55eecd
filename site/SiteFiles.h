#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "base/UniqueFd.h"
#include "site/FileStamp.h"

namespace vork::site {

// What the static server answers to one request, free of any HTTP library's types.
struct SiteResponse {
  int status = 200;
  std::string contentType;  // empty when there is no body
  std::string body;         // the whole file (for HEAD too: the server sends its length only)
  std::string allow;        // for 405: the methods that are allowed
};

// Whether a request path ends in a name ("/a/b") or in "/" ("/a/b/", "/a/b/."): the second names
// a folder, and never a file.
enum class PathEnd { name, slash };

// A request's method and path once checked: the path beneath the site folder it names ("" for the
// folder itself, "a/b.json" otherwise: never absolute, never with a "." or ".." segment, never a
// hidden name such as ".git"), or the answer that refuses it.
struct SiteTarget {
  std::string relative;
  std::optional<SiteResponse> refusal;
  PathEnd end = PathEnd::name;
};

// A file too large to hold whole, to be sent from the descriptor the checks opened: the path is
// never opened again, so whatever it leads to by then, the bytes sent are this file's.
struct FileStream {
  UniqueFd fd;
  std::uint64_t size = 0;
};

// An answer, and when its body is every byte of the file the target names (not a folder's
// index.html, not the built-in home page), the stamps of that file around the read. A large
// file's answer has an empty body and the open file to send instead.
struct SiteAnswer {
  SiteResponse response;
  std::optional<FileRead> read;
  std::optional<FileStream> stream;
};

// The folder a site is served from. Every answer comes from a file beneath it: a request path
// with a ".." segment is refused, symbolic links are followed only when their target lies
// beneath the folder too, and the file is opened component by component without following links
// so that a link swapped in after the check cannot lead out either. A hidden name (".env", ".git")
// is never served, neither as written nor as a link inside the folder resolves: the path checked
// is the one the links lead to.
class SiteFiles {
 public:
  // Fails when `root` is not a readable folder.
  static Result<std::unique_ptr<SiteFiles>> open(const std::filesystem::path& root);
  ~SiteFiles();
  SiteFiles(const SiteFiles&) = delete;
  SiteFiles& operator=(const SiteFiles&) = delete;

  const std::filesystem::path& root() const { return root_; }

  // `method` as sent; `path` is the request's path, already percent-decoded, without the query.
  // GET and HEAD only. "/" is the folder's index.html, or the built-in demo home page without one.
  // The body is the whole file, a large one read from its stream: for callers that want the bytes.
  SiteResponse respond(std::string_view method, std::string_view path) const;

  // The checks respond() makes before it looks at the folder, which no request may skip.
  static SiteTarget target(std::string_view method, std::string_view path);

  // What respond() answers for a target that passed those checks.
  SiteAnswer answer(const SiteTarget& target) const;

  // The stamp of the file `relative` (a checked target's path) names now, looked up from the same
  // folder descriptor that answers are read through.
  std::optional<FileStamp> stamp(const std::string& relative) const { return stampBeneath(rootFd_.get(), relative); }

 private:
  SiteFiles(std::filesystem::path root, UniqueFd rootFd) : root_(std::move(root)), rootFd_(std::move(rootFd)) {}
  std::optional<SiteAnswer> fileAnswer(std::string_view relative, PathEnd end) const;

  std::filesystem::path root_;  // canonical: absolute, no symbolic links
  UniqueFd rootFd_;             // the folder, held open
};

}  // namespace vork::site
