/*
 * Answers an inspect request with an inventory of the project, and makes the revision that a later
 * convert request must match. review_project picks a branch from the request. Only the generic
 * branch reads anything; the others answer that the route is not available. The generic branch
 * takes the revision first, then reads the session through the source adapter and counts tracks,
 * clips and notes. When a destination is named, it adds the plug-in review and a size estimate to
 * the advisory.
 */
#include "desktop/worker/project_review.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "core/files/bounded_read.h"
#include "core/pipeline/route_pipeline_checks.h"
#include "core/text/small_ops.h"
#include "desktop/worker/plugin_review.h"
#include "reaper/project_writer.h"
#include "desktop/worker/worker_problems.h"

namespace porterly::desktop {

namespace {

namespace fs = std::filesystem;

// SipHash with one compression round and three finalisation rounds, keys k0 = k1 = 0.
class SipHash13 {
public:
    // Bytes are packed little-endian into tail_: each byte goes in at bit 8 times its position mod
    // 8, and every eighth byte compresses the word and clears tail_. length_ carries the position
    // across calls, so feeding the bytes in pieces gives the same state as feeding them in one
    // call.
    void update(std::string_view bytes) {
        for (char c : bytes) {
            auto byte = static_cast<unsigned char>(c);
            tail_ |= std::uint64_t{byte} << (8 * (length_ % 8));
            ++length_;
            if (length_ % 8 == 0) {
                compress(tail_);
                tail_ = 0;
            }
        }
    }

    // The last partial word is compressed with the low byte of the total length in its top byte.
    // Then 0xff goes into v2_ and three more rounds run. With 13 bytes, for example, update has
    // compressed one word, and the other 5 bytes sit in tail_ with 13 in bits 56 to 63.
    std::uint64_t finish() {
        compress(tail_ | (std::uint64_t{length_ & 0xff} << 56));
        v2_ ^= 0xff;
        for (int i = 0; i < 3; ++i) round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13);
        v1_ ^= v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16);
        v3_ ^= v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21);
        v3_ ^= v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17);
        v1_ ^= v2_;
        v2_ = std::rotl(v2_, 32);
    }

    // One round per word: the word goes into v3_ before the round and into v0_ after it.
    void compress(std::uint64_t word) {
        v3_ ^= word;
        round();
        v0_ ^= word;
    }

    std::uint64_t v0_ = 0x736f6d6570736575ULL;
    std::uint64_t v1_ = 0x646f72616e646f6dULL;
    std::uint64_t v2_ = 0x6c7967656e657261ULL;
    std::uint64_t v3_ = 0x7465646279746573ULL;
    std::uint64_t tail_ = 0;
    std::uint64_t length_ = 0;
};

// Fills from the right with the lowest nibble last, so this is the value in hex with leading
// zeros: 255 gives 00000000000000ff.
std::string hex16(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xf];
        value >>= 4;
    }
    return text;
}

constexpr std::string_view review_advice =
    "Check that the project is saved and that Porterly may read it, then review it again";

bool has_ptx_extension(const fs::path& source) {
    return core::lower_ascii(source.extension().native()) == ".ptx";
}

std::string processing_advisory(const core::SessionModel& session) {
    std::string advisory =
        "Instruments, mixer settings, routing and processing stay in your original project. Check the sound of "
        "every track.";
    int added = 0;
    for (const core::Entry& note : session.notes) {
        if (note.fate == core::Fate::not_in_source) continue;
        // At most three notes are appended: added++ == 3 is first true at the fourth counted note.
        // Notes whose fate is not_in_source are skipped and not counted.
        if (added++ == 3) break;
        advisory += ' ';
        advisory += note.plain;
    }
    return advisory;
}

}  // namespace

std::string revision_of_document(std::string_view document) {
    SipHash13 hash;
    std::uint64_t length = document.size();
    char prefix[8];
    // The length goes in first as 8 little-endian bytes. For a 300-byte document that is 2c 01
    // followed by six zero bytes, and the revision text ends in -300.
    for (int i = 0; i < 8; ++i) prefix[i] = static_cast<char>((length >> (8 * i)) & 0xff);
    hash.update(std::string_view(prefix, sizeof prefix));
    hash.update(document);
    return hex16(hash.finish()) + "-" + std::to_string(length);
}

