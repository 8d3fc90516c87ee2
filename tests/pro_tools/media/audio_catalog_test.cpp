/*
 * Tests the audio catalog reader on sessions holding a single catalog block built by
 * audio_catalog_block. catalog_of opens the built session and reads the catalog. refusal_of
 * flattens a failure into "item: message". Cases cover the accepted file shapes, a table of
 * refusals each made by altering one catalog, how folder order decides the outcome, and two public
 * sample sessions.
 */
#include "pro_tools/media/audio_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files/bounded_read.h"
#include "pro_tools/session_blocks.h"

namespace porterly::pro_tools {
namespace {

using testing::CatalogFile;

core::Result<std::vector<std::string>> catalog_of(testing::Block block) {
    testing::SessionBuilder session;
    session.add(std::move(block));
    return read_audio_catalog(*open_session_document(session.stored()));
}

std::string refusal_of(testing::Block block) {
    const auto read = catalog_of(std::move(block));
    EXPECT_FALSE(read);
    // Returns an empty string on an unexpected success, so the caller's EXPECT_EQ fails as well
    // and shows the expected text.
    return read ? "" : read.error().item + ": " + read.error().message;
}

TEST(AudioCatalog, ListsWavAndUntypedFilesInOrder) {
    // Entries carry no type code, four zero bytes, or an explicit code together with the Audio
    // Files folder. All three are accepted and listed in catalog order.
    const auto read = catalog_of(testing::audio_catalog_block(
        {{"Take 1.wav"}, {"Bass.wav", std::string("\0\0\0\0", 4)}, {"Kick.wav", "EVAW", "Audio Files"}}));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, (std::vector<std::string>{"Take 1.wav", "Bass.wav", "Kick.wav"}));
}

TEST(AudioCatalog, RefusesEveryOtherShape) {
    struct Case {
        testing::Block block;
        std::string expected;
    };
    testing::Block extra_identity = testing::audio_catalog_block({{"a.wav"}});
    // An extra 0x1003 child makes the declared file count disagree with the catalog.
    extra_identity.child(testing::Block(0x1003, testing::ByteWriter().u32(7)));
    testing::Block repeated = testing::audio_catalog_block({{"a.wav"}, {"b.wav"}});
    // Overwrites the part at index 3 with a 0x1003 block holding 1, which the reader refuses as an
    // empty or repeated file identity.
    std::get<testing::Block>(repeated.parts[3]) = testing::Block(0x1003, testing::ByteWriter().u32(1));
    testing::Block two_folders = testing::audio_catalog_block({{"a.wav"}});
    // Appends a copy of the part at index 1 as another child, giving the catalog a second folder
    // and so an ambiguous audio list.
    two_folders.child(std::get<testing::Block>(two_folders.parts[1]));
    // Catalog-wide problems are reported under the item "media", and per-file problems under the
    // offending filename. The duplicate check ignores case, so the second spelling is the one
    // named.
    const Case cases[] = {
        {testing::audio_catalog_block({{"a.wav"}}, "Session Files"),
         "media: This session has no audio, so there is nothing to convert as audio"},
        {std::move(two_folders),
         "media: This session's audio list is ambiguous, so Porterly cannot tell which files belong to it"},
        {std::move(extra_identity), "media: The audio file count does not match its catalog"},
        {std::move(repeated), "media: Audio catalog contains an empty or repeated file identity"},
        {testing::audio_catalog_block({{"a.wav", "EVAW", "Fades"}}),
         "media: A media catalog folder is not Audio Files; collect its referenced audio before converting"},
        {testing::audio_catalog_block({{"Take 1.wav", "fFXM"}}),
         "Take 1.wav: This session's audio is in MXF files, which Porterly cannot read yet. Export the audio as WAV "
         "files in Pro Tools, then convert that copy"},
        {testing::audio_catalog_block({{"Take 1.aif", "FFIA"}}), "Take 1.aif: Audio catalog suffix is not supported"},
        {testing::audio_catalog_block({{"Kick.wav"}, {"kick.WAV"}}),
         "kick.WAV: Duplicate audio filenames cannot be resolved safely"},
        {testing::audio_catalog_block({{"sub/Kick.wav"}}),
         "sub/Kick.wav: Audio filename must name one file in Audio Files"},
        {testing::audio_catalog_block({{"../Kick.wav"}}), "../Kick.wav: Not a portable relative package path"},
        {testing::audio_catalog_block({{"a\xff.wav"}}), "media: Filename is not UTF-8"},
    };
    // Each case builds its own block, so no alteration carries over to the next case.
    for (const Case& c : cases) EXPECT_EQ(refusal_of(c.block), c.expected);
}

TEST(AudioCatalog, FilesListedUnderAnotherFolderFirstAreRefusedByThatFolder) {
    // Pro Tools lists a folder the user placed audio in before "Audio Files" itself.
    testing::Block catalog = testing::audio_catalog_block({{"Desk.wav"}, {"a.wav", "EVAW", "Audio Files"}}, "Desktop");
    // The folder listed first decides the outcome: Desk.wav's folder is not Audio Files, so the
    // whole catalog is refused even though a.wav is in Audio Files.
    EXPECT_EQ(refusal_of(std::move(catalog)),
              "media: A media catalog folder is not Audio Files; collect its referenced audio before converting");
}

std::string sample(std::string_view name) {
    return (std::filesystem::path(PORTERLY_SAMPLES_DIR) / "ptx" / name).string();
}

TEST(AudioCatalog, PublicSessionsOpenAndReadOrAreRefusedInTheirOwnWords) {
    const auto region_test = core::read_bounded_file(sample("zamaudio-ptformat__RegionTest.ptx"), "test", "test");
    ASSERT_TRUE(region_test);
    const auto region_document = open_session_document(byte_view(*region_test));
    ASSERT_TRUE(region_document) << region_document.error().message;
    // One sample reads cleanly and lists a single WAV file.
    EXPECT_EQ(*read_audio_catalog(*region_document), std::vector<std::string>{"region_name_WAV.wav"});

    // Its catalog lists a file on the Desktop before the AIFF files in "Audio Files".
    const auto test_ptx = core::read_bounded_file(sample("zamaudio-ptformat__TestPTX.ptx"), "test", "test");
    ASSERT_TRUE(test_ptx);
    const auto document = open_session_document(byte_view(*test_ptx));
    ASSERT_TRUE(document) << document.error().message;
    // Only the message is compared here, without the item prefix used by refusal_of.
    EXPECT_EQ(read_audio_catalog(*document).error().message,
              "A media catalog folder is not Audio Files; collect its referenced audio before converting");
}

}  // namespace
}  // namespace porterly::pro_tools
