/*
 * Holds a page to one download of its own per load, by a flag that admit spends and pageDidCommit
 * restores.
 */
#include "app/DownloadAllowance.h"

namespace vork::app {

void DownloadAllowance::pageDidCommit() {
  pageStartedOne_ = false;
  refused_ = 0;
}

DownloadVerdict DownloadAllowance::admit(DownloadTrigger trigger) {
  switch (trigger) {
    case DownloadTrigger::user:
      return DownloadVerdict::allow;  // and the page keeps its own one
    case DownloadTrigger::page:
      if (!pageStartedOne_) {
        pageStartedOne_ = true;
        return DownloadVerdict::allow;
      }
      // The allowed one is not counted: three page downloads in one load leave this at 2.
      ++refused_;
      return DownloadVerdict::refuse;
  }
  return DownloadVerdict::refuse;
}

}  // namespace vork::app