core::Result<std::string> review_revision(const fs::path& project) {
    std::error_code error;
    // A folder is treated as a bundle and its ProjectData document is hashed. The error_code form
    // keeps is_directory from throwing, and a failed check treats the path as a file.
    fs::path document = fs::is_directory(project, error) ? project / "Alternatives" / "000" / "ProjectData" : project;
    // Read through the shared last read: the source operations that follow reuse these bytes.
    auto bytes = core::read_bounded_file_once(document, "review session", review_advice);
    if (!bytes) {
        if (is_cancelled(bytes.error())) return std::unexpected(std::move(bytes).error());
        // The read's own words (the system's error, or the size cap) go to the detail.
        const core::Problem& read = bytes.error();
        return std::unexpected(core::with_detail(
            core::refuse("review session", project.native(), "This project could not be read", review_advice),
            read.detail.empty() ? read.message : read.detail));
    }
    return revision_of_document(**bytes);
}

// Order matters: a named source kind wins, then a comp destination, then a .ptx extension,
// compared lower-cased so .PTX counts too. Anything else falls to logic.
ReviewBranch review_branch(const Request::Inspect& request) {
    if (request.from) return ReviewBranch::generic;
    if (request.comp_destination) return ReviewBranch::comp;
    if (has_ptx_extension(request.source)) return ReviewBranch::pro_tools;
    return ReviewBranch::logic;
}

// NaN and anything that rounds below 1 give 1, and anything above 999 gives 999: 0.4 gives 1,
// 120.5 gives 121, 1e6 gives 999.
std::uint16_t review_tempo(double tempo) {
    if (std::isnan(tempo)) return 1;
    double rounded = std::round(tempo);
    if (rounded < 1) return 1;
    if (rounded > 999) return 999;
    return static_cast<std::uint16_t>(rounded);
}

core::Result<Reply::Inventory> review_generic_project(const core::AdapterRegistry& registry,
                                                      const Request::Inspect& request) {
    const std::string& from = *request.from;
    // The revision is taken before the session read, so it comes from the bytes that the adapter's
    // reads then reuse.
    std::string revision = TRY(review_revision(request.source));
    const core::SourceAdapter* reader = core::find_source_adapter(registry, from);
    if (!reader) return std::unexpected(unreadable_source_kind(from));
    core::ReadOptions options{.unstretched_flex = request.unstretched_flex,
                              .leave_out_muted_regions = request.leave_out_muted_regions};
    core::SessionModel session = TRY(reader->read_session_with_option(request.source, options));

    Reply::Inventory inventory;
    inventory.revision = std::move(revision);
    inventory.tracks = session.tracks.size();
    inventory.audio_clips = session.audio_clips.size();
    // Each track with notes becomes one MIDI region in the new project; the audio plays at its files' rate.
    for (const core::SessionTrack& track : session.tracks) {
        inventory.midi_notes += track.notes.size();
        if (!track.notes.empty()) ++inventory.midi_regions;
    }
    // The first clip's file decides the rate; with no clips, or a rate of 0, the review shows
    // 48000.
    const bool rate_known = !session.audio_clips.empty() && session.audio_clips.front().file->sample_rate != 0;
    inventory.sample_rate = rate_known ? session.audio_clips.front().file->sample_rate : 48'000;
    if (request.to == core::reaper_format_id) TRY(reaper::check_one_sample_rate(session.audio_clips));
    inventory.tempo = review_tempo(session.tempo);
    inventory.processing_advisory = processing_advisory(session);

    if (request.to) {
        PluginReviewOutcome plugins = TRY(review_plugins(registry, from, *request.to, request.source, options));
        inventory.plugins = std::move(plugins.found);
        // A failed plug-in read leaves the inventory without plugins and only lengthens the
        // advisory.
        if (!plugins.note.empty()) inventory.processing_advisory += " " + plugins.note;
        // The size is a hint: without the timing there is none, and the review goes on.
        auto timing = reader->read_timing_with_option(request.source, options);
        const core::DestinationAdapter* writer = core::find_destination_adapter(registry, *request.to);
        if (timing && writer) {
            inventory.processing_advisory += " The new copy needs about " +
                                             core::approximate_size_text(core::estimate_output_size(
                                                 session.audio_clips, session, *timing, *writer)) +
                                             " of free space.";
        } else if (is_cancelled(timing.error())) {
            return std::unexpected(std::move(timing).error());
        }
    }
    return inventory;
}

core::Result<Reply::Inventory> review_project(const core::AdapterRegistry& registry, const Request::Inspect& request) {
    switch (review_branch(request)) {
        case ReviewBranch::generic: return review_generic_project(registry, request);
        case ReviewBranch::comp: return std::unexpected(route_not_available("inspect"));
        case ReviewBranch::pro_tools: return std::unexpected(route_not_available("inspect"));
        case ReviewBranch::logic: return std::unexpected(route_not_available("inspect"));
    }
    return std::unexpected(route_not_available("inspect"));
}

}  // namespace porterly::desktop
