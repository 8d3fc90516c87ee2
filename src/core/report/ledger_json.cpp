/*
 * Reads and writes ledger values as JSON. Element and fate are read by matching their texts, and
 * entries, summaries and whole ledgers are written through their record descriptions.
 */
#include "core/report/ledger_json.h"

#include <array>

#include "core/errors/result.h"

namespace porterly::core {

namespace {

// Builds the texts in code order, so the position json_choice picks can be cast straight back to
// the code.
template <std::size_t N, class Code, class TextOf>
constexpr std::array<std::string_view, N> all_texts(TextOf text_of) {
    std::array<std::string_view, N> texts{};
    for (std::size_t i = 0; i < N; ++i) texts[i] = text_of(static_cast<Code>(i));
    return texts;
}

// Ledger values hold no paths, so writing them cannot fail.
Json written(JsonResult<Json> value) { return value ? std::move(*value) : Json(nullptr); }

}  // namespace

JsonResult<void> read_value(const Json& value, std::string_view what, Element& out) {
    static const auto texts = all_texts<element_count, Element>(element_text);
    out = static_cast<Element>(TRY(json_choice(value, what, texts)));
    return {};
}

JsonResult<void> read_value(const Json& value, std::string_view what, Fate& out) {
    // The 4 is the number of Fate values and must match the four fate texts.
    static const auto texts = all_texts<4, Fate>(fate_text);
    out = static_cast<Fate>(TRY(json_choice(value, what, texts)));
    return {};
}

Json entries_json(std::span<const Entry> entries) {
    // The span is copied into a vector so that the vector writer can take it.
    return written(write_value(std::vector<Entry>(entries.begin(), entries.end())));
}
Json summary_json(const Summary& summary) { return written(write_value(summary)); }
Json ledger_json(const Ledger& ledger) { return written(write_value(ledger)); }

JsonResult<std::vector<Entry>> read_entries(const Json& value) {
    std::vector<Entry> entries;
    TRY(read_value(value, "entries", entries));
    return entries;
}

}  // namespace porterly::core
