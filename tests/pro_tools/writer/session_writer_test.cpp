#include "pro_tools/writer/session_writer.h"

#include <gtest/gtest.h>

#include "pro_tools/document/document_fields.h"
#include "pro_tools/document/session_index.h"
#include "pro_tools/writer/native_bytes.h"
#include "pro_tools/writer/section_tree.h"

namespace porterly::pro_tools {
namespace {

core::SessionModel notes_session(std::size_t track_count, std::uint32_t grid = 960) {
    core::SessionModel session;
    session.ticks_per_quarter = grid;
    session.tempo = 87.5;
    for (std::size_t t = 0; t < track_count; ++t) {
        core::SessionTrack track;
        track.name = "Track " + std::to_string(t + 1);
        if (t % 2 == 0) {
            track.notes.push_back({grid, grid / 2, 1, static_cast<std::uint8_t>(60 + t % 60), 100});
            track.notes.push_back({0, grid * 4, 1, 36, 127});
        }
        session.tracks.push_back(std::move(track));
    }
    return session;
}

TEST(SessionWriter, WrittenSessionsReopenWithEveryTrack) {
    for (std::size_t count : {1u, 2u, 3u, 255u}) {
        SCOPED_TRACE(count);
        auto written = write_pro_tools_session(notes_session(count));
        ASSERT_TRUE(written) << written.error().item << ": " << written.error().message;
        auto document = open_session_document(*written);
        ASSERT_TRUE(document);
        auto tempo = read_constant_tempo(*document);
        ASSERT_TRUE(tempo);
        EXPECT_EQ(tempo->tempo, 87.5);
        auto tracks = unique_section(document->sections, content::track_list);
        ASSERT_TRUE(tracks);
        EXPECT_EQ(load_le(document->image, tracks->payload_start + 9, 4), count);
        auto parsed = parse_session_index(*document);
        ASSERT_TRUE(parsed) << parsed.error().message;
    }
}

}  // namespace
}  // namespace porterly::pro_tools
