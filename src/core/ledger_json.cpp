/*
 * Turns a fidelity ledger into JSON and reads its entries back. The writers build objects field by
 * field and write an absent summary group as null. The readers check each field in turn and return
 * the first error text unchanged. They map element and fate texts back to enum values by position
 * in tables built from the same text functions the writers use.
 */
#include "core/ledger_json.h"

#include <array>

namespace porterly::core {

namespace {

// Builds a table whose index i holds the text of enum value i, so a matched index casts straight
// back to the enum; this holds only while the enum values run from 0 to N-1.
template <std::size_t N, class Code, class TextOf>
constexpr std::array<std::string_view, N> all_texts(TextOf text_of) {
    std::array<std::string_view, N> texts{};
    for (std::size_t i = 0; i < N; ++i) texts[i] = text_of(static_cast<Code>(i));
    return texts;
}

// An absent group becomes JSON null rather than a missing key, so a summary always carries all
// three group keys.
Json optional_group_json(const std::optional<Group>& group) { return group ? group_json(*group) : Json(nullptr); }

}  // namespace

Json entry_json(const Entry& entry) {
    Json json = Json::object();
    json["element"] = element_text(entry.element);
    json["fate"] = fate_text(entry.fate);
    json["plain"] = entry.plain;
    return json;
}

Json entries_json(std::span<const Entry> entries) {
    Json json = Json::array();
    for (const auto& entry : entries) json.push_back(entry_json(entry));
    return json;
}

Json group_json(const Group& group) {
    Json json = Json::object();
    json["reason"] = group.reason;
    json["shown"] = group.shown;
    json["more"] = group.more;
    json["details"] = group.details;
    return json;
}

Json summary_json(const Summary& summary) {
    Json json = Json::object();
    json["safe"] = summary.safe;
    json["not_carried_over_count"] = summary.not_carried_over_count;
    json["kept_exactly"] = optional_group_json(summary.kept_exactly);
    json["kept_approximately"] = optional_group_json(summary.kept_approximately);
    json["not_carried_over"] = optional_group_json(summary.not_carried_over);
    return json;
}

Json ledger_json(const Ledger& ledger) {
    Json json = Json::object();
    json["entries"] = entries_json(ledger.entries);
    json["fidelity_summary"] = summary_json(ledger.fidelity_summary);
    return json;
}

JsonResult<Entry> read_entry(const Json& value) {
    // The tables are built once, on first use; fate_texts covers the first four Fate values.
    static const auto element_texts = all_texts<element_count, Element>(element_text);
    static const auto fate_texts = all_texts<4, Fate>(fate_text);
    // Each step returns the first failure's message, so the error names the first bad field in the
    // order object, element, fate, plain.
    auto object = JsonObject::of(value, "entry");
    if (!object) return std::unexpected(object.error());
    auto element = object->required("element");
    if (!element) return std::unexpected(element.error());
    auto element_index = json_choice(**element, "element", element_texts);
    if (!element_index) return std::unexpected(element_index.error());
    auto fate = object->required("fate");
    if (!fate) return std::unexpected(fate.error());
    auto fate_index = json_choice(**fate, "fate", fate_texts);
    if (!fate_index) return std::unexpected(fate_index.error());
    auto plain = object->text("plain");
    if (!plain) return std::unexpected(plain.error());
    // The indices came from the tables built in enum order, so the casts give the matching enum
    // values.
    return Entry{static_cast<Element>(*element_index), static_cast<Fate>(*fate_index), std::move(*plain)};
}

JsonResult<std::vector<Entry>> read_entries(const Json& value) {
    // A non-array is refused with its JSON type named, and any bad item refuses the whole list,
    // with no partial result.
    if (!value.is_array()) {
        return std::unexpected("invalid type for \"entries\": " + json_type_text(value) + ", expected an array");
    }
    std::vector<Entry> entries;
    entries.reserve(value.size());
    for (const auto& item : value) {
        auto entry = read_entry(item);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

}  // namespace porterly::core
