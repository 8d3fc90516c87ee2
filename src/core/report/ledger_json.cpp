#include "core/report/ledger_json.h"

#include <array>

#include "core/errors/result.h"

namespace porterly::core {

namespace {

template <std::size_t N, class Code, class TextOf>
constexpr std::array<std::string_view, N> all_texts(TextOf text_of) {
    std::array<std::string_view, N> texts{};
    for (std::size_t i = 0; i < N; ++i) texts[i] = text_of(static_cast<Code>(i));
    return texts;
}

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
    static const auto element_texts = all_texts<element_count, Element>(element_text);
    static const auto fate_texts = all_texts<4, Fate>(fate_text);
    JsonObject object = TRY(JsonObject::of(value, "entry"));
    const Json* element_value = TRY(object.required("element"));
    const Json* fate_value = TRY(object.required("fate"));
    auto element = TRY(json_choice(*element_value, "element", element_texts));
    auto fate = TRY(json_choice(*fate_value, "fate", fate_texts));
    return Entry{static_cast<Element>(element), static_cast<Fate>(fate), TRY(object.text("plain"))};
}

JsonResult<std::vector<Entry>> read_entries(const Json& value) {
    if (!value.is_array()) {
        return std::unexpected("invalid type for \"entries\": " + json_type_text(value) + ", expected an array");
    }
    std::vector<Entry> entries;
    entries.reserve(value.size());
    for (const auto& item : value) entries.push_back(TRY(read_entry(item)));
    return entries;
}

}  // namespace porterly::core
