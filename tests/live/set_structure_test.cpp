// Written sets against the structure of a real set saved by Live 12: every element path below a
// real MIDI track, audio track, MIDI clip and audio clip must also be below ours, except where
// the real set holds content of its own that a written set does not carry (listed with why).

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/audio_fixtures.h"
#include "core/files/bounded_read.h"
#include "live/container/live_template.h"
#include "live/container/tree_access.h"
#include "live/templates/template_tree.h"
#include "live/writing/set_builder.h"
#include "support/temp_dir.h"

namespace porterly::live {
namespace {

// Collects the slash-joined path of every element below element, relative to it and excluding
// element itself, using an explicit stack. The set keeps each path once, so repeated children and
// sibling order make no difference.
std::set<std::string> paths_below(Element element) {
    std::set<std::string> paths;
    std::vector<std::pair<Element, std::string>> pending{{element, ""}};
    while (!pending.empty()) {
        auto [node, path] = pending.back();
        pending.pop_back();
        for (Element child : child_elements(node)) {
            std::string child_path = path.empty() ? std::string(child.name()) : path + "/" + child.name();
            paths.insert(child_path);
            pending.emplace_back(child, child_path);
        }
    }
    return paths;
}

// Pairs a path prefix with the reason a written set lacks what lies under it. Prefixes end in a
// slash, so only descendants are excused and the element named by the prefix must still be
// present.
struct Unexplained {
    std::string_view prefix;
    std::string_view why;
};

// Content of the real set's own that a written set leaves out on purpose.
constexpr Unexplained content_not_written[] = {
    {"DeviceChain/DeviceChain/Devices/", "Live's own instruments and effects are not written; plug-in devices are added only for carried plug-ins"},
    {"DeviceChain/MainSequencer/ClipSlotList/ClipSlot/ClipSlot/Value/", "Session View clips are not written"},
    {"DeviceChain/FreezeSequencer/ClipSlotList/ClipSlot/ClipSlot/Value/", "frozen copies are not written"},
    {"DeviceChain/Mixer/Sends/", "written sets have no return tracks, so tracks have no sends"},
    {"AutomationEnvelopes/Envelopes/", "envelopes are written only for carried lanes"},
    {"Envelopes/Envelopes/", "clip envelopes are not carried"},
    {"Notes/PerNoteEventStore/EventLists/", "per-note expression is not carried"},
};

// Returns the paths under real that are absent under ours and start with no content_not_written
// prefix. An empty result means ours holds every structural path of real apart from the listed
// content.
std::vector<std::string> unexplained_missing(Element real, Element ours) {
    std::set<std::string> have = paths_below(ours);
    std::vector<std::string> missing;
    for (const std::string& path : paths_below(real)) {
        if (have.contains(path)) continue;
        bool explained = false;
        for (const Unexplained& reason : content_not_written) explained = explained || path.starts_with(reason.prefix);
        if (!explained) missing.push_back(path);
    }
    return missing;
}

// Returns the first element named name anywhere below root, in the order collect_live_elements
// gives. The test fails if there is none.
Element first_of(Element root, std::string_view name) {
    std::vector<Element> found = collect_live_elements(root, name);
    EXPECT_FALSE(found.empty()) << name;
    return found.front();
}

TEST(LiveSetStructure, WrittenElementsHoldEveryPathOfARealLive12Set) {
    std::string bytes = *core::read_bounded_file(
        porterly::testing::samples_dir() / "als" / "node-als-parser__Michelle-12.3.als", "test", "test");
    auto real = unpack_live_set(bytes);
    ASSERT_TRUE(real);
    Element real_set = *find_live_element(real->root(), "LiveSet");

    porterly::testing::TempDir dir;
    core::SessionModel session;
    session.tempo = 120;
    session.ticks_per_quarter = 960;
    // One MIDI track with one note and one audio track. The clip is placed on track 1, the audio
    // one, so both track kinds and both clip kinds get written.
    session.tracks = {{"Keys", {{0, 960, 1, 60, 100}}}, {"Audio", {}}};
    core::AudioClip clip;
    clip.file = {dir / "a.wav", std::string(64, '0'), 48'000, 48'000, 2};
    clip.track = 1;
    clip.length = 960;
    session.audio_clips = {clip};
    PlacedMedia media;
    // Maps the clip's source file to its path inside the written project, and the audio context
    // passes this map to the build.
    media.relative_paths[clip.file->path] = "Samples/Imported/0000-a.wav";
    AudioPrototypes prototypes = *load_audio_prototypes();
    // Pairs the loaded audio track and clip prototypes with the session's clips and the placed
    // media.
    AudioContext audio{prototypes.track, prototypes.clip, session.audio_clips, &media};
    core::TimingSet timing;
    auto built = build_live_set_xml(session, &audio, SetExtras{&timing, {}, {}, {}});
    ASSERT_TRUE(built) << built.error().message;
    auto ours = unpack_live_template(built->bytes);
    ASSERT_TRUE(ours);
    Element our_set = *find_live_element(ours->root(), "LiveSet");

    // Compares the first real element of each kind below Tracks with the first written one. The
    // main track is compared afterwards.
    for (std::string_view name : {"MidiTrack", "AudioTrack", "MidiClip", "AudioClip"}) {
        Element real_tracks = *find_live_element(real_set, "Tracks");
        Element our_tracks = *find_live_element(our_set, "Tracks");
        EXPECT_EQ(unexplained_missing(first_of(real_tracks, name), first_of(our_tracks, name)), std::vector<std::string>{})
            << name;
    }
    EXPECT_EQ(unexplained_missing(*find_live_element(real_set, "MainTrack"), *find_live_element(our_set, "MainTrack")),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace porterly::live
