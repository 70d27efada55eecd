/*
 * Sorts open sockets into one list per phase and picks which to give up when the cap is passed or
 * a request is overdue. Entries are spliced between lists, never copied, so the pointer from
 * opened() stays good until closed() erases the entry. No socket is closed here: opened() and
 * expired() hand back descriptors, whose entries stay in the closing list until closed() is
 * called.
 */
#include "site/ConnectionRoster.h"

namespace vork::site {

struct ConnectionRoster::Connection {
  int fd;
  Phase phase;
  Clock::time_point since;  // when it began to wait for its request (firstRequest, nextRequest)
  std::list<Connection>::iterator self;
};

ConnectionRoster::ConnectionRoster(std::size_t cap, Clock::duration requestDeadline)
    : cap_(cap == 0 ? 1 : cap), deadline_(requestDeadline) {}

ConnectionRoster::~ConnectionRoster() = default;

std::list<ConnectionRoster::Connection>& ConnectionRoster::listOf(Phase phase) {
  switch (phase) {
    case Phase::firstRequest:
      return firstRequest_;
    case Phase::nextRequest:
      return nextRequest_;
    case Phase::answering:
      return answering_;
    case Phase::closing:
      return closing_;
  }
  return closing_;
}

void ConnectionRoster::move(Connection* connection, Phase to) {
  std::list<Connection>& from = listOf(connection->phase);
  std::list<Connection>& into = listOf(to);
  // Joining at the end keeps the waiting lists oldest first while callers' times never run
  // backwards; expired() and nextDeadline() look only at the front.
  into.splice(into.end(), from, connection->self);
  connection->phase = to;
}

int ConnectionRoster::close(Connection* connection) {
  move(connection, Phase::closing);
  return connection->fd;
}

ConnectionRoster::Opened ConnectionRoster::opened(int fd, Clock::time_point now) {
  Connection& added = firstRequest_.emplace_back(Connection{fd, Phase::firstRequest, now, {}});
  added.self = std::prev(firstRequest_.end());
  if (open() <= cap_) return {&added, std::nullopt};
  // Those that have not completed a request go first, but never the newcomer before an older
  // one: it may be the ordinary request the crowd stands in front of.
  if (&firstRequest_.front() != &added) return {&added, close(&firstRequest_.front())};
  // With a cap of 2, one connection answering and one idle, a third evicts the idle one; were both
  // answering, the newcomer itself would go.
  if (!nextRequest_.empty()) return {&added, close(&nextRequest_.front())};
  return {&added, close(&added)};
}

void ConnectionRoster::answering(Connection* connection) {
  if (connection->phase != Phase::closing) move(connection, Phase::answering);
}

void ConnectionRoster::answered(Connection* connection, Clock::time_point now) {
  // A connection already given up stays so, or it would count as open again.
  if (connection->phase == Phase::closing) return;
  connection->since = now;
  move(connection, Phase::nextRequest);
}

void ConnectionRoster::closed(Connection* connection) { listOf(connection->phase).erase(connection->self); }

std::vector<int> ConnectionRoster::expired(Clock::time_point now) {
  std::vector<int> sockets;
  for (std::list<Connection>* waiting : {&firstRequest_, &nextRequest_})
    while (!waiting->empty() && waiting->front().since + deadline_ <= now) sockets.push_back(close(&waiting->front()));
  return sockets;
}

std::optional<ConnectionRoster::Clock::time_point> ConnectionRoster::nextDeadline() const {
  std::optional<Clock::time_point> next;
  for (const std::list<Connection>* waiting : {&firstRequest_, &nextRequest_})
    if (!waiting->empty() && (!next || waiting->front().since + deadline_ < *next))
      next = waiting->front().since + deadline_;
  return next;
}

// Closing connections are left out, so giving one up frees its place at once.
std::size_t ConnectionRoster::open() const { return firstRequest_.size() + nextRequest_.size() + answering_.size(); }

}  // namespace vork::site
