/*
 * Answers the pipeline's questions for the Pro Tools destination. It gives fixed notes that mark
 * audio, fades and volume as approximated, reads the note grid from the embedded track template,
 * and admits only volume and mute automation lanes. Both write entry points pass the session,
 * clips, timing and lanes to write_pro_tools_stems, so a full write produces the same output as a
 * write with automation only.
 */
#include "pro_tools/stems/destination_adapter.h"

#include "pro_tools/midi/midi_reader.h"
#include "pro_tools/stems/stems_writer.h"
#include "pro_tools/templates/embedded_templates.h"

namespace porterly::pro_tools {

std::string_view ProToolsDestinationAdapter::format_id() const { return core::pro_tools_format_id; }

// The clip count is ignored; the note is the same for any number of clips.
std::optional<core::DestinationNote> ProToolsDestinationAdapter::destination_note(std::uint64_t) const {
    return core::DestinationNote{core::Fate::approximated,
                                 "Audio is rendered to one file per track for you to import into Pro Tools."};
}

// Both are rendered into the audio files: heard as before, but no longer settings to change.
std::optional<core::DestinationNote> ProToolsDestinationAdapter::fades_note() const {
    return core::DestinationNote{core::Fate::approximated,
                                 "Fades are applied into the rendered audio files with a straight-line shape; they are "
                                 "no longer fades you can change in Pro Tools."};
}

std::optional<core::DestinationNote> ProToolsDestinationAdapter::volume_note() const {
    return core::DestinationNote{core::Fate::approximated,
                                 "Track volume and region gain are applied into the rendered audio files; they are heard "
                                 "as before but are no longer settings you can change in Pro Tools."};
}

std::optional<std::uint32_t> ProToolsDestinationAdapter::ticks_per_quarter() const {
    // The template is read again on each call; nothing is cached here.
    return read_pro_tools_template_grid(track_template_file());
}

bool ProToolsDestinationAdapter::accepts_lane_target(const core::AutomationTarget& target) const {
    // Every other kind of automation target is turned away.
    return std::holds_alternative<core::VolumeTarget>(target) || std::holds_alternative<core::MuteTarget>(target);
}

core::Result<core::WrittenProject> ProToolsDestinationAdapter::write_with_automation(
    const core::SessionModel& session, std::span<const core::AudioClip> clips, const core::TimingSet& timing,
    std::span<const core::AutomationLane> lanes, const std::filesystem::path& output) const {
    return write_pro_tools_stems(session, clips, timing, lanes, output);
}

core::Result<core::WrittenProject> ProToolsDestinationAdapter::write_full(
    const core::SessionModel& session, std::span<const core::AudioClip> clips, const core::TimingSet& timing,
    std::span<const core::AutomationLane> lanes, const core::PluginSet&, const std::filesystem::path& output) const {
    // This is the same call as write_with_automation, so choosing the full write changes nothing
    // in the output.
    return write_pro_tools_stems(session, clips, timing, lanes, output);
}

}  // namespace porterly::pro_tools
