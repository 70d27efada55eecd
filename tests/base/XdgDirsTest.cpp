#include "base/XdgDirs.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

using vork::XdgBase;
using vork::xdgBaseFolder;

// The rules of the XDG base directories: an absolute value wins, anything else is ignored.
TEST(XdgDirs, AnAbsoluteValueWinsElseTheFolderUnderHome) {
  const struct {
    XdgBase base;
    const char* given;  // the variable's value
    const char* folder;
  } cases[] = {
      {XdgBase::state, "/x/state", "/x/state"},               // absolute: used as it is
      {XdgBase::state, "", "/home/c/.local/state"},           // empty counts as unset
      {XdgBase::state, "rel/state", "/home/c/.local/state"},  // relative is ignored
      {XdgBase::config, "", "/home/c/.config"},               // each base has its own default
      {XdgBase::data, "", "/home/c/.local/share"},            // likewise
  };
  for (const auto& c : cases) EXPECT_EQ(xdgBaseFolder(c.base, c.given, "/home/c"), c.folder) << c.given;
}

// The process's own environment: nothing when neither the variable nor HOME is absolute.
TEST(XdgDirs, FromTheEnvironment) {
  const struct {
    const char* stateHome;  // nullptr: unset
    const char* home;       // nullptr: unset
    const char* folder;     // nullptr: none
  } cases[] = {
      {"/x/state", nullptr, "/x/state"},             // the variable alone is enough
      {nullptr, "/home/c", "/home/c/.local/state"},  // HOME alone too
      {"rel", "/home/c", "/home/c/.local/state"},    // a relative variable is ignored
      {"rel", "rel-home", nullptr},                  // neither is absolute
      {nullptr, nullptr, nullptr},                   // neither is set
  };
  for (const auto& c : cases) {
    for (const auto& [name, value] : {std::pair{"XDG_STATE_HOME", c.stateHome}, std::pair{"HOME", c.home}}) {
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
    const auto folder = xdgBaseFolder(XdgBase::state);
    if (c.folder) {
      EXPECT_EQ(folder, std::filesystem::path(c.folder)) << c.stateHome << " " << c.home;
    } else {
      EXPECT_FALSE(folder) << c.stateHome << " " << c.home;
    }
  }
}

}  // namespace
