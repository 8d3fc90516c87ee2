/*
 * Keeps the support reminder's schedule. It reads and checks the small record file in the data
 * folder, writes the record back as text, and steps a state machine on app events.
 * read_support_reminder_file fetches at most 257 bytes. read_support_state turns those bytes into
 * a file state and, when they pass every check, a record. step_support_reminder takes the current
 * state and an input (event, time, that read, busy context, whether storing failed) and returns
 * the next state, the UI action and which store to perform. The step itself does no I/O.
 */
#include "desktop/reminder/support_schedule.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/records/record_fields.h"
#include "core/text/json.h"
#include "core/text/utf8.h"

namespace porterly::desktop {

namespace {

// These constants are in seconds: 14 × 86,400 = 1,209,600 and 30 × 86,400 = 2,592,000.
constexpr std::int64_t fourteen_days = 1'209'600;
constexpr std::int64_t thirty_days = 2'592'000;

// Clamps to the int64 maximum instead of overflowing. It expects b ≥ 0, as both callers pass one
// of the positive constants above.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

// Every number token outside strings: no fraction, no exponent, not "-0", 1 to 16 digits.
bool numbers_are_plain_integers(std::string_view text) {
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_string) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
            continue;
        }
        // Only a '-' or a digit starts a number token. The letters of true, false and null, and
        // punctuation, are passed over.
        if (c != '-' && (c < '0' || c > '9')) continue;
        std::size_t start = i;
        // The scan takes every character that can belong to a JSON number, so "1.5" or "2e3" is
        // caught whole and then refused by the digit check below.
        while (i < text.size() && (text[i] == '-' || text[i] == '+' || text[i] == '.' || text[i] == 'e' ||
                                   text[i] == 'E' || (text[i] >= '0' && text[i] <= '9'))) {
            ++i;
        }
        std::string_view token = text.substr(start, i - start);
        // Steps back one so that the loop's ++i lands on the character that ended the token.
        --i;
        std::string_view digits = token.starts_with('-') ? token.substr(1) : token;
        // For example, "-12" leaves the digits "12" and passes, while "-0", a bare "-" and a
        // 17-digit token are refused. The exact range is checked later by safe_integer.
        if (token == "-0" || digits.empty() || digits.size() > 16) return false;
        if (digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::int64_t> safe_integer(const core::Json& value) {
    if (!value.is_number_integer()) return std::nullopt;
    // An unsigned value too big for int64 is mapped to one past the limit, so the range check
    // below refuses it instead of letting get<std::int64_t> wrap it.
    std::int64_t number = value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(largest_safe_seconds)
                              ? largest_safe_seconds + 1
                              : value.get<std::int64_t>();
    if (number > largest_safe_seconds || number < -largest_safe_seconds) return std::nullopt;
    return number;
}

// A number of seconds or a count, whole and within 2^53 - 1 of zero so a script reads it exactly.
struct SafeInteger {
    std::int64_t value = 0;
    bool operator==(const SafeInteger&) const = default;
};

core::JsonResult<void> read_value(const core::Json& json, std::string_view what, SafeInteger& out) {
    auto number = safe_integer(json);
    if (!number)
        return std::unexpected("invalid value for \"" + std::string(what) +
                               "\": expected a whole number from -(2^53 - 1) to 2^53 - 1");
    out.value = *number;
    return {};
}
core::JsonResult<core::Json> write_value(SafeInteger number) { return core::Json(number.value); }

constexpr std::int64_t reminder_version = 1;

// "support-reminder.json": the record with its version "v" in front.
struct StoredReminder {
    SafeInteger v;
    SafeInteger first_seen_at;
    SafeInteger shown_count;
    SafeInteger last_shown_at;
    ReminderStatus status = ReminderStatus::none;
};

// The names in the file are camelCase while the struct's fields are snake_case. All five members
// are required.
constexpr auto record_members(core::RecordTag<StoredReminder>) {
    return std::tuple(core::required("v", &StoredReminder::v),
                      core::required("firstSeenAt", &StoredReminder::first_seen_at),
                      core::required("shownCount", &StoredReminder::shown_count),
                      core::required("lastShownAt", &StoredReminder::last_shown_at),
                      core::required("status", &StoredReminder::status));
}

}  // namespace

// The position in this array is the ReminderStatus value, both for the cast when reading and for
// the index when writing.
constexpr std::array<std::string_view, 2> reminder_status_names{"none", "declined"};

// Found by the record layer through the status type's namespace.
static core::JsonResult<void> read_value(const core::Json& json, std::string_view what, ReminderStatus& out) {
    out = static_cast<ReminderStatus>(TRY(core::read_value_name(json, what, reminder_status_names)));
    return {};
}
static core::JsonResult<core::Json> write_value(ReminderStatus status) {
    return core::Json(std::string(reminder_status_names[static_cast<std::size_t>(status)]));
}

std::string reminder_record_text(const ReminderRecord& record) {
    core::Json json = core::Json::object();
    // Numbers and fixed texts: writing cannot fail.
    (void)core::write_record(json, StoredReminder{{reminder_version}, {record.first_seen_at}, {record.shown_count},
                                                  {record.last_shown_at}, record.status});
    return core::dump_json(json);
}

ReminderRead read_support_reminder_file(const std::filesystem::path& data_folder, std::string& bytes) {
    bytes.clear();
    // O_NONBLOCK keeps open from waiting when the path is a FIFO. O_CLOEXEC keeps the descriptor
    // out of child processes.
    int fd = ::open((data_folder / "support-reminder.json").c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    // A missing file is told apart from other open failures, because the step writes a missing
    // file directly but turns the reminder off for an unreadable one.
    if (fd < 0) return ReminderRead{errno == ENOENT ? ReminderFileState::missing : ReminderFileState::unreadable, {}};
    // The buffer holds one byte more than the 256 that read_support_state accepts. An oversized
    // file is therefore read as 257 bytes and reported as too_big without reading the rest.
    std::array<char, 257> buffer{};
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return ReminderRead{ReminderFileState::unreadable, {}};
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.assign(buffer.data(), filled);
    // Here valid only means that the bytes were read. read_support_state judges their content.
    return ReminderRead{ReminderFileState::valid, {}};
}

ReminderRead read_support_state(std::string_view bytes) {
    const ReminderRead refused{ReminderFileState::refused, {}};
    if (bytes.size() > 256) return ReminderRead{ReminderFileState::too_big, {}};
    if (!core::is_utf8(bytes)) return refused;
    // Duplicate keys are allowed here only to find a newer version's "v".
    nlohmann::ordered_json loose = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (loose.is_discarded() || !loose.is_object()) return refused;
    // Any numeric "v" above 1, whole or not, reports a newer version before the strict parse can
    // refuse it. For example, "v": 2 gives newer_version, while "v": 1 goes on to the strict
    // checks.
    if (auto v = loose.find("v"); v != loose.end() && v->is_number() && v->get<double>() > 1.0) {
        return ReminderRead{ReminderFileState::newer_version, {}};
    }
    auto strict = core::parse_json(bytes);
    // The token scan refuses fractions, exponents, "-0" and over-long numbers, even where the
    // strict parse would accept them.
    if (!strict || !numbers_are_plain_integers(bytes)) return refused;
    StoredReminder stored;
    // Only version 1 is read. A "v" of 0 or below is refused rather than treated as newer.
    if (!core::read_record(*strict, "support reminder", stored) || stored.v.value != reminder_version) return refused;
    const std::int64_t first = stored.first_seen_at.value;
    const std::int64_t shown = stored.shown_count.value;
    const std::int64_t last = stored.last_shown_at.value;
    // First seen must be positive, at most three shows are allowed, and the last show cannot come
    // before the first sighting. For example, first 1000, shown 1, last 900 is refused.
    if (first <= 0 || shown < 0 || shown > 3 || last < 0 || (last != 0 && last < first)) return refused;
    // The shown count and the last-shown time must both be zero or both nonzero. Shown 0 with last
    // 5 is refused, and so is shown 2 with last 0.
    if ((shown == 0) != (last == 0)) return refused;
    return ReminderRead{ReminderFileState::valid, ReminderRecord{first, shown, last, stored.status}};
}

std::string_view reminder_action_word(ReminderAction action) {
    // The array is indexed by ReminderAction, so it must follow the enum's order.
    static constexpr std::array<std::string_view, 4> words{"none", "show", "hide", "open"};
    return words[static_cast<std::size_t>(action)];
}

std::optional<ReminderEvent> reminder_event_of(std::string_view word) {
    // The word's position becomes the ReminderEvent value, so the order must match the enum. An
    // unknown word gives nullopt.
    static constexpr std::array<std::string_view, 7> words{"start", "tick", "dismiss", "decline", "support", "busy", "closed"};
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == word) return static_cast<ReminderEvent>(i);
    }
    return std::nullopt;
}

