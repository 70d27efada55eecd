#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "site/FileStamp.h"

namespace vork::site {

// Finished answers for files, by root-relative path, each with the stamp of the file it was read
// from; shared by every server thread. It only keeps what it is given: whether an answer is fit to
// keep (provenWhole) is the caller's to decide. Its bytes are the kept files' sizes, and are
// bounded: a site larger than the bound simply starts over.
template <class Answer>
class AnswerCache {
 public:
  AnswerCache(std::size_t maxEntries, std::size_t maxBytes) : maxEntries_(maxEntries), maxBytes_(maxBytes) {}

  // The answer kept for `key` while `stampNow()` (the stamp of what the path names now, or
  // nothing) is the one it was read with; a stale answer is dropped. A key with no answer is not
  // even looked at on disk.
  template <class StampNow>
  std::shared_ptr<Answer> find(const std::string& key, StampNow&& stampNow) {
    std::shared_ptr<Answer> stale;
    {
      std::shared_lock lock(mutex_);
      const auto it = entries_.find(key);
      if (it == entries_.end()) return nullptr;
      const std::optional<FileStamp> now = stampNow();
      if (now && *now == it->second.stamp) return it->second.answer;
      stale = it->second.answer;
    }
    std::unique_lock lock(mutex_);
    // Another thread may have kept a fresh answer meanwhile; only the stale one goes.
    if (const auto it = entries_.find(key); it != entries_.end() && it->second.answer == stale) drop(it);
    return nullptr;
  }

  // Keeps `answer`, the file `key` as read with `stamp`, in place of any answer kept for `key`.
  void store(const std::string& key, const FileStamp& stamp, std::shared_ptr<Answer> answer) {
    const auto bytes = static_cast<std::size_t>(stamp.size);
    std::unique_lock lock(mutex_);
    if (const auto it = entries_.find(key); it != entries_.end()) drop(it);
    if (bytes > maxBytes_) return;
    if (entries_.size() >= maxEntries_ || bytes_ + bytes > maxBytes_) {
      entries_.clear();
      bytes_ = 0;
    }
    entries_.emplace(key, Entry{stamp, std::move(answer)});
    bytes_ += bytes;
  }

  std::size_t entries() const {
    std::shared_lock lock(mutex_);
    return entries_.size();
  }
  std::size_t bytes() const {
    std::shared_lock lock(mutex_);
    return bytes_;
  }

 private:
  struct Entry {
    FileStamp stamp;
    std::shared_ptr<Answer> answer;
  };
  using Entries = std::unordered_map<std::string, Entry>;

  void drop(typename Entries::iterator it) {
    bytes_ -= static_cast<std::size_t>(it->second.stamp.size);
    entries_.erase(it);
  }

  const std::size_t maxEntries_;
  const std::size_t maxBytes_;
  mutable std::shared_mutex mutex_;
  Entries entries_;
  std::size_t bytes_ = 0;
};

}  // namespace vork::site
