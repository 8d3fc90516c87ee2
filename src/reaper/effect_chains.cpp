/*
 * Reads the plug-ins of a REAPER project text by following its chunk structure line by line.
 * PluginChainReader keeps a stack of open chunk names, pushing every kind of effect chain as
 * FXCHAIN. It treats each chunk opened directly inside a chain as a plug-in, whose opening line
 * read_plugin_header turns into an entry through split_plugin_header and
 * parse_plugin_display_name. When the outermost chain closes, a track's FXCHAIN becomes a chain of
 * the result, and any other chain is only counted through count_chain_plugins. finish must come
 * last: it settles unclosed chains, stray closers and switched-off tracks.
 */
#include "reaper/effect_chains.h"

#include <algorithm>
#include <optional>
#include <set>

#include "reaper/project_file.h"
#include "reaper/project_text.h"

namespace porterly::reaper {

namespace {

bool is_quote(char c) { return c == '"' || c == '\'' || c == '`'; }

// FXCHAIN_REC, MASTERFXLIST and TAKEFX are read the same way as a track's FXCHAIN, but are only
// counted when they close.
bool is_effect_chain_opener(std::string_view name) {
    return name == "FXCHAIN" || name == "FXCHAIN_REC" || name == "MASTERFXLIST" || name == "TAKEFX";
}

// The name every effect chain takes on the chunk stack, so one comparison finds any of the four.
constexpr std::string_view chain_name = "FXCHAIN";

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool is_decimal(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// "{72c4db71...}" or "72c4db71...": 32 hex digits after the first "{", grouped 8-4-4-4-12 in upper case.
std::optional<std::string> vst3_class_id(std::string_view token) {
    // Text before the first "{" is ignored and a closing "}" is optional. Lower-case digits are
    // raised, so "{0123456789abcdef0123456789ABCDEF}" gives
    // "01234567-89AB-CDEF-0123-456789ABCDEF". Any other length, or a non-hex digit, gives nothing.
    std::size_t brace = token.find('{');
    if (brace == std::string_view::npos) return std::nullopt;
    std::string_view digits = token.substr(brace + 1);
    if (digits.ends_with('}')) digits.remove_suffix(1);
    if (digits.size() != 32) return std::nullopt;
    std::string id;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        char c = digits[i];
        if (!is_hex_digit(c)) return std::nullopt;
        if (i == 8 || i == 12 || i == 16 || i == 20) id.push_back('-');
        id.push_back(c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return id;
}

// A 32-bit decimal code whose four bytes, first the highest, are printable ASCII.
std::optional<std::string> four_character_code(std::string_view token) {
    // Bytes are taken from bit 24 down, so 1094861636 (0x41424344) gives "ABCD". Text that
    // parse_u32 refuses gives nothing, as does any byte outside 32 to 126, as in the value 0.
    auto value = parse_u32(token);
    if (!value) return std::nullopt;
    std::string code;
    for (int shift = 24; shift >= 0; shift -= 8) {
        auto byte = static_cast<unsigned char>((*value >> shift) & 0xffu);
        if (byte < 32 || byte > 126) return std::nullopt;
        code.push_back(static_cast<char>(byte));
    }
    return code;
}

// A label ending in "i", such as "VSTi", marks an instrument; any other label, including an empty
// one, marks an audio effect.
core::PluginRole role_of(const PluginDisplayName& display) {
    return display.label.ends_with('i') ? core::PluginRole::instrument : core::PluginRole::audio_effect;
}

// The entry of a plug-in chunk's opening line, without its position and switch; nothing when the
// chunk cannot be read.
std::optional<core::PluginEntry> read_plugin_header(std::string_view trimmed) {
    // The kind token picks the layout. For VST, the sixth token is the code: a label starting with
    // "VST3" or a "{" in the code makes a VST3 class id. Otherwise the decimal digits before any
    // "<" or "{" become the identifier, which counts as built in when the vendor is Cockos. AU
    // needs seven tokens, with type, subtype and maker read as four-character codes. Any other
    // kind, or a missing or malformed part, gives nothing.
    std::vector<std::string> tokens = split_plugin_header(trimmed);
    if (tokens.size() < 2) return std::nullopt;
    const std::string& kind = tokens[0];
    PluginDisplayName display = parse_plugin_display_name(tokens[1]);
    core::PluginEntry entry;
    if (kind == "VST") {
        if (tokens.size() < 6) return std::nullopt;
        entry.role = role_of(display);
        entry.maker = display.vendor;
        entry.name = display.name;
        const std::string& code = tokens[5];
        if (display.label.starts_with("VST3") || code.find('{') != std::string::npos) {
            auto id = vst3_class_id(code);
            if (!id) return std::nullopt;
            entry.identifier = std::move(*id);
            entry.format = core::PluginFormat::vst3;
        } else {
            std::string_view digits = std::string_view(code).substr(0, code.find_first_of("<{"));
            if (!is_decimal(digits)) return std::nullopt;
            entry.identifier = std::string(digits);
            entry.format = display.vendor == "Cockos" ? core::PluginFormat::built_in : core::PluginFormat::vst2;
        }
        return entry;
    }
    if (kind == "AU") {
        if (tokens.size() < 7) return std::nullopt;
        auto maker = four_character_code(tokens[6]);
        auto type = four_character_code(tokens[4]);
        auto subtype = four_character_code(tokens[5]);
        if (!maker || !type || !subtype) return std::nullopt;
        entry.maker = std::move(*maker);
        entry.identifier = *type + "/" + *subtype;
        entry.name = display.name;
        entry.role = role_of(display);
        entry.format = core::PluginFormat::audio_unit;
        return entry;
    }
    if (kind == "JS") {
        // For JS, the identifier is the second token as given. The name is the third token when it
        // is present and not empty, and otherwise the display name parsed from the second token.
        entry.maker = "Cockos";
        entry.identifier = tokens[1];
        entry.name = tokens.size() > 2 && !tokens[2].empty() ? tokens[2] : display.name;
        entry.role = core::PluginRole::audio_effect;
        entry.format = core::PluginFormat::built_in;
        return entry;
    }
    return std::nullopt;
}

// BYPASS a b: 1 when a is "1"; on when a is "0" and b is absent or "0"; otherwise offline or
// undetermined.
core::SwitchState bypass_state(std::span<const std::string_view> tokens) {
    // tokens[0] is the BYPASS key itself, so "BYPASS 0 1" and a bare "BYPASS" both give
    // undetermined.
    if (tokens.size() > 1 && tokens[1] == "1") return core::SwitchState::switched_off;
    if (tokens.size() > 1 && tokens[1] == "0" && (tokens.size() < 3 || tokens[2] == "0")) return core::SwitchState::on;
    return core::SwitchState::undetermined;
}

// Must be fed every line in order, then finished once. Chunk openers and closers move its stack,
// while BYPASS and FX key lines set switch states that later plug-ins and finish read.
class PluginChainReader {
public:
    void read_line(std::string_view trimmed, std::span<const std::string_view> tokens) {
        if (closes_chunk(trimmed)) {
            close_chunk();
        } else if (opens_chunk(trimmed)) {
            open_chunk(trimmed, chunk_name(tokens.front()));
        } else {
            read_key_line(trimmed, tokens);
        }
    }

    core::PluginSet finish() {
        // A chain still open at the end was never placed, so its read and unreadable plug-ins all
        // count as unreadable.
        if (chain_depth_ > 0) result_.unreadable += entries_.size() + unreadable_;
        if (stray_closer_) {
            // The structure cannot be trusted: nothing is placed, everything is counted.
            for (const core::PluginChain& chain : result_.chains) add_elsewhere(count_chain_plugins(chain.entries, 0));
            result_.chains.clear();
            result_.elsewhere_unclassified += result_.unreadable;
            result_.unreadable = 0;
            return std::move(result_);
        }
        // Plug-ins on a track whose FX line is 0 cannot be known to run, so "on" becomes
        // undetermined; switched_off entries stay as they are.
        for (core::PluginChain& chain : result_.chains) {
            if (!switched_off_tracks_.contains(chain.track)) continue;
            for (core::PluginEntry& entry : chain.entries) {
                if (entry.switch_state == core::SwitchState::on) entry.switch_state = core::SwitchState::undetermined;
            }
        }
        return std::move(result_);
    }

private:
    void close_chunk() {
        if (open_.empty()) {
            // A closer with nothing open means the structure is broken; finish reads this flag.
            stray_closer_ = true;
            return;
        }
        std::string_view top = open_.back();
        open_.pop_back();
        // Only the closer that brings chain_depth_ back to zero ends a chain. Closers of plug-in
        // chunks, of inner chains, or with no chain open return here.
        if (top != chain_name || chain_depth_ == 0 || --chain_depth_ > 0) return;
        if (track_chain_) {
            // The chain gets the index of the top-level track opened last, as assigned in
            // open_chunk.
            result_.chains.push_back(core::PluginChain{std::nullopt, std::move(entries_), current_track_});
            result_.unreadable += unreadable_;
        } else {
            add_elsewhere(count_chain_plugins(entries_, unreadable_));
        }
        entries_.clear();
        unreadable_ = 0;
    }

    void open_chunk(std::string_view trimmed, std::string_view name) {
        std::string_view top = open_.empty() ? std::string_view{} : open_.back();
        // Only a TRACK opened directly inside the root chunk gets an index, numbered from 0 in
        // text order.
        if (name == "TRACK" && open_.size() == 1) current_track_ = tracks_opened_++;
        if (is_effect_chain_opener(name)) {
            // A chain inside a chain stays part of the outer one. Only the outermost opener clears
            // the entries and decides, from its own name and its parent, whether this is a track
            // chain.
            if (chain_depth_ == 0) {
                entries_.clear();
                unreadable_ = 0;
                pending_switch_ = core::SwitchState::on;
                track_chain_ = name == "FXCHAIN" && top == "TRACK";
            }
            ++chain_depth_;
            open_.push_back(chain_name);
            return;
        }
        // Chunks directly inside a chain are plug-ins, except envelope chunks whose names end in
        // "ENV".
        if (top == chain_name && !name.ends_with("ENV")) read_plugin_chunk(trimmed);
        open_.push_back(name);
    }

    void read_plugin_chunk(std::string_view trimmed) {
        // The slot also counts unreadable chunks, so each entry keeps its position in the chain. A
        // plug-in that follows one read chunk and one unreadable chunk gets slot 2.
        auto slot = static_cast<std::uint32_t>(entries_.size() + unreadable_);
        if (auto entry = read_plugin_header(trimmed)) {
            entry->slot = slot;
            entry->switch_state = pending_switch_;
            entries_.push_back(std::move(*entry));
        } else {
            ++unreadable_;
        }
        // A BYPASS line applies only to the plug-in chunk that follows it.
        pending_switch_ = core::SwitchState::on;
    }

    void read_key_line(std::string_view trimmed, std::span<const std::string_view> tokens) {
        if (open_.empty()) return;
        // Reads BYPASS lines directly inside a chain, and "FX" lines directly inside a top-level
        // TRACK, where a value of 0 marks that track's chain as switched off.
        if (open_.back() == chain_name && trimmed.starts_with("BYPASS ")) {
            pending_switch_ = bypass_state(tokens);
        } else if (open_.size() == 2 && open_.back() == "TRACK" && trimmed.starts_with("FX ")) {
            if (tokens.size() > 1 && tokens[1] == "0") switched_off_tracks_.insert(current_track_);
        }
    }

    void add_elsewhere(const ChainPluginCounts& counts) {
        result_.elsewhere_by_other_makers += counts.by_other_makers;
        result_.elsewhere_built_in += counts.built_in;
        result_.elsewhere_unclassified += counts.unreadable;
    }

    std::vector<std::string_view> open_;  // chunk names; every effect chain as FXCHAIN
    // The nesting depth of effect chains; 0 outside any chain.
    std::uint64_t chain_depth_ = 0;
    bool track_chain_ = false;
    core::SwitchState pending_switch_ = core::SwitchState::on;
    std::uint64_t tracks_opened_ = 0;
    // The index of the top-level TRACK opened last, kept after that track closes.
    std::uint64_t current_track_ = 0;
    std::set<std::uint64_t> switched_off_tracks_;
    std::vector<core::PluginEntry> entries_;
    std::uint64_t unreadable_ = 0;
    bool stray_closer_ = false;
    core::PluginSet result_;
};

}  // namespace

std::vector<std::string> split_plugin_header(std::string_view line) {
    line = trim_white_space(line);
    std::vector<std::string> tokens;
    std::size_t at = 0;
    while (at < line.size()) {
        if (std::size_t space = white_space_length(line, at); space != 0) {
            at += space;
            continue;
        }
        std::string token;
        // Quoted parts join the text around them into one token, so a"b c"d gives "ab cd". An
        // unclosed quote runs to the end of the line.
        while (at < line.size() && white_space_length(line, at) == 0) {
            char c = line[at];
            if (!is_quote(c)) {
                token.push_back(c);
                ++at;
                continue;
            }
            std::size_t close = line.find(c, at + 1);
            std::size_t end = close == std::string_view::npos ? line.size() : close;
            token.append(line.substr(at + 1, end - at - 1));
            at = close == std::string_view::npos ? line.size() : close + 1;
        }
        tokens.push_back(std::move(token));
    }
    if (!tokens.empty()) {
        std::string& kind = tokens.front();
        // Every leading "<" of the kind is removed, including all of them when the token is only
        // "<"s; "<VST" becomes "VST".
        kind.erase(0, std::min(kind.find_first_not_of('<'), kind.size()));
    }
    return tokens;
}

PluginDisplayName parse_plugin_display_name(std::string_view display) {
    PluginDisplayName result;
    std::string_view rest = display;
    // Without ": " the label stays empty and the whole text becomes the name. The vendor is split
    // off at the first " (" only when the text ends in ")".
    if (std::size_t colon = display.find(": "); colon != std::string_view::npos) {
        result.label = std::string(display.substr(0, colon));
        rest = display.substr(colon + 2);
    }
    rest = trim_white_space(rest);
    std::size_t open = rest.find(" (");
    if (rest.ends_with(')') && open != std::string_view::npos) {
        result.name = std::string(trim_white_space(rest.substr(0, open)));
        result.vendor = std::string(trim_white_space(rest.substr(open + 2, rest.size() - 1 - (open + 2))));
    } else {
        result.name = std::string(rest);
    }
    return result;
}

ChainPluginCounts count_chain_plugins(std::span<const core::PluginEntry> entries, std::uint64_t unreadable) {
    ChainPluginCounts counts;
    for (const core::PluginEntry& entry : entries) {
        // Every format other than built_in counts as another maker's.
        if (entry.format == core::PluginFormat::built_in) {
            ++counts.built_in;
        } else {
            ++counts.by_other_makers;
        }
        if (entry.settings) ++counts.with_settings;
    }
    counts.unreadable = unreadable;
    return counts;
}

core::PluginSet read_reaper_plugins_text(std::string_view text) {
    PluginChainReader reader;
    TokenizedLines lines(text);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        // Lines without tokens are skipped; the reader gets every other line trimmed, together
        // with its tokens.
        if (tokens.empty()) continue;
        reader.read_line(trim_white_space(line), tokens);
    }
    return reader.finish();
}

core::Result<core::PluginSet> read_reaper_plugins(const std::filesystem::path& project) {
    // A failed file read is returned as the error; reading the text itself never fails.
    core::SharedText text = TRY(read_reaper_project_text(project));
    return read_reaper_plugins_text(*text);
}

}  // namespace porterly::reaper
