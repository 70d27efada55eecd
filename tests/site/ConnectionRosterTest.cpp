#include "site/ConnectionRoster.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace std::chrono_literals;
using vork::site::ConnectionRoster;
using Clock = ConnectionRoster::Clock;

// A roster with sockets named by number, at simulated times.
struct Roster {
  ConnectionRoster roster;
  Clock::time_point start{};
  std::map<int, ConnectionRoster::Connection*> open;
  Roster(std::size_t cap) : roster(cap, 10s) {}

  // Opens `fd` at `at` after the start; the socket it sheds, or -1.
  int opened(int fd, Clock::duration at = 0s) {
    const auto result = roster.opened(fd, start + at);
    open[fd] = result.connection;
    return result.shed.value_or(-1);
  }
  void served(int fd, Clock::duration at = 0s) {
    roster.answering(open.at(fd));
    roster.answered(open.at(fd), start + at);
  }
  void closed(int fd) {
    roster.closed(open.at(fd));
    open.erase(fd);
  }
};

TEST(ConnectionRoster, MakesRoomFromTheOldestThatHasNotCompletedARequest) {
  Roster r(3);
  EXPECT_EQ(r.opened(1), -1);
  EXPECT_EQ(r.opened(2), -1);
  EXPECT_EQ(r.opened(3), -1);
  r.served(1);
  EXPECT_EQ(r.opened(4), 2) << "the oldest waiting for a first request, not the one served";
  EXPECT_EQ(r.opened(5), 3);
  EXPECT_EQ(r.roster.open(), 3u) << "the shed ones no longer count";
  r.closed(2);  // the library reaps what was shed; nothing changes for the others
  r.closed(3);
  EXPECT_EQ(r.opened(6), 4);
}

TEST(ConnectionRoster, ShedsAnIdleKeptAliveOneOnlyBeforeTheNewcomer) {
  Roster r(2);
  r.opened(1);
  r.opened(2);
  r.roster.answering(r.open.at(1));  // being answered: never shed
  r.served(2);                       // kept alive, idle
  EXPECT_EQ(r.opened(3), 2) << "nothing else waits for a first request but the newcomer";
  EXPECT_EQ(r.opened(4), 3) << "the newcomer before it is older";
  r.roster.answering(r.open.at(4));
  EXPECT_EQ(r.opened(5), 5) << "everything else is being answered: the newcomer itself";
}

TEST(ConnectionRoster, GivesEachRequestOneDeadlineFromWhenItsWaitBegan) {
  Roster r(10);
  r.opened(1, 0s);
  r.opened(2, 3s);
  r.opened(3, 4s);
  EXPECT_EQ(r.roster.nextDeadline(), r.start + 10s);
  EXPECT_TRUE(r.roster.expired(r.start + 10s - 1ms).empty());
  EXPECT_EQ(r.roster.expired(r.start + 10s), std::vector<int>{1});
  EXPECT_TRUE(r.roster.expired(r.start + 10s).empty()) << "named once";
  r.roster.answering(r.open.at(2));  // its request is in: no deadline while it is answered
  EXPECT_EQ(r.roster.nextDeadline(), r.start + 14s);
  r.roster.answered(r.open.at(2), r.start + 20s);  // kept alive: the next request's wait begins
  EXPECT_EQ(r.roster.expired(r.start + 29s), std::vector<int>{3});
  EXPECT_EQ(r.roster.expired(r.start + 30s), std::vector<int>{2});
  EXPECT_FALSE(r.roster.nextDeadline());
  EXPECT_EQ(r.roster.open(), 0u);
}

}  // namespace
