/*
 * Decides, for each plug-in a source adapter reads, whether a destination adapter would carry it,
 * and gathers those decisions into a review. review_plugins finds both adapters, reads the plug-in
 * chains and calls review_plugin_line once per entry of each distinct chain. review_plugin_line
 * only asks the destination what it accepts, probing with altered copies of the entry to name the
 * reason for a refusal. A failed plug-in read becomes a note rather than an error, unless it was a
 * cancel.
 */
#include "desktop/worker/plugin_review.h"

#include <set>

#include "core/adapters/programs.h"
#include "desktop/records/record_layer.h"
#include "desktop/worker/worker_problems.h"
#include "core/text/utf8.h"

namespace porterly::desktop {

PluginReview::Line review_plugin_line(const core::DestinationAdapter& destination, const core::PluginEntry& entry) {
    PluginReview::Line line{
        .name = core::is_utf8(entry.name) ? entry.name : std::string("Unnamed plugin"),
        .format = std::string(core::plugin_format_text(entry.format)),
        .role = std::string(core::plugin_role_text(entry.role)),
    };
    bool built_in = entry.format == core::PluginFormat::built_in;
    // Marks the line not carried with its reason and returns a copy, so each early return below
    // gives its reason in one call.
    auto not_carried = [&line](PluginReason why) {
        line.outcome = PluginOutcome::not_carried;
        line.why = why;
        return line;
    };
    // A destination that carries no plug-ins refuses everything, but a built-in plug-in is still
    // reported as built-in rather than as the destination's doing.
    if (!destination.carries_plugins()) return not_carried(built_in ? PluginReason::built_in : PluginReason::destination);
    if (destination.accepts_plugin(entry)) {
        line.outcome = destination.keeps_plugin_settings() ? PluginOutcome::kept_with_settings
                                                           : PluginOutcome::placed_without_settings;
        return line;
    }
    // From here the destination refused the entry, and the checks below find why in a fixed order:
    // built-in, then missing settings, then role, and otherwise format.
    if (built_in) return not_carried(PluginReason::built_in);
    if (!entry.settings) {
        core::PluginEntry with_settings = entry;
        with_settings.settings.emplace();
        // Probe: the same entry with empty settings added. If that copy is accepted, settings were
        // all it lacked.
        if (destination.accepts_plugin(with_settings)) return not_carried(PluginReason::no_settings);
    }
    if (entry.role == core::PluginRole::audio_effect) return not_carried(PluginReason::format);
    core::PluginEntry as_effect = entry;
    as_effect.role = core::PluginRole::audio_effect;
    // An audio effect has no other role to try, so its refusal is put down to format. Anything
    // else is retried as an audio effect: accepted means the role stood in the way, refused means
    // the format did. For example, an instrument the destination takes only as an effect reads as
    // role.
    return not_carried(destination.accepts_plugin(as_effect) ? PluginReason::role : PluginReason::format);
}

core::Result<PluginReviewOutcome> review_plugins(const core::AdapterRegistry& registry, std::string_view from,
                                                 std::string_view to, const std::filesystem::path& source,
                                                 const core::ReadOptions& options) {
    const core::SourceAdapter* reader = core::find_source_adapter(registry, from);
    if (!reader) return std::unexpected(unreadable_source_kind(from));
    const core::DestinationAdapter* writer = core::find_destination_adapter(registry, to);
    if (!writer)
        return std::unexpected(core::refuse("convert session", to, "Porterly cannot write this kind of session yet",
                                            "Choose another program to convert to"));

    auto plugins = reader->read_plugins(source, options);
    if (!plugins) {
        if (is_cancelled(plugins.error())) return std::unexpected(std::move(plugins).error());
        return PluginReviewOutcome{
            .found = std::nullopt,
            .note = "The plugins in this project could not be read, so this review cannot say which would carry. "
                    "Your project is not changed. Save it again in " +
                    core::program_display_name(from) + ", then review it again.",
        };
    }

    PluginsFound found{
        .source = core::program_display_name(from),
        .destination = core::program_display_name(to),
        .editing_alternative = from == core::logic_format_id && to == core::reaper_format_id,
    };
    std::set<std::uint64_t> seen_keys;
    for (const core::PluginChain& chain : plugins->chains) {
        // A chain listed again under the same key is the same chain.
        if (chain.key && !seen_keys.insert(*chain.key).second) continue;
        for (const core::PluginEntry& entry : chain.entries) found.review.lines.push_back(review_plugin_line(*writer, entry));
    }
    found.review.elsewhere =
        plugins->elsewhere_by_other_makers + plugins->elsewhere_built_in + plugins->elsewhere_unclassified;
    found.review.unreadable = plugins->unreadable;
    return PluginReviewOutcome{.found = std::move(found), .note = {}};
}

}  // namespace porterly::desktop
