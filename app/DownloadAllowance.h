#pragma once

// How many downloads a page may start on its own. A script (a timer clicking links that carry
// `download`, `location` set to an attachment over and over, frames of attachments) could
// otherwise fill the download folder with copies; what the user asked for by a click is theirs.

namespace vork::app {

enum class DownloadTrigger {
  user,  // a click or key press of the user's led to it
  page,  // the page's own doing: a script, a frame, a redirect with no user gesture behind it
};

enum class DownloadVerdict {
  allow,
  refuse,  // cancelled before anything is written
};

// One download per page load without a user gesture; every download the user started. A load is
// what the main frame commits: a new page, the same page reloaded. A page's own navigations
// within its document (a fragment, the history API) are no new load.
class DownloadAllowance {
 public:
  // The main frame has committed a new load: its page starts with its one download unused.
  void pageDidCommit();
  // Decides a download that is about to start; a page's own download uses up its one.
  DownloadVerdict admit(DownloadTrigger trigger);
  // How many of the page's own downloads this load has refused.
  int refusedThisLoad() const { return refused_; }

 private:
  bool pageStartedOne_ = false;
  int refused_ = 0;
};

}  // namespace vork::app