ReminderStep step_support_reminder(const ReminderState& state, const ReminderInput& input) {
    // By default the state is unchanged, no action is taken and nothing is stored.
    ReminderStep step{state, ReminderAction::none, ReminderStore::nothing};
    // The off phase absorbs every event for the rest of the session.
    if (state.phase == ReminderPhase::off) return step;
    if (state.phase == ReminderPhase::not_started) {
        if (input.event != ReminderEvent::start) return step;
        ReminderFileState file = input.read.state;
        // A file that is newer, unreadable or too big, or a clock outside 1 to
        // largest_safe_seconds, turns the reminder off without storing anything.
        if (file == ReminderFileState::newer_version || file == ReminderFileState::unreadable ||
            file == ReminderFileState::too_big || input.now <= 0 || input.now > largest_safe_seconds) {
            step.state = ReminderState{std::nullopt, ReminderPhase::off, false, true};
            return step;
        }
        // A valid read with a record resumes that record as already stored.
        if (file == ReminderFileState::valid && input.read.record) {
            step.state = ReminderState{input.read.record, ReminderPhase::active, false, true};
            return step;
        }
        // In every other case (missing, refused, or valid without a record) a fresh record starts
        // at now. A missing file is written directly, while a refused one is set aside before the
        // write. If storing has already failed, no store is asked for.
        step.state = ReminderState{ReminderRecord{input.now, 0, 0, ReminderStatus::none}, ReminderPhase::active, false,
                                   !input.store_failed};
        step.store = input.store_failed ? ReminderStore::nothing
                     : file == ReminderFileState::missing ? ReminderStore::write
                                                          : ReminderStore::set_aside_then_write;
        return step;
    }
    const ReminderContext& context = input.context;
    // Any of the three activities counts as busy, and a busy app both blocks a show and hides a
    // visible reminder.
    bool busy = context.audio_busy || context.job_running || context.overlay_open;
    switch (input.event) {
        case ReminderEvent::start:
            return step;
        case ReminderEvent::tick: {
            // On a tick, a visible reminder is hidden only when the app has become busy. Otherwise
            // the tick leaves it as it is.
            if (state.visible) {
                if (busy) {
                    step.state.visible = false;
                    step.action = ReminderAction::hide;
                }
                return step;
            }
            // Without a stored record the schedule never fires, so a session whose store failed
            // never shows the reminder.
            if (!state.persisted || !state.record) return step;
            const ReminderRecord& record = *state.record;
            std::int64_t now = input.now;
            // For example, with first seen at 1,000,000 and nothing shown yet, the reminder is due
            // from 2,209,600 (first plus fourteen days) once the user has interacted and been idle
            // for 30 seconds. After a show at time t, the next needs t + 2,592,000. shown_count ≤
            // 2 allows three shows in all, and a clock earlier than either stored time never
            // fires.
            bool due = record.status == ReminderStatus::none && record.shown_count <= 2 &&
                       now >= saturating_add(record.first_seen_at, fourteen_days) &&
                       (record.shown_count == 0 || now >= saturating_add(record.last_shown_at, thirty_days)) &&
                       now <= largest_safe_seconds && now >= record.first_seen_at && now >= record.last_shown_at &&
                       !busy && context.user_interacted && context.idle_seconds >= 30;
            if (!due) return step;
            // When storing has failed, the show is skipped and the state is marked not persisted,
            // which makes every later tick stop at the check above.
            if (input.store_failed) {
                step.state.visible = false;
                step.state.persisted = false;
                return step;
            }
            // The count and time are advanced before the write, so the stored record already
            // counts this show.
            step.state.record = ReminderRecord{record.first_seen_at, record.shown_count + 1, now, ReminderStatus::none};
            step.state.visible = true;
            step.action = ReminderAction::show;
            step.store = ReminderStore::write;
            return step;
        }
        // A closed event clears visibility but asks for no hide action, while dismiss and busy ask
        // for hide. None of them changes the record, so the reminder can come due again thirty
        // days after its last show.
        case ReminderEvent::dismiss:
        case ReminderEvent::busy:
        case ReminderEvent::closed:
            if (!state.visible) return step;
            step.state.visible = false;
            step.action = input.event == ReminderEvent::closed ? ReminderAction::none : ReminderAction::hide;
            return step;
        // Declining and choosing support both mark the record declined, which stops every later
        // show. Support opens instead of hiding. A failed store leaves the state not persisted.
        case ReminderEvent::decline:
        case ReminderEvent::support:
            if (!state.visible || !state.record) return step;
            step.state.visible = false;
            step.state.record->status = ReminderStatus::declined;
            step.action = input.event == ReminderEvent::decline ? ReminderAction::hide : ReminderAction::open;
            if (input.store_failed) {
                step.state.persisted = false;
            } else {
                step.store = ReminderStore::write;
            }
            return step;
    }
    // This is reached only for an event value that none of the cases names.
    return step;
}

}  // namespace porterly::desktop
