/*
 * Speaks both ends of the connection handshake by hand and then sends payloads with freely chosen
 * contents. join or accept has to run first, because they set the peer address and the token that
 * the later sends and the filtering in receive depend on. All of HostilePeer's outgoing traffic
 * passes through send_raw, which also makes the bystander's copy. ManySources is separate: it
 * sends given datagrams from many source addresses or ports, and the two functions at the end
 * measure memory and CPU time.
 */
#include "tests/support/hostile_peer/hostile_peer.hpp"

#include <netinet/ip.h>
#include <netinet/udp.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

#include "engine/net/timing.hpp"

namespace test {
namespace {

using namespace engine::net;

constexpr std::uint8_t kAckEliciting = 1;
// Sources spread over hosts are addresses of the loopback network from 127.1.0.0 on, forged ones
// all on the discard port: no other test binds them, so the answers to a flood never reach
// another test's sockets (a forged 127.0.0.1 port can be one that a test running beside bound,
// even on any address).
constexpr std::uint32_t kFirstForgedAddress = 0x7f010000;
constexpr std::size_t kForgedAddresses = 40000;
constexpr std::uint16_t kForgedPort = 9;

std::unique_ptr<UdpSocket> bind_loopback(const Address& local) {
  auto socket = UdpSocket::bind(local);
  if (!socket) std::abort();  // loopback binding cannot fail on a working test machine
  return std::move(*socket);
}

}  // namespace

HostilePeer::HostilePeer(Family family) : HostilePeer(Address::loopback(family, 0)) {}

HostilePeer::HostilePeer(const Address& local)
    : socket_(bind_loopback(local)), local_(socket_->local_address()) {}

bool HostilePeer::join(const Address& server, std::uint64_t protocol_id, std::uint64_t client_id,
                       const std::function<void()>& step, int attempts) {
  peer_ = server;
  // Chooses what each attempt sends: the connection request until a challenge arrives, the
  // response to it from then on. Sending again on each attempt makes up for a lost datagram.
  std::optional<std::uint64_t> challenge;
  for (int i = 0; i < attempts; ++i) {
    if (challenge)
      send_raw(encode_packet(ChallengeResponse{protocol_id, client_id, *challenge}));
    else
      send_raw(encode_packet(ConnectionRequest{protocol_id, client_id}));
    step();
    for (const auto& datagram : receive()) {
      auto packet = decode_packet(datagram);
      if (!packet) continue;
      if (auto* c = std::get_if<Challenge>(&*packet)) challenge = c->challenge;
      if (auto* a = std::get_if<Accepted>(&*packet)) {
        token_ = a->token;
        return true;
      }
      if (std::holds_alternative<Denied>(*packet)) return false;
    }
  }
  return false;
}

bool HostilePeer::accept(std::uint64_t token, const std::function<void()>& step, int attempts) {
  token_ = token;
  std::vector<std::uint8_t> buffer(65536);
  for (int i = 0; i < attempts; ++i) {
    step();
    while (auto got = socket_->receive_from(buffer)) {
      if (!*got) break;
      auto packet = decode_packet(std::span(buffer).first((*got)->size));
      if (!packet) continue;
      // The client's address is not known beforehand, so replies go to whoever sent the last
      // packet that decoded.
      peer_ = (*got)->from;
      // The token doubles as the challenge value. A repeated request just gets the same challenge
      // again, and any challenge response completes the handshake.
      if (auto* request = std::get_if<ConnectionRequest>(&*packet))
        send_raw(encode_packet(Challenge{request->client_id, token}));
      if (std::holds_alternative<ChallengeResponse>(*packet)) {
        send_raw(encode_packet(Accepted{token}));
        return true;
      }
    }
  }
  return false;
}

// Builds the payload in wire order: kind byte and token, sequence number, flag byte,
// acknowledgements, then the units one after another.
void HostilePeer::send_units(std::span<const MessageUnit> units) {
  std::vector<std::uint8_t> datagram;
  begin_payload(datagram, token_);
  ByteWriter writer(datagram);
  writer.varint(next_sequence);
  writer.u8(kAckEliciting);
  received.write(writer, acknowledge ? kMaxPacketSize : 1);
  for (const MessageUnit& unit : units) write_unit(writer, unit);
  // From 5 with a step of 3 the payloads carry 5, 8 and 11; a step of 0 repeats the same number.
  next_sequence += sequence_step;
  send_raw(datagram);
}

void HostilePeer::send_raw(std::span<const std::uint8_t> datagram) {
  (void)socket_->send_to(peer_, datagram);
  // Only copies that the socket took are counted.
  if (bystander && socket_->send_to(*bystander, copy_for_bystander(datagram))) ++sent_to_bystander_;
}

std::vector<std::uint8_t> HostilePeer::copy_for_bystander(
    std::span<const std::uint8_t> datagram) const {
  std::vector<std::uint8_t> copy(datagram.begin(), datagram.end());
  // Payloads and disconnect notices alike start with a kind byte and the token.
  std::vector<std::uint8_t> ours, theirs;
  // Two empty payloads serve as prefixes: ours to recognise this peer's token in the copy, theirs
  // to overwrite it with the bystander's.
  begin_payload(ours, token_);
  begin_payload(theirs, bystander_token);
  const std::uint8_t notice = encode_packet(DisconnectNotice{})[0];
  // Comparison and replacement both start after the kind byte, so a notice stays a notice.
  // Handshake packets and datagrams without this peer's token are copied unchanged.
  if (copy.size() >= ours.size() && (copy[0] == ours[0] || copy[0] == notice) &&
      std::equal(ours.begin() + 1, ours.end(), copy.begin() + 1))
    std::copy(theirs.begin() + 1, theirs.end(), copy.begin() + 1);
  return copy;
}

std::vector<std::vector<std::uint8_t>> HostilePeer::receive() {
  std::vector<std::vector<std::uint8_t>> out;
  std::vector<std::uint8_t> buffer(65536);
  while (auto got = socket_->receive_from(buffer)) {
    if (!*got) break;
    // Datagrams from other senders are dropped without being recorded.
    if (!((*got)->from == peer_)) continue;
    std::span<const std::uint8_t> datagram = std::span(buffer).first((*got)->size);
    auto packet = decode_packet(datagram);
    if (auto* payload = packet ? std::get_if<Payload>(&*packet) : nullptr; payload && acknowledge) {
      ByteReader reader(payload->body);
      // Only the sequence number at the front of the body is read here; the caller gets the whole
      // datagram to decode further.
      if (auto sequence = reader.varint()) received.insert(*sequence);
    }
    if (auto* notice = packet ? std::get_if<DisconnectNotice>(&*packet) : nullptr;
        notice && !notice_reason_)
      notice_reason_ = notice->reason;
    // Datagrams that do not decode are handed out too.
    out.emplace_back(datagram.begin(), datagram.end());
  }
  return out;
}

ManySources::ManySources(Spread spread, std::size_t pool_size) {
  // An IPPROTO_RAW socket expects the caller to supply the IP header, which is what lets send
  // choose the source address. Without the privilege the call returns -1, forged() is false and
  // the pool of bound sockets is filled instead.
  if (spread == Spread::Hosts) raw_fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_RAW);
  if (forged()) return;
  for (std::size_t i = 0; i < pool_size; ++i) {
    Address local = Address::loopback(Family::V4, 0);
    if (spread == Spread::Hosts) {
      sockaddr_in host{};
      host.sin_family = AF_INET;
      host.sin_addr.s_addr = htonl(kFirstForgedAddress + static_cast<std::uint32_t>(i));
      local = *Address::from_sockaddr(reinterpret_cast<sockaddr*>(&host), sizeof host);
    }
    pool_.push_back(bind_loopback(local));
  }
}

