#pragma once
// Files that must survive a crash: created new (never truncated), written in 1 MiB pieces with
// the stop check before each, and synchronised together with their folder.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/errors/result.h"

namespace porterly::core {

inline constexpr std::size_t durable_piece_size = 1'048'576;

using DescribeIoError = std::function<Problem(const IoError&)>;

enum class StopCheck { before_each_piece, never };

// Writes `bytes` to `fd` in pieces of durable_piece_size, checking the stop flag before each
// unless told not to. A failed write becomes describe(error).
Status write_in_pieces(int fd, std::string_view bytes, const DescribeIoError& describe,
                       StopCheck stop_check = StopCheck::before_each_piece);

// Creates `path` (which must not exist), writes `bytes`, synchronises the file. A file-system
// failure becomes describe(error); a raised stop flag gives the "CANCELLED" problem. On failure
// the partly written file is removed.
Status write_new_file(const std::filesystem::path& path, std::string_view bytes, const DescribeIoError& describe);
// The same for a file whose bytes are these pieces one after another.
Status write_new_file(const std::filesystem::path& path, std::span<const std::string> pieces,
                      const DescribeIoError& describe);

// Replaces a small record durably: writes `temporary` new (removing a stale one first),
// synchronises it, renames it over `target` and synchronises the folder. Never stopped by the
// stop flag: the reply that reports a cancelled conversion is itself such a record.
Status replace_record(const std::filesystem::path& temporary, const std::filesystem::path& target,
                      std::string_view bytes, const DescribeIoError& describe);

}  // namespace porterly::core
