/*
 * Creates a uniquely named folder under the system temp folder with mkdtemp and removes it with
 * all its contents on destruction. It also reads and writes whole files as raw bytes.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace porterly::testing {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "porterly-test-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so pattern then holds the path that was
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Removal errors are discarded, so the destructor never throws.
    std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
    // Missing parent folders are made first, and an existing file is overwritten.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::filesystem::path samples_dir() { return PORTERLY_SAMPLES_DIR; }

}  // namespace porterly::testing