ManySources::~ManySources() {
  if (forged()) ::close(raw_fd_);
}

std::size_t ManySources::count() const {
  return forged() ? kForgedAddresses : pool_.size();
}

void ManySources::send(std::size_t source, const Address& to,
                       std::span<const std::uint8_t> datagram) {
  // With a pool of 256, source 300 becomes 44. The pool must not be empty, as the remainder is
  // taken by its size.
  source %= count();
  if (!forged()) {
    (void)pool_[source]->send_to(to, datagram);
    return;
  }
  // The kernel fills in the IP header's checksum; a UDP checksum of zero means none.
  std::vector<std::uint8_t> packet(sizeof(iphdr) + sizeof(udphdr) + datagram.size());
  auto* ip = reinterpret_cast<iphdr*>(packet.data());
  ip->version = 4;
  // The header length counts 32-bit words: 5 is 20 bytes, a header without options.
  ip->ihl = 5;
  ip->ttl = 64;
  ip->protocol = IPPROTO_UDP;
  ip->saddr = htonl(kFirstForgedAddress + static_cast<std::uint32_t>(source));
  ip->daddr = htonl(INADDR_LOOPBACK);
  ip->tot_len = htons(static_cast<std::uint16_t>(packet.size()));
  auto* udp = reinterpret_cast<udphdr*>(packet.data() + sizeof(iphdr));
  udp->source = htons(kForgedPort);
  udp->dest = htons(to.port());
  // The UDP length leaves out the IP header: 100 bytes of data give 108 here and 128 in tot_len.
  udp->len = htons(static_cast<std::uint16_t>(sizeof(udphdr) + datagram.size()));
  std::memcpy(packet.data() + sizeof(iphdr) + sizeof(udphdr), datagram.data(), datagram.size());
  ::sendto(raw_fd_, packet.data(), packet.size(), 0, to.sockaddr_ptr(), to.sockaddr_length());
}

std::size_t resident_bytes() {
  // The first two fields are the total and the resident size, both in pages; 1000 resident pages
  // of 4096 bytes give 4096000.
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

std::chrono::nanoseconds thread_cpu_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace test
