#include "pro_tools/stems/stem_file.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "core/bytes/byte_order.h"
#include "core/errors/problem.h"
#include "platform/files.h"
#include "pro_tools/stems/stem_problems.h"

namespace porterly::pro_tools {

namespace {

bool keeps(char32_t c) {
    return c == U' ' || c == U'-' || c == U'_' || c == U'.' || c == U'(' || c == U')';
}

// The next code point of valid UTF-8 (the names come from the session model, which holds UTF-8),
// or one byte as itself when the text is not.
char32_t next_code_point(std::string_view text, std::size_t& i, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[i]);
    length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + length > text.size()) length = 1;
    char32_t c = length == 1 ? char32_t{lead} : char32_t{lead} & (0x7Fu >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (char32_t{static_cast<unsigned char>(text[i + k])} & 0x3Fu);
    return c;
}

// Letters and digits of any script: ASCII ones, and every code point beyond ASCII that is
// not a control, space or punctuation character of the Latin-1 range or a general symbol.
bool is_letter_or_digit(char32_t c) {
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA || c == 0xB2 || c == 0xB3 || c == 0xB9 ||
                         (c >= 0xBC && c <= 0xBE);
    if (c == 0xD7 || c == 0xF7) return false;
    if (c >= 0x2000 && c <= 0x2BFF) return false;  // punctuation, symbols, arrows, box drawing
    if (c >= 0x3000 && c <= 0x303F) return false;  // CJK punctuation
    if (c >= 0xE000 && c <= 0xF8FF) return false;  // private use
    if (c >= 0xFE00 && c <= 0xFE6F) return false;  // variation selectors, small forms
    if (c >= 0xFF00 && c <= 0xFF0F) return false;  // full-width punctuation
    if (c >= 0x1F000) return false;                // emoji and pictographs
    return true;
}

}  // namespace

std::string stem_header(std::uint16_t channels, std::uint32_t sample_rate, std::uint32_t frames) {
    const auto data_size = static_cast<std::uint32_t>(std::uint64_t{frames} * channels * 4);
    std::string header = "RIFF";
    core::append_le<std::uint32_t>(header, 50 + data_size);
    header += "WAVEfmt ";
    core::append_le<std::uint32_t>(header, 18);
    core::append_le<std::uint16_t>(header, 3);  // IEEE float
    core::append_le<std::uint16_t>(header, channels);
    core::append_le<std::uint32_t>(header, sample_rate);
    core::append_le<std::uint32_t>(header, sample_rate * channels * 4u);
    core::append_le<std::uint16_t>(header, static_cast<std::uint16_t>(channels * 4));
    core::append_le<std::uint16_t>(header, 32);
    core::append_le<std::uint16_t>(header, 0);
    header += "fact";
    core::append_le<std::uint32_t>(header, 4);
    core::append_le<std::uint32_t>(header, frames);
    header += "data";
    core::append_le<std::uint32_t>(header, data_size);
    return header;
}

std::string stem_file_name(std::size_t track_position, std::string_view track_name) {
    std::string cleaned;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < track_name.size() && characters < 100; ++characters) {
        std::size_t length = 1;
        char32_t c = next_code_point(track_name, i, length);
        if (keeps(c) || (length > 1 && is_letter_or_digit(c)) || (length == 1 && c < 0x80 && is_letter_or_digit(c)))
            cleaned.append(track_name.substr(i, length));
        else
            cleaned.push_back('-');
        i += length;
    }
    auto trim = [&](char c) {
        std::size_t first = cleaned.find_first_not_of(c);
        if (first == std::string::npos) return cleaned.clear();
        cleaned = cleaned.substr(first, cleaned.find_last_not_of(c) - first + 1);
    };
    trim(' ');
    trim('.');
    if (cleaned.empty()) cleaned = "Track";
    std::string number = std::to_string(track_position + 1);
    if (number.size() < 2) number.insert(0, "0");
    return number + " " + cleaned + ".wav";
}

StemFileWriter::~StemFileWriter() {
    if (fd_ >= 0) {
        platform::close_file(fd_);
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
}

core::Problem StemFileWriter::failure(int os_error) const {
    return core::with_io_cause(refuse_stem_write(name_, "The audio file could not be written"),
                               core::IoError::from_errno(os_error));
}

core::Status StemFileWriter::open(const std::filesystem::path& path, std::string name, std::string_view header,
                                  std::uint64_t sample_count) {
    path_ = path;
    name_ = std::move(name);
    // Read and written: each clip adds to what the earlier ones left.
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) return std::unexpected(failure(errno));
    if (auto written = platform::write_all(fd_, header.data(), header.size()); !written)
        return std::unexpected(failure(written.error()));
    data_start_ = header.size();
    // The samples start as zeros: the file system holds them without writing them.
    if (::ftruncate(fd_, static_cast<off_t>(data_start_ + sample_count * 4)) != 0)
        return std::unexpected(failure(errno));
    return {};
}

core::Status StemFileWriter::add(std::uint64_t first, std::span<const float> samples) {
    static_assert(std::endian::native == std::endian::little, "samples are stored as the host holds them");
    const std::size_t size = samples.size() * 4;
    const auto offset = static_cast<off_t>(data_start_ + first * 4);
    const std::uint64_t last = first + samples.size();
    // Where no earlier clip wrote, the file still holds zeros: the samples go in as they are.
    auto after = written_.upper_bound(first);
    const bool overlaps = (after != written_.end() && after->first < last) ||
                          (after != written_.begin() && std::prev(after)->second > first);
    const char* bytes = reinterpret_cast<const char*>(samples.data());
    if (overlaps) {
        held_.resize(samples.size());
        char* held = reinterpret_cast<char*>(held_.data());
        TRY(read_held(held, size, offset));
        for (std::size_t i = 0; i < samples.size(); ++i) held_[i] += samples[i];
        bytes = held;
    }
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = ::pwrite(fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return std::unexpected(failure(put < 0 ? errno : EIO));
        done += static_cast<std::size_t>(put);
    }
    remember_written(first, last);
    // Start writing this piece to disk now, so the sync at the end finds little left to do and the
    // disk works while the next piece is rendered.
    ::sync_file_range(fd_, offset, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    return {};
}

core::Status StemFileWriter::read_held(char* held, std::size_t size, off_t offset) const {
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = ::pread(fd_, held + done, size - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return std::unexpected(failure(got < 0 ? errno : EIO));
        done += static_cast<std::size_t>(got);
    }
    return {};
}

void StemFileWriter::remember_written(std::uint64_t first, std::uint64_t last) {
    // Merged with every range it touches, so the ranges stay apart and sorted.
    auto at = written_.lower_bound(first);
    if (at != written_.begin() && std::prev(at)->second >= first) --at;
    while (at != written_.end() && at->first <= last) {
        first = std::min(first, at->first);
        last = std::max(last, at->second);
        at = written_.erase(at);
    }
    written_.emplace(first, last);
}

core::Status StemFileWriter::finish() {
    if (auto synced = platform::full_sync(fd_); !synced) return std::unexpected(failure(synced.error()));
    int fd = fd_;
    fd_ = -1;
    if (auto closed = platform::close_file(fd); !closed) {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
        return std::unexpected(failure(closed.error()));
    }
    if (auto synced = platform::sync_folder(path_.parent_path()); !synced)
        return std::unexpected(failure(synced.error()));
    return {};
}

}  // namespace porterly::pro_tools
