/*
 * Checks that the owning handles release what they own, by watching a GObject's reference count
 * and a file descriptor's number from outside the handles.
 */
#include "base/Handles.h"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace {

using vork::Ref;
using vork::UniqueFd;

unsigned refCount(gpointer object) { return G_OBJECT(object)->ref_count; }

TEST(Handles, AdoptTakesOverRetainAddsAndEveryOwnerLetsGo) {
  GObject* raw = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  g_object_ref(raw);  // the test's own reference, to watch the count
  {
    const auto adopted = Ref<GObject>::adopt(raw);
    // One reference is the test's and one is the handle's: adopting took over the creation
    // reference without adding another.
    EXPECT_EQ(refCount(raw), 2u);
    const auto retained = Ref<GObject>::retain(raw);
    EXPECT_EQ(refCount(raw), 3u);
    Ref<GObject> copy = retained;
    EXPECT_EQ(refCount(raw), 4u);
    Ref<GObject> moved = std::move(copy);
    EXPECT_EQ(refCount(raw), 4u);
    EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from Ref is empty
  }
  EXPECT_EQ(refCount(raw), 1u);
  g_object_unref(raw);
}

TEST(Handles, AdoptSinksAFloatingReference) {
  GObject* raw = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  ASSERT_TRUE(g_object_is_floating(raw));
  const auto owned = Ref<GObject>::adopt(raw);
  EXPECT_FALSE(g_object_is_floating(raw));
  // Sinking turns the floating reference into an owned one, so the count stays at 1 instead of
  // rising to 2.
  EXPECT_EQ(refCount(raw), 1u);
}

TEST(Handles, UniqueFdClosesOnceAndReportsAnExplicitClose) {
  int raw = -1;
  {
    UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    raw = fd.get();
    ASSERT_GE(raw, 0);
    UniqueFd other = std::move(fd);
    EXPECT_FALSE(fd);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(other.get(), raw);
  }
  // fcntl fails on a number that is not an open descriptor; the test opens nothing in between that
  // could reuse it.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1) << "closed when its owner went";

  UniqueFd explicitClose(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(explicitClose.close(), 0);
  EXPECT_FALSE(explicitClose);
  EXPECT_EQ(explicitClose.close(), 0) << "a second close is a no-op";
}

}  // namespace
