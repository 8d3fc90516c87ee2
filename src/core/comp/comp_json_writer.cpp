/*
 * Serializes a comp inventory or a destination arrangement as JSON text in one pass, appending to
 * a single string inside RecordWriter. Each write helper and lambda opens a container with begin,
 * pairs every key call with one value call or nested container, and closes it with end.
 * RecordWriter keeps a stack with one entry per open container, recording whether anything has
 * been written in it yet, and uses it to place commas and indentation. Keys come out in the order
 * of the calls, and the two public functions return the finished text through take.
 */
#include <charconv>
#include <cmath>

#include "core/comp/comp_json.h"

namespace porterly::core {

namespace {

// Writes JSON in one pass: compact, or indented by a fixed number of spaces per level.
class RecordWriter {
public:
    // An indent of 0 gives compact output with no newlines or spaces. Any other value indents each
    // level by that many spaces and puts a space after each colon.
    explicit RecordWriter(unsigned indent) : indent_(indent) { out_.reserve(128); }

    // value_prefix runs before the bracket, so a container nested in an array gets its comma and
    // newline like any scalar.
    void begin(char bracket) {
        value_prefix();
        out_.push_back(bracket);
        first_.push_back(true);
    }
    // Pops first, so newline indents the closing bracket to the depth of the opening line. A
    // container that got no members closes as "[]" or "{}" on the same line.
    void end(char bracket) {
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) newline();
        out_.push_back(bracket);
    }
    // The separator before a key writes the comma and newline. after_key_ then stops the following
    // value from writing a second separator.
    void key(std::string_view name) {
        separator();
        quoted(name);
        out_.push_back(':');
        if (indent_ > 0) out_.push_back(' ');
        after_key_ = true;
    }
    void text(std::string_view value) {
        value_prefix();
        quoted(value);
    }
    void whole(std::uint64_t value) {
        value_prefix();
        out_ += std::to_string(value);
    }
    void flag(bool value) {
        value_prefix();
        out_ += value ? "true" : "false";
    }
    void null() {
        value_prefix();
        out_ += "null";
    }
    // Non-finite values become null, because JSON has no literal for infinity or NaN.
    void number(double value) {
        value_prefix();
        if (!std::isfinite(value)) {
            out_ += "null";
            return;
        }
        char buffer[32];
        // to_chars with no format writes the shortest text that reads back to the same double.
        // Thirty-two bytes is more than that text needs.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        const std::string_view shortest(buffer, static_cast<std::size_t>(written.ptr - buffer));
        out_ += shortest;
        // Keeps a whole-valued double distinct from an integer: 120.0 comes out of to_chars as
        // "120" and is written as "120.0". "1e+21" already has an 'e' and is left as it is.
        if (shortest.find_first_of(".e") == std::string_view::npos) out_ += ".0";
    }
    // Moves the buffer out, so it is called once, after the outermost end.
    std::string take() { return std::move(out_); }

private:
    // Indents by the current depth, the number of containers still open.
    void newline() {
        if (indent_ == 0) return;
        out_.push_back('\n');
        out_.append(first_.size() * indent_, ' ');
    }
    // The first member of a container gets no comma. Every member, the first included, starts on
    // its own indented line.
    void separator() {
        if (!first_.back()) out_.push_back(',');
        first_.back() = false;
        newline();
    }
    // A value inside an array gets its separator; one after a key or at the top gets none.
    void value_prefix() {
        if (after_key_) {
            after_key_ = false;
        } else if (!first_.empty()) {
            separator();
        }
    }
    // Escapes the quote, the backslash and the control bytes below 0x20. Bytes from 0x20 up, UTF-8
    // sequences included, are copied unchanged.
    void quoted(std::string_view value) {
        static constexpr char hex[] = "0123456789abcdef";
        out_.push_back('"');
        for (const char c : value) {
            const auto byte = static_cast<unsigned char>(c);
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\f': out_ += "\\f"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (byte < 0x20) {
                        out_ += "\\u00";
                        out_.push_back(hex[byte >> 4]);
                        out_.push_back(hex[byte & 0xF]);
                    } else {
                        out_.push_back(c);
                    }
            }
        }
        out_.push_back('"');
    }

    unsigned indent_;
    std::string out_;
    std::vector<bool> first_;  // per open container: nothing written in it yet
    // Set by key and cleared by the next value, so a value after a key skips the separator.
    bool after_key_ = false;
};

