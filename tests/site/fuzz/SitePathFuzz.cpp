// Fuzz harness: any bytes as the path of a GET request to vork-site, decoded and checked as the
// server does (percentDecoded, SiteFiles::target), then answered from a small site folder made once
// per process in a scratch folder. Beside the folder lies a file that must never be served, and in
// it a hidden file and a hidden folder, a FIFO, links that lead out and in, links inside the folder
// to the hidden names (to the file, to the folder, and a folder whose index.html is one), and a
// file large enough to be sent from its descriptor.
//
// Properties, on every input:
// - a checked target is a relative path of plain segments: no "", ".", ".." and no hidden name;
// - an answer is 200, 400, 403, 404 or 405, and a 200's body is one of the site's own files (or the
//   built-in home page): never the file outside, hidden content (however a link leads there) or
//   the FIFO; for a path that ends in "/", only a folder's index.html or the home page;
// - equivalent spellings get the same answer: the server promises that "//" and "/./" are "/",
//   that "%HH" is the byte it escapes ("%2F" too), and that the decoded path names the file; so the
//   answer for the input equals the one for "/" + its target (and a final "/" when it has one),
//   plain (a "%" as "%25") and with every byte escaped. It decodes once: "%252e" is the name
//   "%2e", never "..".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "site/HomePage.h"
#include "site/RequestPath.h"
#include "site/SiteFiles.h"
#include "tests/support/FuzzCheck.h"

namespace fs = std::filesystem;
using vork::fuzz::check;
using vork::site::SiteFiles;
using vork::site::SiteResponse;

namespace {

constexpr std::string_view kHarness = "site path";
constexpr std::string_view kSecret = "outside the site: never served\n";
constexpr std::string_view kHidden = "a hidden file: never served\n";

void write(const fs::path& file, std::string_view text) { std::ofstream(file, std::ios::binary) << text; }

// The scratch folder with the site in it, removed when the process ends.
class SiteFolder {
 public:
  SiteFolder() {
    std::string pattern = (fs::temp_directory_path() / "vork-site-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    scratch_ = pattern;
    const fs::path root = scratch_ / "site";
    fs::create_directories(root / "lunar" / "2026");
    fs::create_directories(root / "empty");
    write(scratch_ / "secret.json", kSecret);
    write(root / ".hidden", kHidden);
    fs::create_directories(root / ".git");
    write(root / ".git" / "config", kHidden);
    const std::string large(64 * 1024 + 1, 'L');  // one byte past what is read whole
    const std::pair<const char*, std::string_view> files[] = {
        {"index.html", "<!doctype html><title>VORK</title>\n"},
        {"a.json", "{\"a\":1}\n"},
        {"lunar/index.html", "<p>lunar</p>\n"},
        {"lunar/2026/12.json", "{\"2026-12-16\":\"十月廿七\"}\n"},
        {"lunar/2026/a b%.json", "{}\n"},
        {"large.bin", large},
    };
    for (const auto& [name, text] : files) {
      write(root / name, text);
      served_.insert(std::string(text));
      if (std::string_view(name).ends_with("index.html")) indexes_.insert(std::string(text));
    }
    served_.insert(std::string(vork::site::homePageHtml()));
    indexes_.insert(std::string(vork::site::homePageHtml()));
    // Links inside the folder that lead to hidden names.
    fs::create_symlink(".hidden", root / "x.txt");
    fs::create_directory_symlink(".git", root / "gitdir");
    fs::create_directories(root / "linked");
    fs::create_symlink("../.hidden", root / "linked" / "index.html");
    ::mkfifo((root / "fifo").c_str(), 0600);
    fs::create_symlink("../secret.json", root / "out.json");
    fs::create_symlink("/etc/passwd", root / "passwd");
    fs::create_symlink("a.json", root / "in.json");
    fs::create_directory_symlink("..", root / "up");
    auto files_ = SiteFiles::open(root);
    if (!files_) std::abort();
    site_ = std::move(*files_);
  }
  ~SiteFolder() {
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }
  const SiteFiles& site() const { return *site_; }
  bool isServed(const std::string& body) const { return served_.contains(body); }
  bool isIndex(const std::string& body) const { return indexes_.contains(body); }

 private:
  fs::path scratch_;
  std::unique_ptr<SiteFiles> site_;
  std::set<std::string> served_;
  std::set<std::string> indexes_;  // the folders' index.html and the home page
};

const SiteFolder& folder() {
  static const SiteFolder f;
  return f;
}

// What the server answers for a path as sent, a large file's bytes read from its descriptor as
// the server would send them.
SiteResponse answerFor(std::string_view raw) {
  const auto target = SiteFiles::target("GET", vork::site::percentDecoded(raw));
  if (target.refusal) return *target.refusal;
  vork::site::SiteAnswer answer = folder().site().answer(target);
  if (answer.stream) {
    answer.response.body.resize(answer.stream->size);
    const ssize_t n = ::pread(answer.stream->fd.get(), answer.response.body.data(), answer.response.body.size(), 0);
    check(n == static_cast<ssize_t>(answer.response.body.size()), kHarness, "a stream shorter than its size",
          std::string(raw));
  }
  return std::move(answer.response);
}

std::string escapedEveryByte(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[u >> 4];
    out += kHex[u & 15];
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const std::string decoded = vork::site::percentDecoded(raw);
  check(decoded.size() <= raw.size(), kHarness, "decoding made the path longer", raw);

  const auto target = SiteFiles::target("GET", decoded);
  if (!target.refusal) {
    const std::string& relative = target.relative;
    check(relative.empty() || (relative.front() != '/' && relative.back() != '/'), kHarness,
          "a target with a leading or trailing slash", relative);
    for (std::size_t start = 0; !relative.empty() && start <= relative.size();) {
      const std::size_t end = std::min(relative.find('/', start), relative.size());
      const std::string_view segment = std::string_view(relative).substr(start, end - start);
      check(!segment.empty() && segment != "." && segment != "..", kHarness, "a target with an empty, . or .. segment",
            relative);
      check(segment.front() != '.', kHarness, "a target that names a hidden file or folder", relative);
      start = end + 1;
    }
  }

  const SiteResponse response = answerFor(raw);
  const int status = response.status;
  check(status == 200 || status == 400 || status == 403 || status == 404 || status == 405, kHarness,
        "an answer other than 200, 400, 403, 404 or 405", std::to_string(status) + " for " + std::string(raw));
  if (status == 200) {
    check(response.body != kSecret, kHarness, "served the file outside the site", raw);
    check(response.body != kHidden, kHarness, "served a hidden file", raw);
    check(folder().isServed(response.body), kHarness, "served something that is not a file of the site", raw);
    check(target.end != vork::site::PathEnd::slash || folder().isIndex(response.body), kHarness,
          "served a file for a path that names a folder", raw);
  }

  if (!target.refusal) {
    // As sent, a "%" of the name is "%25": the server decodes once.
    std::string plain = "/";
    for (const char c : target.relative) plain += c == '%' ? std::string("%25") : std::string(1, c);
    if (target.end == vork::site::PathEnd::slash && !target.relative.empty()) plain += '/';
    const SiteResponse again = answerFor(plain);
    check(again.status == status && again.body == response.body, kHarness,
          "the path and its target's plain spelling get different answers", plain);
    std::string every = "/" + target.relative;
    if (target.end == vork::site::PathEnd::slash && !target.relative.empty()) every += '/';
    const SiteResponse escaped = answerFor(escapedEveryByte(every));
    check(escaped.status == status && escaped.body == response.body, kHarness,
          "the path and its fully escaped spelling get different answers", plain);
  }
  return 0;
}
