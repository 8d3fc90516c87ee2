/*
 * Checks ProjectFolderWriter on a temporary folder. create_output comes first, then copy_media
 * copies each source and checks it against its reviewed SHA-256, then write_file writes generated
 * bytes, and keep comes last. The source sizes cover an empty file, less than one CopyPipeline
 * piece, several pieces plus a remainder, and a small file after a large one. After a refused
 * copy, the writer going out of scope is expected to leave no output folder at all.
 */
#include "core/files/project_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bytes/sha256.h"
#include "core/files/copy_pipeline.h"
#include "core/publication/publication_files.h"
#include "support/temp_dir.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using porterly::testing::read_file;
using porterly::testing::TempDir;
using porterly::testing::write_file;

// The six texts are the writer's words for its refusals. The tests match them back, such as
// "changed" for a digest mismatch and "open advice" for a missing source.
constexpr MediaCopyTexts texts{"copy media", "open advice", "unreadable", "unreadable advice", "changed",
                               "changed advice"};

std::string pattern(std::size_t size, char seed) {
    // Bytes vary with position (offset modulo 97), so a misplaced or repeated piece changes both
    // the content and the digest.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + static_cast<char>(i % 97));
    return bytes;
}

// Source files of several sizes: empty, one piece, many pieces, and a small one after a large one.
std::vector<std::pair<std::string, std::string>> sources() {
    // The large file is five whole pieces plus 3 bytes, so its last piece is partial.
    return {{"empty.wav", ""},
            {"small.wav", pattern(1000, 'a')},
            {"large.wav", pattern(5 * CopyPipeline::piece_size + 3, 'b')},
            {"sub/tail.wav", pattern(17, 'c')}};
}

TEST(ProjectFolderWriter, CopiesAndWritesEveryFileWholeAndRecordsTheDigestOfTheBytesWritten) {
    TempDir temp;
    std::vector<MediaCopy> media;
    for (const auto& [name, bytes] : sources()) {
        // Sources lie flat in temp under their file names, while the destination keeps the sub/
        // folder from the media name.
        write_file(temp / ("source-" + fs::path(name).filename().string()), bytes);
        media.push_back({temp / ("source-" + fs::path(name).filename().string()), "media/" + name, sha256_hex(bytes)});
    }
    ProjectFolderWriter writer(temp / "out", texts);
    ASSERT_TRUE(writer.create_output().has_value());
    ASSERT_TRUE(writer.copy_media(media).has_value());
    // A little over 3 MiB of generated text, written through write_file rather than copied.
    const std::string text = pattern(3 * 1'048'576 + 5, 't');
    ASSERT_TRUE(writer.write_file("project.txt", text).has_value());
    writer.keep();
    // hash_payload_file reports the file's size and digest, and both must equal the text written.
    EXPECT_EQ(hash_payload_file(temp / "out" / "project.txt").value(), (JournalEntry{text.size(), sha256_hex(text)}));
    for (const auto& [name, bytes] : sources()) {
        const fs::path copy = temp / "out" / "media" / name;
        EXPECT_EQ(read_file(copy), bytes) << name;
        // Sealing takes the copy's own record of what it wrote.
        auto sealed = hash_payload_file(copy);
        ASSERT_TRUE(sealed.has_value()) << name;
        EXPECT_EQ(*sealed, (JournalEntry{bytes.size(), sha256_hex(bytes)})) << name;
    }
}

TEST(ProjectFolderWriter, RefusesAFileThatIsNotTheOneReviewedAndKeepsNothing) {
    TempDir temp;
    // The changed file first, in the middle and last: the copies before it are taken away too.
    for (std::size_t changed = 0; changed < sources().size(); ++changed) {
        std::vector<MediaCopy> media;
        std::size_t index = 0;
        for (const auto& [name, bytes] : sources()) {
            const fs::path source = temp / ("source-" + std::to_string(index));
            write_file(source, bytes);
            // Only the source at index changed gets a reviewed digest of different bytes, so
            // exactly one copy fails the check.
            std::string reviewed = sha256_hex(index == changed ? bytes + "x" : bytes);
            media.push_back({source, "media/" + name, reviewed});
            ++index;
        }
        const fs::path output = temp / ("out-" + std::to_string(changed));
        {
            ProjectFolderWriter writer(output, texts);
            ASSERT_TRUE(writer.create_output().has_value());
            auto copied = writer.copy_media(media);
            ASSERT_FALSE(copied.has_value()) << changed;
            EXPECT_EQ(copied.error().message, "changed") << changed;
            // The refusal names the source path, not the destination name.
            EXPECT_EQ(copied.error().item, media[changed].source.string()) << changed;
        }
        // Nothing of the partial output survives, including copies finished before the failing
        // one.
        EXPECT_FALSE(fs::exists(output)) << changed;
    }
}

TEST(ProjectFolderWriter, AMissingSourceIsRefusedWithTheWritersWords) {
    TempDir temp;
    // Three whole pieces are copied before the missing source is reached.
    write_file(temp / "present.wav", pattern(3 * CopyPipeline::piece_size, 'p'));
    std::vector<MediaCopy> media = {
        {temp / "present.wav", "media/present.wav", sha256_hex(pattern(3 * CopyPipeline::piece_size, 'p'))},
        {temp / "missing.wav", "media/missing.wav", sha256_hex("")}};
    ProjectFolderWriter writer(temp / "out", texts);
    ASSERT_TRUE(writer.create_output().has_value());
    auto copied = writer.copy_media(media);
    ASSERT_FALSE(copied.has_value());
    // The missing source is refused with the writer's own open advice.
    EXPECT_EQ(copied.error().advice, "open advice");
}

}  // namespace
}  // namespace porterly::core
