/*
 * Talks to sway over one stream socket on which replies and events arrive mixed. Each query goes
 * through request(), which writes a framed message and reads until a message without the event bit
 * comes; events met on the way are queued in events_. nextEvent() empties that queue before it
 * reads the socket, so events keep the order in which they came. Nothing here locks, so one
 * connection serves one thread at a time.
 */
#include "SwayIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace vork::testing {
namespace {

using Clock = std::chrono::steady_clock;

// i3's IPC framing, which sway keeps: a magic string, the payload's length and the message's
// type, both in the host's byte order, then the payload.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// 14 bytes: six of magic, which has no terminating zero because the array is spelled out by
// character, then four of length and four of type.
constexpr std::size_t kHeader = sizeof kMagic + 2 * sizeof(std::uint32_t);
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetOutputs = 3;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kEventBit = 0x80000000u;  // set in the type of every event

// sway answers at once; a loaded machine running suites side by side gets room.
constexpr auto kReplyLimit = std::chrono::seconds(20);

void writeAll(int fd, const std::string& bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into an error here instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("sway's IPC socket closed");
    done += static_cast<std::size_t>(n);
  }
}

// Reads exactly `size` bytes by `deadline`; false when it cannot.
bool readExactly(int fd, char* into, std::size_t size, Clock::time_point deadline) {
  for (std::size_t done = 0; done < size;) {
    // Rounded up, so that 0.4 ms left still polls for 1 ms instead of counting as no time at all.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::read(fd, into + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

SwayIpc::SwayIpc(const std::filesystem::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave a byte for its terminating zero, so a length equal to the array's is
  // refused too.
  if (socket.string().size() >= sizeof address.sun_path) throw std::runtime_error("sway's IPC path is too long");
  socket.string().copy(address.sun_path, sizeof address.sun_path - 1);
  if (!fd_ || ::connect(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("cannot connect to sway's IPC socket " + socket.string());
}

std::string SwayIpc::command(const std::string& commands) { return request(kRunCommand, commands); }

std::string SwayIpc::tree() { return request(kGetTree, ""); }

std::string SwayIpc::outputs() { return request(kGetOutputs, ""); }

void SwayIpc::subscribe(const std::string& kinds) {
  const std::string reply = request(kSubscribe, kinds);
  // The JSON reply is not parsed: the word true anywhere in it counts as success.
  if (reply.find("true") == std::string::npos) throw std::runtime_error("sway refused the subscription: " + reply);
}

std::optional<std::string> SwayIpc::nextEvent(std::chrono::milliseconds limit) {
  if (!events_.empty()) {
    std::string event = std::move(events_.front());
    events_.pop_front();
    return event;
  }
  // The limit covers the wait for a message's header; its payload gets a time limit of its own in
  // read().
  const auto message = read(Clock::now() + limit);
  if (!message) return std::nullopt;
  if (!(message->type & kEventBit)) throw std::runtime_error("a reply from sway that nothing asked for");
  return message->payload;
}

std::string SwayIpc::request(std::uint32_t type, const std::string& payload) {
  std::string bytes(kMagic, sizeof kMagic);
  // The length counts the payload alone: a 10-byte command makes a message of 24 bytes, an empty
  // query one of 14.
  const auto length = static_cast<std::uint32_t>(payload.size());
  bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
  bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
  bytes += payload;
  writeAll(fd_.get(), bytes);
  const auto deadline = Clock::now() + kReplyLimit;
  for (;;) {
    auto message = read(deadline);
    if (!message) throw std::runtime_error("no reply from sway");
    // One request is out at a time, so the first message that is no event is its reply.
    if (!(message->type & kEventBit)) return std::move(message->payload);
    events_.push_back(std::move(message->payload));
  }
}

std::optional<SwayIpc::Message> SwayIpc::read(Clock::time_point deadline) {
  char header[kHeader];
  if (!readExactly(fd_.get(), header, sizeof header, deadline)) return std::nullopt;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) throw std::runtime_error("not sway's IPC");
  std::uint32_t length = 0;
  Message message;
  std::memcpy(&length, header + sizeof kMagic, sizeof length);
  std::memcpy(&message.type, header + sizeof kMagic + sizeof length, sizeof message.type);
  // An empty payload is fine: readExactly() returns true for zero bytes without polling.
  message.payload.resize(length);
  // The rest of a message sway has begun to send follows at once.
  if (!readExactly(fd_.get(), message.payload.data(), length, Clock::now() + kReplyLimit))
    throw std::runtime_error("sway's IPC message broke off");
  return message;
}

}  // namespace vork::testing
