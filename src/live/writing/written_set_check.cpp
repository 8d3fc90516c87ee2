/*
 * Reads "session.als" back from the output folder and returns what is wrong with it as short
 * sentences; an empty list means no check found a problem. check_written_live_set decompresses and
 * parses the set, then runs, in this order, the control-identifier check, the main-track check,
 * the locator times and the track check. The main-track check returns a tempo map, and
 * check_audio_clip uses it to compare each unwarped clip's beat span, in seconds, with the audio
 * it plays. Audio files named by clips are opened relative to the folder, and their WAV or AIFF
 * headers are read for frames and rate. All checks add to one shared findings vector.
 */
#include "live/writing/written_set_check.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <string_view>

#include "core/bytes/byte_order.h"
#include "core/files/bounded_read.h"
#include "core/files/file_window.h"
#include "core/media/riff_chunks.h"
#include "live/container/gzip_member.h"
#include "live/container/live_document.h"
#include "live/container/tree_access.h"

namespace porterly::live {

namespace {

using Findings = std::vector<std::string>;

// Accepts only text that is entirely decimal digits within std::uint64_t range; "", "12a", "-1"
// and too many digits all give nullopt, so callers can compare the result straight against a
// number.
std::optional<std::uint64_t> unsigned_number(std::string_view text) {
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Records a finding named by `shown` when the value is missing or not numeric, and still hands
// back the optional so the caller can skip checks that need it.
std::optional<double> number_at(Element element, std::string_view path, std::string_view shown, Findings& findings) {
    std::optional<double> value = live_number_at(element, path);
    if (!value) findings.push_back(std::string(shown) + " is missing or not a number");
    return value;
}

// Elements whose names end in "Target" count only when they carry an Id, but "Pointee" and
// "ControllerTargets." elements always count, so a missing Id on those becomes a finding. With
// identifiers 3 and 7, a NextPointeeId of 8 passes and 7 fails; with no controls it only has to be
// a number.
void check_controls(Element live_set, Findings& findings) {
    std::set<std::uint64_t> seen;
    std::uint64_t largest = 0;
    for_each_element(live_set, [&](Element node) {
        std::string_view name = node.name();
        bool target = name.ends_with("Target") && node.attribute("Id");
        if (!target && name != "Pointee" && !name.starts_with("ControllerTargets.")) return;
        std::optional<std::uint64_t> id = unsigned_number(node.attribute("Id").value());
        if (!id) {
            findings.push_back("a control named " + std::string(name) + " has no numeric identifier");
            return;
        }
        if (!seen.insert(*id).second) findings.push_back("control identifier " + std::to_string(*id) + " is used twice");
        largest = std::max(largest, *id);
    });
    std::optional<std::uint64_t> next = unsigned_number(live_value_text(live_set, "NextPointeeId").value_or(""));
    if (!next || (!seen.empty() && *next <= largest))
        findings.push_back("NextPointeeId does not exceed every control identifier");
}

// One point of the tempo map built by check_main_track: a beat position and the tempo that holds
// there.
struct TempoEntry {
    double beat = 0;
    double bpm = 0;
};

// Seconds from beat 0 to `beat`, the tempo moving linearly between entries.
double seconds_at(const std::vector<TempoEntry>& tempo, double beat) {
    double seconds = 0;
    for (std::size_t i = 0; i < tempo.size(); ++i) {
        double b0 = tempo[i].beat;
        if (beat <= b0) break;
        double t0 = tempo[i].bpm;
        bool last = i + 1 == tempo.size();
        // The last entry holds its tempo up to `beat`; any earlier segment ends at the next entry
        // or at `beat`, whichever comes first, and its end tempo is interpolated linearly along
        // the way.
        double b1 = last ? beat : std::min(tempo[i + 1].beat, beat);
        double t1 = last ? t0 : t0 + (tempo[i + 1].bpm - t0) * (b1 - b0) / (tempo[i + 1].beat - b0);
        // At a constant tempo this is beats × 60 / bpm, so 4 beats at 120 give 2 s. On a ramp it
        // integrates 60/bpm: from 120 to 60 over 4 beats it gives 4 × 60 × ln(0.5) / −60 ≈ 2.77 s.
        seconds += std::fabs(t1 - t0) < 1e-12 ? (b1 - b0) * 60 / t0 : (b1 - b0) * 60 * std::log(t1 / t0) / (t1 - t0);
    }
    return seconds;
}

// Falls back to a "MasterTrack" element when "MainTrack" is absent. It returns nullopt when there
// is no main track or no numeric tempo Manual, and clip timing is then not checked. Event order is
// checked for both the tempo and the time-signature envelopes, but only tempo events are kept for
// the map.
std::optional<std::vector<TempoEntry>> check_main_track(Element live_set, Findings& findings) {
    std::optional<Element> main = find_live_element(live_set, "MainTrack");
    if (!main) main = find_live_element(live_set, "MasterTrack");
    if (!main) return std::nullopt;
    std::optional<double> manual;
    if (find_live_element(*main, "DeviceChain/Mixer/Tempo")) manual = number_at(*main, "DeviceChain/Mixer/Tempo/Manual", "Manual", findings);
    std::vector<std::pair<double, double>> tempo_events;
    for (std::string_view control : {"Tempo", "TimeSignature"}) {
        std::optional<Element> target = find_live_element(*main, "DeviceChain/Mixer/" + std::string(control) + "/AutomationTarget");
        if (!target || !target->attribute("Id")) {
            findings.push_back("the main track has no " + std::string(control) + " control");
            continue;
        }
        std::string_view id = target->attribute("Id").value();
        std::optional<Element> envelopes = find_live_element(*main, "AutomationEnvelopes/Envelopes");
        for (Element envelope : envelopes ? child_elements(*envelopes) : std::vector<Element>{}) {
            if (live_value_text(envelope, "EnvelopeTarget/PointeeId") != id) continue;
            std::optional<Element> events = find_live_element(envelope, "Automation/Events");
            double previous = -INFINITY;
            bool ordered = true;
            for (Element event : events ? child_elements(*events) : std::vector<Element>{}) {
                std::optional<double> time = attribute_number(event, "Time");
                std::optional<double> value = attribute_number(event, "Value");
                if (!time || !value) {
                    findings.push_back("a " + std::string(control) + " event has no time or value");
                    continue;
                }
                ordered = ordered && *time >= previous;
                previous = *time;
                if (control == "Tempo") tempo_events.emplace_back(*time, *value);
            }
            if (!ordered) findings.push_back("the " + std::string(control) + " events are not in time order");
        }
    }
    // Only checked for being a number; the time-signature value itself is not used further.
    number_at(*main, "DeviceChain/Mixer/TimeSignature/Manual", "Manual", findings);
    if (!manual) return std::nullopt;
    // The map starts at beat 0 with the Manual tempo. Every event at or before beat 0 overwrites
    // that tempo, with the last such event in document order winning; later events are appended in
    // document order.
    std::vector<TempoEntry> tempo{{0, *manual}};
    for (const auto& [time, value] : tempo_events)
        if (time <= 0) tempo.front().bpm = value;
    for (const auto& [time, value] : tempo_events)
        if (time > 0) tempo.push_back({time, value});
    return tempo;
}

struct AudioFormat {
    std::uint64_t frames = 0;
    std::uint32_t rate = 0;
};

// Reads an 80-bit extended float: a 15-bit exponent with bias 16383 and a 64-bit integer mantissa
// with an explicit leading bit, hence the extra −63 in the shift.
std::optional<double> extended_80(core::ByteView bytes) {
    std::optional<std::uint16_t> sign_exponent = core::load_be<std::uint16_t>(bytes, 0);
    std::optional<std::uint64_t> mantissa = core::load_be<std::uint64_t>(bytes, 2);
    if (!sign_exponent || !mantissa) return std::nullopt;
    double value = std::ldexp(static_cast<double>(*mantissa), static_cast<int>(*sign_exponent & 0x7FFF) - 16383 - 63);
    return (*sign_exponent & 0x8000) ? -value : value;
}

// Frames and rate from the chunk headers and the format chunk, read through a small window.
std::optional<AudioFormat> audio_format(core::ByteSource& file) {
    // Only the 12-byte header is read here: the form tag, a size that is not used, and the file
    // type at offset 8.
    auto header = file.read(0, 12);
    if (file.size() < 12 || !header) return std::nullopt;
    const std::string_view head = core::as_text(*header);
    const bool wav = head.starts_with("RIFF") && head.substr(8, 4) == "WAVE";
    const bool aiff = head.starts_with("FORM") && head.substr(8, 4) == "AIFF";
    if (!wav && !aiff) return std::nullopt;
    core::RiffWalker walker(file, wav ? core::Endian::little : core::Endian::big, core::PadRule::always);
    std::optional<AudioFormat> format;
    std::uint32_t block = 0;
    while (true) {
        auto chunk = walker.next();
        if (!chunk || !*chunk) break;
        const core::RiffChunk& found = **chunk;
        // In the WAV format chunk the sample rate is at offset 4 and the block size at offset 12.
        // A "data" chunk is used only after such a chunk gave a nonzero block, and then frames =
        // data size / block, e.g. 176400 / 4 = 44100.
        if (wav && found.id_text() == "fmt " && found.size >= 14) {
            auto body = file.read(found.body(), 14);
            if (!body) return std::nullopt;
            format = AudioFormat{0, core::load_le<std::uint32_t>(*body, 4).value_or(0)};
            block = core::load_le<std::uint16_t>(*body, 12).value_or(0);
        } else if (wav && found.id_text() == "data" && format && block > 0) {
            format->frames = found.size / block;
            return format;
        } else if (aiff && found.id_text() == "COMM" && found.size >= 18) {
            auto body = file.read(found.body(), 18);
            if (!body) return std::nullopt;
            std::optional<double> rate = extended_80(body->subspan(8, 10));
            if (!rate || !(std::round(*rate) >= 1) || !(std::round(*rate) < 4294967295.0)) return std::nullopt;
            return AudioFormat{core::load_be<std::uint32_t>(*body, 2).value_or(0),
                               static_cast<std::uint32_t>(std::round(*rate))};
        }
    }
    return std::nullopt;
}

// Checks one clip's numbers against each other, against the tempo map and against the audio file
// it names under `folder`. Missing numbers are reported by number_at and only skip the comparisons
// that need them.
void check_audio_clip(Element clip, const std::filesystem::path& folder, const std::optional<std::vector<TempoEntry>>& tempo,
                      Findings& findings) {
    const std::string name(live_value_text(clip, "Name").value_or(""));
    std::optional<double> start = number_at(clip, "CurrentStart", "CurrentStart", findings);
    std::optional<double> end = number_at(clip, "CurrentEnd", "CurrentEnd", findings);
    std::optional<double> loop_start = number_at(clip, "Loop/LoopStart", "Loop/LoopStart", findings);
    std::optional<double> loop_end = number_at(clip, "Loop/LoopEnd", "Loop/LoopEnd", findings);
    number_at(clip, "SampleVolume", "SampleVolume", findings);
    number_at(clip, "Fades/FadeInLength", "Fades/FadeInLength", findings);
    number_at(clip, "Fades/FadeOutLength", "Fades/FadeOutLength", findings);
    std::optional<double> time = attribute_number(clip, "Time");
    if (!time || !start || *time != *start) findings.push_back("clip " + name + " Time disagrees with CurrentStart");
    if (start && end && loop_start && loop_end && !(*start < *end && *loop_start < *loop_end))
        findings.push_back("clip " + name + " has no length");
    // Runs only for unwarped clips. The clip's beat span converted to seconds must match the
    // loop's length in seconds within 0.0001 s, because unwarped audio plays in real time.
    if (tempo && start && end && loop_start && loop_end && live_value_text(clip, "IsWarped") != "true") {
        double span = seconds_at(*tempo, *end) - seconds_at(*tempo, *start);
        if (std::fabs(span - (*loop_end - *loop_start)) > 0.0001)
            findings.push_back("clip " + name + " plays " + std::to_string(*loop_end - *loop_start) + " seconds of audio in a " +
                               std::to_string(span) + " second space");
    }
    const std::string relative(live_value_text(clip, "SampleRef/FileRef/RelativePath").value_or(""));
    auto file = core::open_regular_file(folder / relative, "check Live set", "");
    struct stat status {};
    // An empty path, a file that does not open, or a failed fstat are all reported as the same
    // missing-file finding, and the clip's remaining checks are skipped.
    if (relative.empty() || !file || ::fstat(file->get(), &status) != 0) {
        findings.push_back("clip " + name + " points at " + relative + ", which is not there");
        return;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (unsigned_number(live_value_text(clip, "SampleRef/FileRef/OriginalFileSize").value_or("")) != size)
        findings.push_back("clip " + name + " records a different size for " + relative);
    // The file is read through a 65536-byte window, so audio_format never loads the whole sample.
    core::FileWindow window(file->get(), size, 65'536);
    std::optional<AudioFormat> format = audio_format(window);
    if (!format) {
        findings.push_back(relative + " is not a readable WAV or AIFF file");
        return;
    }
    if (unsigned_number(live_value_text(clip, "SampleRef/DefaultDuration").value_or("")) != format->frames ||
        unsigned_number(live_value_text(clip, "SampleRef/DefaultSampleRate").value_or("")) != format->rate)
        findings.push_back("clip " + name + " records a different length or rate for " + relative);
    // The loop end in seconds times the rate must not pass the file's frames by more than half a
    // frame: at 44100 Hz with 44100 frames, a loop end of 1.0 passes and 1.0001 does not.
    if (loop_end && format->rate * *loop_end > static_cast<double>(format->frames) + 0.5)
        findings.push_back("clip " + name + " plays past the end of " + relative);
}

// Every child of "Tracks" must be an audio or MIDI track with a unique Id. Device Ids need only be
// unique within a track. Audio clips anywhere under a track are checked, which covers those on
// MIDI tracks too.
void check_tracks(Element live_set, const std::filesystem::path& folder, const std::optional<std::vector<TempoEntry>>& tempo,
                  Findings& findings) {
    std::optional<Element> tracks = find_live_element(live_set, "Tracks");
    std::set<std::string> track_ids;
    for (Element track : tracks ? child_elements(*tracks) : std::vector<Element>{}) {
        const std::string_view kind = track.name();
        if (kind != "AudioTrack" && kind != "MidiTrack") {
            findings.push_back("an unexpected track kind " + std::string(kind));
            continue;
        }
        const std::string name(live_value_text(track, "Name/EffectiveName").value_or(""));
        if (!track.attribute("Id") || !track_ids.insert(track.attribute("Id").value()).second)
            findings.push_back("a track has no identifier or shares one");
        std::set<std::string> device_ids;
        std::optional<Element> devices = find_live_element(track, "DeviceChain/DeviceChain/Devices");
        for (Element device : devices ? child_elements(*devices) : std::vector<Element>{})
            if (!device.attribute("Id") || !device_ids.insert(device.attribute("Id").value()).second)
                findings.push_back("a device on track " + name + " has no identifier or shares one");
        for (std::string_view path : {"DeviceChain/Mixer/Volume/Manual", "DeviceChain/Mixer/Pan/Manual"})
            number_at(track, path, path, findings);
        // An audio track must hold no MidiClip and a MIDI track no AudioClip, searched through the
        // whole track subtree.
        const std::string_view wrong = kind == "AudioTrack" ? "MidiClip" : "AudioClip";
        if (!collect_live_elements(track, wrong).empty()) findings.push_back("track " + name + " holds clips of the wrong kind");
        for (Element clip : collect_live_elements(track, "AudioClip")) check_audio_clip(clip, folder, tempo, findings);
    }
}

}  // namespace

// Reading, gzip magic, decompression and parsing each end the check with a single finding. A
// missing LiveSet ends it after the root check; otherwise every later check runs and adds to the
// same list.
std::vector<std::string> check_written_live_set(const std::filesystem::path& folder) {
    Findings findings;
    auto bytes = core::read_bounded_file(folder / "session.als", "check Live set", "");
    if (!bytes) return {"the set cannot be read: " + bytes.error().message};
    // The set must be a gzip member; uncompressed XML is reported rather than parsed.
    if (!starts_with_gzip_magic(*bytes)) return {"the set is not compressed"};
    Inflated text = inflate_gzip_member(*bytes, live_xml_cap);
    if (text.failure) return {"the set does not decompress: the compressed data is damaged or too large"};
    auto document = parse_live_xml(text.text);
    if (!document) return {"the set is not well formed: " + document.error().message};
    Element root = document->root();
    if (std::string_view(root.name()) != "Ableton" || !root.attribute("Creator") || !root.attribute("MinorVersion"))
        findings.push_back("the root element is not a Live Set with a creator and version");
    std::optional<Element> live_set = find_live_element(root, "LiveSet");
    if (!live_set) {
        findings.push_back("there is no LiveSet");
        return findings;
    }
    check_controls(*live_set, findings);
    std::optional<std::vector<TempoEntry>> tempo = check_main_track(*live_set, findings);
    if (std::optional<Element> locators = find_live_element(*live_set, "Locators/Locators"))
        for (Element locator : child_elements(*locators)) number_at(locator, "Time", "Time", findings);
    check_tracks(*live_set, folder, tempo, findings);
    return findings;
}

}  // namespace porterly::live