// Writes name, then an array with one write call per item, so an empty vector comes out as [].
template <class T, class Write>
void list(RecordWriter& out, std::string_view name, const std::vector<T>& items, Write write) {
    out.key(name);
    out.begin('[');
    for (const T& item : items) write(out, item);
    out.end(']');
}

void texts(RecordWriter& out, std::string_view name, const std::vector<std::string>& items) {
    list(out, name, items, [](RecordWriter& o, const std::string& text) { o.text(text); });
}

void write_meter(RecordWriter& out, const Meter& meter) {
    out.begin('{');
    out.key("numerator");
    out.whole(meter.numerator);
    out.key("denominator");
    out.whole(meter.denominator);
    out.end('}');
}

void write_clip(RecordWriter& out, const Clip& clip) {
    out.begin('{');
    out.key("identity");
    out.text(clip.identity);
    out.key("name");
    out.text(clip.name);
    out.key("position");
    out.whole(clip.position);
    out.key("duration");
    out.whole(clip.duration);
    out.key("offset");
    out.whole(clip.offset);
    out.key("asset");
    out.text(clip.asset);
    out.end('}');
}

void write_playback(RecordWriter& out, const Playback& playback) {
    out.begin('{');
    out.key("enabled");
    out.flag(playback.enabled);
    out.key("priority");
    out.whole(playback.priority);
    out.key("order");
    out.whole(playback.order);
    out.end('}');
}

void write_join(RecordWriter& out, const Join& join) {
    out.begin('{');
    out.key("identity");
    out.text(join.identity);
    out.key("cut_frame");
    out.whole(join.cut_frame);
    out.key("before_cut");
    out.whole(join.before_cut);
    out.key("frames");
    out.whole(join.frames);
    out.key("kind");
    out.text(fade_kind_text(join.kind));
    out.end('}');
}

void write_event(RecordWriter& out, const Event& event) {
    out.begin('{');
    out.key("kind");
    // The variant has two alternatives, so whatever is not Audio is read as Fade in the else
    // branch.
    if (const auto* audio = std::get_if<Event::Audio>(&event.value)) {
        out.text("audio");
        out.key("clip");
        write_clip(out, audio->clip);
        out.key("source_channel");
        out.whole(audio->source_channel);
        out.key("playback");
        write_playback(out, audio->playback);
        out.key("level_db");
        out.number(audio->level_db);
    } else {
        const auto& fade = std::get<Event::Fade>(event.value);
        out.text("fade");
        out.key("join");
        write_join(out, fade.join);
        // The curve bytes are written as an array of integers from 0 to 255, not as a string.
        list(out, "native_curve", fade.native_curve, [](RecordWriter& o, std::uint8_t byte) { o.whole(byte); });
    }
    out.end('}');
}

void write_take_content(RecordWriter& out, const TakeContent& take) {
    out.begin('{');
    out.key("take_identity");
    out.text(take.take_identity);
    list(out, "channels", take.channels, [](RecordWriter& o, const ChannelContent& channel) {
        o.begin('{');
        o.key("name");
        o.text(channel.name);
        list(o, "events", channel.events, write_event);
        o.end('}');
    });
    out.end('}');
}

void write_identity_name(RecordWriter& out, const std::string& identity, const std::string& name) {
    out.begin('{');
    out.key("identity");
    out.text(identity);
    out.key("name");
    out.text(name);
    out.end('}');
}

