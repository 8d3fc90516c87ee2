#pragma once
// A fresh folder per test, removed afterwards.

#include <filesystem>
#include <string>
#include <string_view>

namespace porterly::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Whole-file helpers for fixtures.
void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// Folder of the real sample projects saved by the four programs.
std::filesystem::path samples_dir();

}  // namespace porterly::testing
