/*
 * Tests choosing and checking a destination. normalize_output_path turns user text into one
 * canonical absolute path whose parent must exist. check_name_length caps the last name at 255
 * bytes, and refuse_existing_output and file_operation_problem build Problems.
 * rename_without_replace never overwrites, and probe_destination trial-renames folders inside a
 * destination to see whether its drive protects existing folders. The probe takes an
 * ExclusiveRename, so tests can inject renames that replace, are unsupported, or fail on the
 * second call, and each probe case must leave the folder empty; remove_abandoned_probes is checked
 * against leftovers named like the probe's folders.
 */
#include "core/files/output_path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "support/temp_dir.h"

namespace porterly::core {
namespace {

namespace fs = std::filesystem;
using porterly::testing::TempDir;
using porterly::testing::write_file;

// Used after each probe to show it left nothing behind in the folder it tested.
bool folder_is_empty(const fs::path& folder) { return fs::is_empty(folder); }

TEST(NormalizeOutputPath, MakesOneExactForm) {
    TempDir temp;
    fs::create_directory(temp / "sub");
    // The link lets one input spelling reach "sub" through a symbolic link; the expected result
    // names the real folder.
    fs::create_directory_symlink(temp / "sub", temp / "link");
    // Canonicalized because links in the parent are resolved, as the link case shows, so the temp
    // folder's own path must be resolved as well.
    const fs::path expected = fs::canonical(temp.path()) / "sub" / "out";
    const std::string base = temp.path().native();

    // Five spellings all must give the same path: plain, "." segments with a trailing slash,
    // doubled slashes, through the link, and through "x/..".
    for (const std::string& given : {base + "/sub/out", base + "/./sub/./out/", base + "//sub//out", base + "/link/out",
                                     base + "/sub/x/../out"}) {
        // "x" is created only for its case, so ".." follows a real folder; "out" itself never
        // exists, so only the parent has to.
        if (given.ends_with("x/../out")) fs::create_directory(temp / "sub" / "x");
        auto normalized = normalize_output_path(given);
        ASSERT_TRUE(normalized.has_value()) << given << ": " << normalized.error().message;
        EXPECT_EQ(*normalized, expected) << given;
    }

    // A relative path is put after the current folder.
    auto relative = normalize_output_path("./fresh-output");
    ASSERT_TRUE(relative.has_value());
    // The relative name is put after the canonical current folder, and "fresh-output" need not
    // exist.
    EXPECT_EQ(*relative, fs::canonical(fs::current_path()) / "fresh-output");
}

TEST(NormalizeOutputPath, RefusesPathsWithoutParentOrName) {
    TempDir temp;
    // "/" has no parent, so it is refused as "select output" with the given text as the item.
    auto root = normalize_output_path("/");
    ASSERT_FALSE(root.has_value());
    EXPECT_EQ(root.error().operation, "select output");
    EXPECT_EQ(root.error().item, "/");
    EXPECT_EQ(root.error().message, "No parent directory");
    EXPECT_EQ(root.error().advice, "Choose a new output inside an existing directory");

    std::string dots = temp.path().native() + "/..";
    // A path ending in ".." has no final name and is refused even though its folders exist.
    auto up = normalize_output_path(dots);
    ASSERT_FALSE(up.has_value());
    EXPECT_EQ(up.error().item, dots);
    EXPECT_EQ(up.error().message, "No file/directory name");
    EXPECT_EQ(up.error().advice, "Choose a fresh named output");

    // A missing parent gives the generic "local file operation" Problem with item "filesystem" and
    // the ENOENT text as detail, not a "select output" one.
    auto missing = normalize_output_path(temp / "absent" / "out");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().operation, "local file operation");
    EXPECT_EQ(missing.error().item, "filesystem");
    EXPECT_EQ(missing.error().message, "A file or folder that Porterly needs could not be found");
    EXPECT_EQ(missing.error().detail, "No such file or directory (os error 2)");

    auto empty = normalize_output_path("");
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error().message, "That file name or location cannot be used");
}