void write_comp_clip(RecordWriter& out, const CompClip& clip) {
    out.begin('{');
    out.key("clip");
    write_clip(out, clip.clip);
    list(out, "fades", clip.fades, [](RecordWriter& o, const FadeSpan& span) {
        o.begin('{');
        o.key("join_identity");
        o.text(span.join_identity);
        o.key("kind");
        o.text(fade_kind_text(span.kind));
        o.key("start_frame");
        o.whole(span.start_frame);
        o.key("cut_frame");
        o.whole(span.cut_frame);
        o.key("frames");
        o.whole(span.frames);
        o.end('}');
    });
    out.key("level_db");
    out.number(clip.level_db);
    out.key("playback");
    // Without a playback value the key is still written, with null.
    if (clip.playback) {
        write_playback(out, *clip.playback);
    } else {
        out.null();
    }
    out.end('}');
}

}  // namespace

// Writes the fields in a fixed order, and the lists in their vector order.
std::string write_comp_inventory(const CompInventory& inventory, unsigned indent) {
    RecordWriter out(indent);
    out.begin('{');
    out.key("revision");
    out.text(inventory.revision);
    out.key("sample_rate");
    out.whole(inventory.sample_rate);
    out.key("tempo");
    out.number(inventory.tempo);
    out.key("meter");
    write_meter(out, inventory.meter);
    out.key("tracks");
    out.whole(inventory.tracks);
    list(out, "audio", inventory.audio, [](RecordWriter& o, const Selection& selection) {
        o.begin('{');
        o.key("track_identity");
        o.text(selection.track_identity);
        o.key("track_name");
        o.text(selection.track_name);
        o.key("active_take");
        o.text(selection.active_take);
        list(o, "takes", selection.takes,
             [](RecordWriter& w, const Take& take) { write_identity_name(w, take.identity, take.name); });
        o.end('}');
    });
    list(out, "other_tracks", inventory.other_tracks,
         [](RecordWriter& o, const OtherTrack& track) { write_identity_name(o, track.identity, track.name); });
    out.key("playlist_channels");
    out.whole(inventory.playlist_channels);
    list(out, "take_content", inventory.take_content, write_take_content);
    texts(out, "media_files", inventory.media_files);
    texts(out, "track_order", inventory.track_order);
    list(out, "track_states", inventory.track_states, [](RecordWriter& o, const TrackState& state) {
        o.begin('{');
        o.key("identity");
        o.text(state.identity);
        o.key("muted");
        o.flag(state.muted);
        o.key("soloed");
        o.flag(state.soloed);
        o.key("unclear");
        o.flag(state.unclear);
        o.end('}');
    });
    out.key("unowned_takes");
    out.whole(inventory.unowned_takes);
    out.key("advisory");
    out.text(inventory.advisory);
    out.end('}');
    return out.take();
}

std::string write_arrangement(const Arrangement& arrangement, unsigned indent) {
    RecordWriter out(indent);
    out.begin('{');
    out.key("sample_rate");
    out.whole(arrangement.sample_rate);
    out.key("tempo");
    out.number(arrangement.tempo);
    out.key("meter");
    write_meter(out, arrangement.meter);
    list(out, "tracks", arrangement.tracks, [](RecordWriter& o, const CompTrack& track) {
        o.begin('{');
        o.key("channels");
        o.whole(track.channels);
        o.key("identity");
        o.text(track.identity);
        o.key("name");
        o.text(track.name);
        o.key("active_take");
        o.text(track.active_take);
        list(o, "takes", track.takes, [](RecordWriter& w, const CompTake& take) {
            w.begin('{');
            w.key("identity");
            w.text(take.identity);
            w.key("name");
            w.text(take.name);
            list(w, "clips", take.clips, write_comp_clip);
            w.end('}');
        });
        o.end('}');
    });
    out.end('}');
    return out.take();
}

}  // namespace porterly::core
