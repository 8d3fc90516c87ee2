/*
 * Sha256 wraps an OpenSSL digest context held in a private State, so the header names no OpenSSL
 * types. Bytes go in through update. finish reads the digest and sets the context up again, so one
 * hasher can hash message after message. The free functions hash a whole string and write the 32
 * bytes as 64 hex digits.
 */
#include "core/bytes/sha256.h"

#include <openssl/evp.h>

#include <cstdlib>

#include "core/bytes/hex.h"

namespace porterly::core {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    // The context is set up for SHA-256 at construction, so update may be called at once.
    State() : context(EVP_MD_CTX_new()) { restart(); }
    ~State() { EVP_MD_CTX_free(context); }
    void restart() {
        // Only fails on allocation failure, which we cannot recover from anyway.
        if (context == nullptr || EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) std::abort();
    }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;
// A moved-from hasher has no State, so only assignment or destruction may follow.
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(const void* data, std::size_t size) {
    // Empty pieces never reach OpenSSL, so data may be null when size is 0.
    if (size > 0) EVP_DigestUpdate(state_->context, data, size);
}

Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    // SHA-256 writes 32 bytes, the size of Sha256Digest.
    EVP_DigestFinal_ex(state_->context, digest.data(), &length);
    state_->restart();
    return digest;
}

Sha256Digest sha256(std::string_view bytes) {
    Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string digest_hex(const Sha256Digest& digest) { return bytes_to_hex(std::span<const std::uint8_t>(digest)); }

std::string sha256_hex(std::string_view bytes) { return digest_hex(sha256(bytes)); }

}  // namespace porterly::core
