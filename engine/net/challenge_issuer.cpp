/*
 * Makes and checks 64-bit handshake challenges through one HMAC-SHA-256 helper, `mac`. Both
 * `issue` and `verify` turn the time into a period number and pass it on, so they agree when
 * address, client id and period match. The key is drawn in the constructor, so a challenge must
 * come back to the instance that issued it.
 */
#include "engine/net/challenge_issuer.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <cstring>

#include "engine/net/random.hpp"

namespace engine::net {

ChallengeIssuer::ChallengeIssuer() {
  secure_random_bytes(key_);
}

std::uint64_t ChallengeIssuer::mac(const Address& from, std::uint64_t client_id,
                                   std::int64_t period) const {
  Address::Key address = from.key();
  std::array<std::uint8_t, sizeof period + sizeof client_id + address.size()> message{};
  std::memcpy(message.data(), &period, sizeof period);
  std::memcpy(message.data() + sizeof period, &client_id, sizeof client_id);
  std::memcpy(message.data() + sizeof period + sizeof client_id, address.data(), address.size());
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (!HMAC(EVP_sha256(), key_.data(), static_cast<int>(key_.size()), message.data(),
            message.size(), digest.data(), &length))
    std::abort();  // SHA-256 is built into every OpenSSL; failing here means a broken install
  std::uint64_t value = 0;
  std::memcpy(&value, digest.data(), sizeof value);
  return value;
}

std::uint64_t ChallengeIssuer::issue(const Address& from, std::uint64_t client_id,
                                     Duration now) const {
  return mac(from, client_id, now / kPeriod);
}

bool ChallengeIssuer::verify(const Address& from, std::uint64_t client_id, std::uint64_t challenge,
                             Duration now) const {
  std::int64_t period = now / kPeriod;
  // If a period were 10 s, a challenge issued at 19 s would carry period 1 and pass until 30 s,
  // when only periods 3 and 2 are tried.
  return challenge == mac(from, client_id, period) || challenge == mac(from, client_id, period - 1);
}

}  // namespace engine::net
