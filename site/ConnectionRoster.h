#pragma once

#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <vector>

namespace vork::site {

// The server's open connections, kept for two bounds that no client can stretch by trickling
// bytes, however slowly it sends them:
// - each request has one deadline from the moment its connection began to wait for it (the
//   accept, or the end of the answer before it), as nginx's client_header_timeout; a client that
//   has not sent a whole request head by then is closed;
// - past the cap, each new connection makes room: the one waiting longest for a first request
//   goes first, then the one idle longest after an answer, and the new one itself only when every
//   other is being answered.
// It only decides. The caller closes the sockets it names and reports every connection's end with
// closed(); times come from the caller, and no clock is read here.
class ConnectionRoster {
 public:
  using Clock = std::chrono::steady_clock;
  struct Connection;  // one per open connection; the caller keeps the pointer until closed()

  ConnectionRoster(std::size_t cap, Clock::duration requestDeadline);
  ~ConnectionRoster();
  ConnectionRoster(const ConnectionRoster&) = delete;
  ConnectionRoster& operator=(const ConnectionRoster&) = delete;

  struct Opened {
    Connection* connection;
    std::optional<int> shed;  // a socket to close now to keep within the cap
  };
  // A connection just accepted on socket `fd`, waiting for its first request from `now`.
  Opened opened(int fd, Clock::time_point now);

  // Its request is in and about to be answered: no deadline runs while it is.
  void answering(Connection* connection);

  // Its answer is sent and it stays open: it waits for its next request from `now`.
  void answered(Connection* connection, Clock::time_point now);

  // The connection is gone, for whatever reason; the pointer is no longer valid.
  void closed(Connection* connection);

  // The sockets whose request deadline has passed by `now`, to close; each is named once.
  std::vector<int> expired(Clock::time_point now);

  // When the next request deadline falls, while any connection waits for one.
  std::optional<Clock::time_point> nextDeadline() const;

  // Connections not yet named to be closed: the ones the cap counts.
  std::size_t open() const;

 private:
  enum class Phase { firstRequest, nextRequest, answering, closing };
  std::list<Connection>& listOf(Phase phase);
  void move(Connection* connection, Phase to);
  int close(Connection* connection);

  std::size_t cap_;
  Clock::duration deadline_;
  // Each list in the order its members entered it, which is the order of their deadlines too:
  // a member's place never changes until it moves to another list (splice keeps it alive).
  std::list<Connection> firstRequest_;
  std::list<Connection> nextRequest_;
  std::list<Connection> answering_;
  std::list<Connection> closing_;
};

}  // namespace vork::site