TEST(CheckNameLength, AllowsAtMost255Bytes) {
    // Exactly 255 bytes in the last name is the largest accepted length.
    EXPECT_TRUE(check_name_length("/tmp/" + std::string(255, 'n')).has_value());
    std::string two_byte;
    for (int i = 0; i < 100; ++i) two_byte += "\xC3\xA9";  // 100 × "é", 200 bytes
    // 100 two-byte characters make 200 bytes, under the limit, since length is counted in bytes.
    EXPECT_TRUE(check_name_length("/tmp/" + two_byte).has_value());

    // 256 bytes is one over the limit.
    auto long_name = check_name_length("/tmp/" + std::string(256, 'n'));
    ASSERT_FALSE(long_name.has_value());
    EXPECT_EQ(long_name.error().operation, "select output");
    // The quoted start is the first 24 characters of the name, and the count in parentheses is the
    // name's byte length.
    EXPECT_EQ(long_name.error().message, "The name starting \"" + std::string(24, 'n') +
                                             "\" is too long for a disk to save (256 characters; the most a disk "
                                             "keeps is 255)");
    EXPECT_EQ(long_name.error().advice,
              "Your project is not changed. Nothing was created. Choose a shorter name for the new session");

    // The quoted start counts characters, not bytes; invalid UTF-8 shows as the replacement character.
    std::string accented;
    // 130 two-byte characters make 260 bytes, so the message reports 260, and the 24 quoted
    // characters take 48 bytes.
    for (int i = 0; i < 130; ++i) accented += "\xC3\xA9";
    auto wide = check_name_length("/tmp/" + accented);
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().message, "The name starting \"" + accented.substr(0, 48) +
                                        "\" is too long for a disk to save (260 characters; the most a disk keeps "
                                        "is 255)");
    // One invalid byte plus 255 'z' is 256 bytes; the quote shows one replacement character and 23
    // 'z', still 24 characters.
    auto invalid = check_name_length("/tmp/\xFF" + std::string(255, 'z'));
    ASSERT_FALSE(invalid.has_value());
    EXPECT_TRUE(invalid.error().message.starts_with("The name starting \"\xEF\xBF\xBD" + std::string(23, 'z') + "\""))
        << invalid.error().message;
}

TEST(RefuseExistingOutput, NamesWhatIsThere) {
    // The item keeps the full path while the message quotes only the last name.
    Problem problem = refuse_existing_output("/music/Song");
    EXPECT_EQ(problem.operation, "publish conversion");
    EXPECT_EQ(problem.item, "/music/Song");
    EXPECT_EQ(problem.message, "Something is already saved as \"Song\" in that place");
    EXPECT_TRUE(problem.advice.starts_with("Your project is not changed. What is already there was not touched."));
    // An invalid byte in the quoted name appears as the replacement character.
    EXPECT_EQ(refuse_existing_output("/music/\xFFSong").message,
              "Something is already saved as \"\xEF\xBF\xBDSong\" in that place");
}

TEST(RenameWithoutReplace, NeverReplacesTheTarget) {
    TempDir temp;
    write_file(temp / "a", "first");
    write_file(temp / "b", "second");
    // An existing target gives kind already_exists, and neither file's content changes.
    auto refused = rename_without_replace(temp / "a", temp / "b");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, IoErrorKind::already_exists);
    EXPECT_EQ(porterly::testing::read_file(temp / "b"), "second");
    EXPECT_EQ(porterly::testing::read_file(temp / "a"), "first");

    // With a free target it acts as a plain rename.
    ASSERT_TRUE(rename_without_replace(temp / "a", temp / "c").has_value());
    EXPECT_EQ(porterly::testing::read_file(temp / "c"), "first");
}

TEST(ProbeDestination, PassesOnADriveThatKeepsFoldersAndCleansUp) {
    TempDir temp;
    // With the default rename the probe passes and removes everything it made.
    ASSERT_TRUE(probe_destination(temp.path()).has_value());
    EXPECT_TRUE(folder_is_empty(temp.path()));
}

