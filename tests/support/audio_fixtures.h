#pragma once
// Builders of small WAV and AIFF/AIFC files for the audio tests.

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace porterly::testing::audio {

inline std::string le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
inline std::string le32(std::uint32_t v) { return le16(std::uint16_t(v & 0xFFFF)) + le16(std::uint16_t(v >> 16)); }
inline std::string be16(std::uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }
inline std::string be32(std::uint32_t v) { return be16(std::uint16_t(v >> 16)) + be16(std::uint16_t(v & 0xFFFF)); }

// A chunk with its size and, after an odd size, a zero pad byte unless left out.
inline std::string chunk_le(std::string_view id, std::string_view body, bool pad = true) {
    std::string chunk = std::string(id) + le32(std::uint32_t(body.size())) + std::string(body);
    if (pad && body.size() % 2 == 1) chunk += '\0';
    return chunk;
}
inline std::string chunk_be(std::string_view id, std::string_view body, bool pad = true) {
    std::string chunk = std::string(id) + be32(std::uint32_t(body.size())) + std::string(body);
    if (pad && body.size() % 2 == 1) chunk += '\0';
    return chunk;
}

inline std::string riff(std::string_view chunks) {
    return "RIFF" + le32(std::uint32_t(4 + chunks.size())) + "WAVE" + std::string(chunks);
}

inline std::string fmt_body(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    std::uint16_t align = std::uint16_t(channels * bits / 8);
    return le16(format) + le16(channels) + le32(rate) + le32(rate * align) + le16(align) + le16(bits);
}

inline std::string wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                       std::string_view data) {
    return riff(chunk_le("fmt ", fmt_body(format, channels, rate, bits)) + chunk_le("data", data));
}

// An 80-bit extended float, as AIFF stores its sample rate.
inline std::string extended80(double rate) {
    int exponent = 0;
    double fraction = std::frexp(rate, &exponent);  // rate = fraction × 2^exponent, fraction in [0.5, 1)
    auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    std::uint16_t biased = std::uint16_t(16383 + exponent - 1);
    return be16(biased) + be32(std::uint32_t(mantissa >> 32)) + be32(std::uint32_t(mantissa & 0xFFFFFFFFu));
}

inline std::string comm_body(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate,
                             std::optional<std::string_view> compression = std::nullopt) {
    std::string body = be16(channels) + be32(frames) + be16(bits) + extended80(rate);
    if (compression) body += std::string(*compression) + '\0' + '\0';  // type and an empty name
    return body;
}

inline std::string ssnd_body(std::string_view sound, std::uint32_t data_offset = 0) {
    return be32(data_offset) + be32(0) + std::string(data_offset, '\0') + std::string(sound);
}

inline std::string form(std::string_view type, std::string_view chunks) {
    return "FORM" + be32(std::uint32_t(4 + chunks.size())) + std::string(type) + std::string(chunks);
}

// A complete AIFF (or AIFC with a compression type) holding `sound` as its sample bytes.
inline std::string aiff(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits, double rate,
                        std::string_view sound, std::optional<std::string_view> compression = std::nullopt) {
    return form(compression ? "AIFC" : "AIFF",
                chunk_be("COMM", comm_body(channels, frames, bits, rate, compression)) +
                    chunk_be("SSND", ssnd_body(sound)));
}

}  // namespace porterly::testing::audio
