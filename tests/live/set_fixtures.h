#pragma once
// Small Live sets written by the tests: a root, a LiveSet with the given tracks, a main track
// with a tempo and time-signature control and the given envelopes, and optional locators.

#include <filesystem>
#include <string>
#include <string_view>

#include "live/container/gzip_member.h"
#include "support/temp_dir.h"

namespace porterly::live::testing {

struct SetParts {
    std::string tracks;           // children of LiveSet/Tracks
    std::string tempo = "120";    // the tempo Manual value
    std::string time_signature = "201";
    std::string envelopes;        // children of the main track's AutomationEnvelopes/Envelopes
    std::string tempo_events;     // children of Tempo/ArrangerAutomation/Events (Live 9 form)
    std::string locators;         // children of Locators/Locators
    std::string main_track_name = "MainTrack";
};

inline std::string set_xml(const SetParts& parts) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Ableton MajorVersion="5" MinorVersion="12.0_12120" Creator="Ableton Live 12.1.5">
  <LiveSet>
    <Tracks>)" + parts.tracks + R"(</Tracks>
    <)" + parts.main_track_name + R"(>
      <AutomationEnvelopes><Envelopes>)" + parts.envelopes + R"(</Envelopes></AutomationEnvelopes>
      <DeviceChain><Mixer>
        <Tempo><ArrangerAutomation><Events>)" + parts.tempo_events + R"(</Events></ArrangerAutomation>
          <Manual Value=")" + parts.tempo + R"(" /><AutomationTarget Id="8" /></Tempo>
        <TimeSignature><Manual Value=")" + parts.time_signature + R"(" /><AutomationTarget Id="10" /></TimeSignature>
      </Mixer></DeviceChain>
    </)" + parts.main_track_name + R"(>
    <Locators><Locators>)" + parts.locators + R"(</Locators></Locators>
  </LiveSet>
</Ableton>
)";
}

// An envelope of the control with that target id, holding `events` (FloatEvent elements).
inline std::string envelope(std::string_view target, std::string_view events) {
    return "<AutomationEnvelope><EnvelopeTarget><PointeeId Value=\"" + std::string(target) +
           "\" /></EnvelopeTarget><Automation><Events>" + std::string(events) + "</Events></Automation></AutomationEnvelope>";
}

inline std::string event(std::string_view time, std::string_view value) {
    return "<FloatEvent Time=\"" + std::string(time) + "\" Value=\"" + std::string(value) + "\" />";
}

inline std::filesystem::path write_set(const porterly::testing::TempDir& dir, const SetParts& parts,
                                       std::string_view name = "set.als") {
    std::filesystem::path path = dir / name;
    porterly::testing::write_file(path, *gzip_member(set_xml(parts)));
    return path;
}

}  // namespace porterly::live::testing