TEST(ProbeDestination, RefusesDrivesThatCannotRenameSafely) {
    TempDir temp;
    const std::string operation = "check destination finalization";

    // A drive whose rename replaces an existing (empty) folder.
    ExclusiveRename replacing = [](const fs::path& from, const fs::path& to) -> std::expected<void, IoError> {
        if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(IoError::from_errno(errno));
        return {};
    };
    auto replaced = probe_destination(temp.path(), replacing);
    ASSERT_FALSE(replaced.has_value());
    EXPECT_EQ(replaced.error().operation, operation);
    // The item is the folder that was tested.
    EXPECT_EQ(replaced.error().item, temp.path().native());
    EXPECT_EQ(replaced.error().message,
              "This drive does not protect existing folders when saving. Nothing of yours was touched");
    EXPECT_EQ(replaced.error().advice, "Choose another drive. None of your files were involved in this check");
    EXPECT_TRUE(folder_is_empty(temp.path()));

    // A drive without the exclusive rename.
    ExclusiveRename missing = [](const fs::path&, const fs::path&) -> std::expected<void, IoError> {
        return std::unexpected(IoError::from_errno(EINVAL));
    };
    auto unsupported = probe_destination(temp.path(), missing);
    ASSERT_FALSE(unsupported.has_value());
    EXPECT_EQ(unsupported.error().message,
              "This drive cannot save the new copy safely (that file name or location cannot be used)");
    EXPECT_EQ(unsupported.error().advice,
              "Choose another drive, such as the computer's own drive. Nothing was started, and your project is "
              "not changed");
    EXPECT_TRUE(folder_is_empty(temp.path()));

    // A second rename that fails for another reason than "already exists".
    int calls = 0;
    ExclusiveRename flaky = [&calls](const fs::path& from, const fs::path& to) -> std::expected<void, IoError> {
        if (++calls == 2) return std::unexpected(IoError::from_errno(EIO));
        return rename_without_replace(from, to);
    };
    auto unsure = probe_destination(temp.path(), flaky);
    ASSERT_FALSE(unsure.has_value());
    EXPECT_EQ(unsure.error().message, "The computer could not finish working with that file or folder");
    EXPECT_TRUE(unsure.error().advice.starts_with("Choose another drive. Porterly could not be sure"));
    // Even after a failure partway through the probe, nothing it made remains.
    EXPECT_TRUE(folder_is_empty(temp.path()));

    // A destination that does not exist gives the generic not-found Problem.
    auto absent = probe_destination(temp / "absent");
    ASSERT_FALSE(absent.has_value());
    EXPECT_EQ(absent.error().operation, "local file operation");
    EXPECT_EQ(absent.error().message, "A file or folder that Porterly needs could not be found");
}

TEST(FileOperationProblem, CarriesTheErrorText) {
    // For the same ENOSPC this gives a drive-space message, not describe_write_failure's text for
    // the new project.
    Problem problem = file_operation_problem(IoError::from_errno(ENOSPC));
    EXPECT_EQ(problem.operation, "local file operation");
    EXPECT_EQ(problem.item, "filesystem");
    EXPECT_EQ(problem.message, "There is not enough free space on that drive");
    EXPECT_EQ(problem.advice,
              "Your project is not changed. Porterly could not save the copy there. Choose a new empty folder with "
              "free space");
    EXPECT_EQ(problem.detail, "No space left on device (os error 28)");
}

}  // namespace
}  // namespace porterly::core

namespace porterly::core {
namespace {

// Folders named like the probe's and left behind are removed only when old enough and holding
// nothing but the probe's own empty folders.
TEST(AbandonedProbes, OnlyOldFoldersOfTheProbesShapeAreRemoved) {
    TempDir temp;
    namespace fs = std::filesystem;
    // Makes a folder with the listed empty subfolders and returns its path.
    auto make = [&](const std::string& name, std::initializer_list<const char*> inside) {
        fs::create_directory(temp / name);
        for (const char* entry : inside) fs::create_directory(temp / name / entry);
        return temp / name;
    };
    // The five leftovers have these shapes: an empty "target" folder, no content, a "source"
    // folder holding a file, an unknown "photos" folder, and a name without the leading dot.
    fs::path crashed = make(".porterly-publication-probe-AAAAAA", {"target"});
    fs::path crashed_early = make(".porterly-publication-probe-BBBBBB", {});
    fs::path holds_a_file = make(".porterly-publication-probe-CCCCCC", {"source"});
    testing::write_file(holds_a_file / "source" / "mine.txt", "x");
    fs::path someone_elses = make(".porterly-publication-probe-DDDDDD", {"photos"});
    fs::path other_name = make("porterly-publication-probe-EEEEEE", {});

    // Too recent: it may be another conversion's probe at work.
    remove_abandoned_probes(temp.path(), std::chrono::hours(1));
    EXPECT_TRUE(fs::exists(crashed));

    // With age zero every folder is old enough, so only the content decides: the first two go, and
    // the rest stay with everything in them.
    remove_abandoned_probes(temp.path(), std::chrono::seconds(0));
    EXPECT_FALSE(fs::exists(crashed));
    EXPECT_FALSE(fs::exists(crashed_early));
    EXPECT_TRUE(fs::exists(holds_a_file / "source" / "mine.txt"));
    EXPECT_TRUE(fs::exists(someone_elses / "photos"));
    EXPECT_TRUE(fs::exists(other_name));

    // A probe that completes leaves nothing of its own.
    ASSERT_TRUE(probe_destination(temp.path()).has_value());
    // After a successful probe only CCCCCC and DDDDDD carry the dotted prefix; EEEEEE lacks the
    // dot, so it is not counted.
    std::size_t probes = 0;
    for (const auto& entry : fs::directory_iterator(temp.path()))
        probes += entry.path().filename().native().starts_with(".porterly-publication-probe-") ? 1u : 0u;
    EXPECT_EQ(probes, 2u);  // the two that are not ours
}

}  // namespace
}  // namespace porterly::core
