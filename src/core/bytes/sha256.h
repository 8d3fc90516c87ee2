#pragma once
// SHA-256 of bytes, whole or fed in pieces; digests are written as 64 lower-case hex digits.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace porterly::core {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;

    void update(const void* data, std::size_t size);
    void update(std::string_view bytes) { update(bytes.data(), bytes.size()); }
    // Ends the digest; the hasher starts over afterwards.
    Sha256Digest finish();

private:
    struct State;
    std::unique_ptr<State> state_;
};

Sha256Digest sha256(std::string_view bytes);
std::string digest_hex(const Sha256Digest& digest);
std::string sha256_hex(std::string_view bytes);

}  // namespace porterly::core
