/*
 * Splits an item's body into take sections. The first section exists from the start for the item's
 * and first take's fields, and each TAKE line opens another. Nested chunks are skipped whole by
 * restarting the tokenizer after their closer, keeping only SOURCE contents and a count of chunks
 * whose names end in ENV.
 */
#include "reaper/item_takes.h"

#include <algorithm>

namespace porterly::reaper {

std::optional<std::string_view> TakeSource::file() const {
    for (std::string_view line : body_lines) {
        if (auto value = file_value(line)) return value;
    }
    return std::nullopt;
}

const TakeSection& ItemTakes::selected() const {
    auto marked = std::find_if(sections.begin(), sections.end(), [](const TakeSection& take) { return take.selected; });
    // front() is always valid because read_item_takes creates the first section before reading.
    return marked != sections.end() ? *marked : sections.front();
}

ItemTakes read_item_takes(std::string_view body) {
    ItemTakes item;
    item.sections.emplace_back();
    TokenizedLines lines(body);
    std::string_view line;
    std::vector<std::string_view> tokens;
    while (lines.next(line, tokens)) {
        if (tokens.empty()) continue;
        std::string_view first = tokens.front();
        if (first == "TAKE") {
            TakeSection& take = item.sections.emplace_back();
            take.selected = std::find(tokens.begin() + 1, tokens.end(), "SEL") != tokens.end();
        } else if (first.starts_with('<')) {
            ChunkBody nested = collect_chunk_body(body, lines.position());
            if (chunk_name(first) == "SOURCE") {
                TakeSource source;
                source.kind = tokens.size() > 1 ? tokens[1] : std::string_view{};
                source.body_lines = text_lines(nested.text);
                item.sections.back().source = std::move(source);
            } else if (chunk_name(first).ends_with("ENV")) {
                ++item.sections.back().envelopes;
            }
            // Restarts reading after the nested chunk so that its lines are not taken as the
            // take's fields.
            lines = TokenizedLines(body, nested.next);
        } else if (first != ">") {
            TakeSection& take = item.sections.back();
            // A later NAME line does not replace the name, but it still reaches add_key_line.
            if (first == "NAME" && !take.name) take.name = name_value(line);
            add_key_line(take.keys, tokens);
        }
    }
    return item;
}

}  // namespace porterly::reaper
