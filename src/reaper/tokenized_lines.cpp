/*
 * Splits a project text into lines and white-space-separated tokens, 64 bytes at a time.
 * load_window builds bit masks for one window, one bit per byte, and derives from them where
 * tokens start and end. next walks those masks up to the line's line feed, pairs starts with ends,
 * and loads the next window when a line runs past the current one. A line holding any byte of 0x80
 * or above goes to finish_line_bytewise, which splits the line with split_into_tokens and makes
 * the next call load fresh masks. Between calls, the state is the position and the current
 * window's masks, with the bits up to the last returned line already cleared.
 */
#include <cstring>

#include "reaper/project_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace porterly::reaper {

namespace {

constexpr std::size_t window_size = 64;

struct WindowMasks {
    std::uint64_t spaces = 0;      // ASCII white space: blank, tab to carriage return
    std::uint64_t line_feeds = 0;
    // Bytes of 0x80 and above, which send their line to the byte-by-byte path.
    std::uint64_t high_bytes = 0;
};

#if defined(__SSE2__)
WindowMasks masks_of(const char* bytes) {
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i four = _mm_set1_epi8(4);
    const __m128i line_feed = _mm_set1_epi8('\n');
    WindowMasks masks;
    for (unsigned block = 0; block < window_size / 16; ++block) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * block));
        // Tab to carriage return are 9..13: minus 9, the bytes whose minimum with 4 is themselves.
        __m128i from_tab = _mm_sub_epi8(v, tab);
        __m128i controls = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, four), from_tab);
        auto spaces = static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, blank), controls))));
        auto feeds = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feed))));
        // movemask takes each byte's top bit, which is set exactly for bytes of 0x80 and above.
        auto high = static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(v)));
        // Each 16-byte block fills its own 16 bits, so bit i of a mask stands for byte i of the
        // window.
        masks.spaces |= spaces << (16 * block);
        masks.line_feeds |= feeds << (16 * block);
        masks.high_bytes |= high << (16 * block);
    }
    return masks;
}
#else
WindowMasks masks_of(const char* bytes) {
    WindowMasks masks;
    for (unsigned i = 0; i < window_size; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        std::uint64_t bit = std::uint64_t{1} << i;
        if (byte == ' ' || (byte >= 9 && byte <= 13)) masks.spaces |= bit;
        if (byte == '\n') masks.line_feeds |= bit;
        if (byte >= 0x80) masks.high_bytes |= bit;
    }
    return masks;
}
#endif

std::string_view without_carriage_return(std::string_view text, std::size_t start, std::size_t end) {
    // A line ending in CR LF is returned without its CR.
    if (end > start && text[end - 1] == '\r') --end;
    return text.substr(start, end - start);
}

}  // namespace

void TokenizedLines::load_window(std::size_t base, bool space_before) {
    WindowMasks masks;
    // A full window is read in place; only the last, shorter window is copied into a blank-padded
    // buffer.
    if (text_.size() - base >= window_size) {
        masks = masks_of(text_.data() + base);
    } else {
        // The end of the text: blanks after it close a token that runs to the end.
        char tail[window_size];
        std::memset(tail, ' ', sizeof tail);
        std::memcpy(tail, text_.data() + base, text_.size() - base);
        masks = masks_of(tail);
    }
    // Bit i of before is set when the byte before byte i is white space. For byte 0, space_before
    // supplies that bit, carried over from the last byte of the previous window.
    std::uint64_t before = (masks.spaces << 1) | (space_before ? 1u : 0u);
    window_base_ = base;
    // Example: for a window that begins with "ab c " after white space, starts are bits 0 and 3
    // and ends are bits 2 and 4. An end bit marks the first white space byte after a token.
    token_starts_ = ~masks.spaces & before;
    token_ends_ = masks.spaces & ~before;
    line_feeds_ = masks.line_feeds;
    high_bytes_ = masks.high_bytes;
    window_ends_in_space_ = (masks.spaces >> 63) != 0;
    window_loaded_ = true;
}

bool TokenizedLines::finish_line_bytewise(std::size_t start, std::string_view& line,
                                          std::vector<std::string_view>& tokens) {
    // The rest of the line is found with memchr from the line's start, without using the masks.
    const void* found = std::memchr(text_.data() + start, '\n', text_.size() - start);
    std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
    line = found ? without_carriage_return(text_, start, end) : text_.substr(start);
    split_into_tokens(text_.substr(start, end - start), tokens);
    position_ = found ? end + 1 : end;
    // Walking goes on from the next line with fresh masks.
    window_loaded_ = false;
    return true;
}

bool TokenizedLines::next(std::string_view& line, std::vector<std::string_view>& tokens) {
    tokens.clear();
    const std::size_t start = position_;
    if (start >= text_.size()) return false;
    // Nothing, or a line feed, comes before a line's start, so its first byte can open a token.
    if (!window_loaded_) load_window(start, true);
    bool token_open = false;
    std::size_t token_start = 0;
    while (true) {
        // Only the part of the window up to and including this line's line feed.
        std::uint64_t feeds = line_feeds_;
        unsigned feed_bit = feeds != 0 ? static_cast<unsigned>(__builtin_ctzll(feeds)) : 64;
        // Example: a feed at bit 5 gives a part of bits 0..5. A feed at bit 63, or no feed at all,
        // takes the whole window.
        std::uint64_t part = feed_bit >= 63 ? ~std::uint64_t{0} : (std::uint64_t{2} << feed_bit) - 1;
        // Any high byte before the line feed sends the whole line to the byte-by-byte path, and
        // tokens gathered from earlier windows are dropped.
        if ((high_bytes_ & part) != 0) {
            tokens.clear();
            return finish_line_bytewise(start, line, tokens);
        }
        std::uint64_t starts = token_starts_ & part;
        std::uint64_t ends = token_ends_ & part;
        const std::size_t base = window_base_;
        // A token opened in an earlier window closes at the first end bit of this one.
        if (token_open && ends != 0) {
            tokens.emplace_back(text_.data() + token_start, base + static_cast<unsigned>(__builtin_ctzll(ends)) - token_start);
            ends &= ends - 1;
            token_open = false;
        }
        // Starts and ends alternate, so the n-th start pairs with the n-th end.
        while (ends != 0) {
            auto first = static_cast<unsigned>(__builtin_ctzll(starts));
            auto last = static_cast<unsigned>(__builtin_ctzll(ends));
            tokens.emplace_back(text_.data() + base + first, last - first);
            starts &= starts - 1;
            ends &= ends - 1;
        }
        // A start with no end in this part runs on into the next window.
        if (starts != 0) {
            token_open = true;
            token_start = base + static_cast<unsigned>(__builtin_ctzll(starts));
        }
        // The bits up to the feed are cleared, so the next call begins right after it in the same
        // window.
        if (feed_bit < 64) {
            std::uint64_t rest = ~part;
            token_starts_ &= rest;
            token_ends_ &= rest;
            high_bytes_ &= rest;
            line_feeds_ = feeds & (feeds - 1);
            std::size_t end = base + feed_bit;
            line = without_carriage_return(text_, start, end);
            position_ = end + 1;
            return true;
        }
        // In the last window, a token that is still open runs to the end of the text, and the line
        // ends there too.
        if (base + window_size >= text_.size()) {
            if (token_open) tokens.emplace_back(text_.data() + token_start, text_.size() - token_start);
            line = text_.substr(start);
            position_ = text_.size();
            return true;
        }
        // The next window learns whether this window's last byte was white space, so a token
        // crossing the boundary is not split.
        load_window(base + window_size, window_ends_in_space_);
    }
}

}  // namespace porterly::reaper
