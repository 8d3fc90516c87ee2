#pragma once
// A new Live set built from the MIDI template: the template's tracks replaced by tracks cloned
// from the prototypes, the main track, locators, mixers, lanes and plug-in devices written in
// place, every control identifier checked unique, and the tree serialised and compressed. A set
// of plain MIDI notes and one tempo is read back before it is handed over.

#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/automation/automation.h"
#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "core/report/ledger.h"
#include "live/container/live_document.h"

namespace porterly::live {

// Where the audio files of the session were placed beside the set.
struct PlacedMedia {
    std::map<std::filesystem::path, std::string> relative_paths;  // source path → path relative to the set
    std::map<std::string, std::uint64_t> sizes;                    // relative path → bytes
};

// What a set with audio needs besides the session; present in full mode only.
struct AudioContext {
    Element track_prototype;  // an `AudioTrack`
    Element clip_prototype;   // an `AudioClip`
    std::span<const core::AudioClip> clips;
    const PlacedMedia* media = nullptr;
};

struct SetExtras {
    const core::TimingSet* timing = nullptr;  // present in full mode
    std::span<const core::MixState> mix_states;
    std::span<const core::AutomationLane> lanes;
    std::span<const core::PluginChain> chains;
};

struct BuiltSet {
    std::string bytes;  // gzip-compressed set
    std::vector<core::Entry> notes;
};

// Full mode when `audio` is given (with `extras.timing`); plain-MIDI mode otherwise.
core::Result<BuiltSet> build_live_set_xml(const core::SessionModel& session, const AudioContext* audio,
                                          const SetExtras& extras);

}  // namespace porterly::live
