#include "core/report/lineage.h"


#include "core/files/bounded_read.h"
#include "core/text/json.h"
#include "core/report/ledger_json.h"
#include "core/report/lineage_json.h"
#include "core/media/media_check.h"

namespace porterly::core {

namespace fs = std::filesystem;

Lineage start_lineage(std::string_view origin_format, std::optional<std::string> fingerprint) {
    Lineage lineage;
    lineage.origin_format = std::string(origin_format);
    lineage.origin_fingerprint = std::move(fingerprint);
    lineage.chain = {std::string(origin_format)};
    return lineage;
}

Lineage extend_lineage(const Lineage& earlier, std::string_view destination, std::span<const Entry> entries) {
    Lineage next = earlier;
    next.generation = earlier.generation + 1;
    next.chain.emplace_back(destination);
    next.porterly_version = std::string(lineage_writer_version);
    for (const Entry& entry : entries) {
        if (entry.fate != Fate::approximated && entry.fate != Fate::lost) continue;
        auto known = std::find_if(next.losses.begin(), next.losses.end(),
                                  [&](const Entry& loss) { return loss.element == entry.element; });
        if (known == next.losses.end()) {
            next.losses.push_back(entry);
        } else if (fate_severity(entry.fate) > fate_severity(known->fate)) {
            *known = entry;
        }
    }
    return next;
}

std::string write_lineage(const Lineage& lineage) {
    Json record = Json::object();
    record["schema"] = lineage.schema;
    record["origin_format"] = lineage.origin_format;
    record["origin_fingerprint"] = lineage.origin_fingerprint ? Json(*lineage.origin_fingerprint) : Json(nullptr);
    record["porterly_version"] = lineage.porterly_version;
    record["generation"] = lineage.generation;
    record["chain"] = lineage.chain;
    record["losses"] = entries_json(lineage.losses);
    return dump_json_pretty(record);
}

namespace {

JsonResult<std::uint32_t> read_u32(const Json& value, std::string_view what) {
    auto number = json_u64(value, what);
    if (!number) return std::unexpected(number.error());
    if (*number > UINT32_MAX) return std::unexpected("invalid value for \"" + std::string(what) + "\": out of range");
    return static_cast<std::uint32_t>(*number);
}

JsonResult<std::optional<std::string>> read_optional_text(const Json& value, std::string_view what) {
    if (value.is_null()) return std::optional<std::string>{};
    auto text = json_text(value, what);
    if (!text) return std::unexpected(text.error());
    return std::optional<std::string>(std::move(*text));
}

// The members in field order, from either the object form or the array form of the record.
JsonResult<Lineage> read_fields(const Json* schema, const Json* origin_format, const Json* fingerprint,
                                const Json* version, const Json* generation, const Json* chain, const Json* losses) {
    auto missing = [](std::string_view name) { return std::unexpected("missing field \"" + std::string(name) + "\""); };
    if (!schema) return missing("schema");
    if (!origin_format) return missing("origin_format");
    if (!version) return missing("porterly_version");
    if (!generation) return missing("generation");
    if (!chain) return missing("chain");
    if (!losses) return missing("losses");

    Lineage lineage;
    auto fail = [](const std::string& error) { return std::unexpected(error); };
    if (auto value = read_u32(*schema, "schema")) lineage.schema = *value; else return fail(value.error());
    if (auto value = json_text(*origin_format, "origin_format")) lineage.origin_format = *value; else return fail(value.error());
    if (fingerprint) {
        if (auto value = read_optional_text(*fingerprint, "origin_fingerprint")) lineage.origin_fingerprint = *value;
        else return fail(value.error());
    }
    if (auto value = json_text(*version, "porterly_version")) lineage.porterly_version = *value; else return fail(value.error());
    if (auto value = read_u32(*generation, "generation")) lineage.generation = *value; else return fail(value.error());
    if (auto value = json_texts(*chain, "chain")) lineage.chain = *value; else return fail(value.error());
    if (auto value = read_entries(*losses)) lineage.losses = *value; else return fail(value.error());
    return lineage;
}

}  // namespace

std::expected<Lineage, std::string> parse_lineage(std::string_view text) {
    auto json = parse_json(text);
    if (!json) return std::unexpected(json.error());
    if (json->is_array()) {
        const Json& fields = *json;
        if (fields.size() > 7) return std::unexpected(std::string("invalid length: expected 7 fields for Lineage"));
        auto at = [&](std::size_t i) { return i < fields.size() ? &fields[i] : nullptr; };
        return read_fields(at(0), at(1), at(2), at(3), at(4), at(5), at(6));
    }
    auto object = JsonObject::of(*json, "Lineage");
    if (!object) return std::unexpected(object.error());
    return read_fields(object->find("schema"), object->find("origin_format"), object->find("origin_fingerprint"),
                       object->find("porterly_version"), object->find("generation"), object->find("chain"),
                       object->find("losses"));
}

namespace {

Problem lineage_refusal(const fs::path& source, std::string_view message) {
    return refuse("convert session", source.string(), message, "Convert again from your original session");
}

// SHA-256 of a file, streamed; none when it cannot be read.
std::optional<std::string> file_fingerprint(const fs::path& file) {
    auto opened = open_regular_file(file, "convert session", "Convert again from your original session");
    if (!opened) return std::nullopt;
    auto hashed = hash_asset(opened->get());
    if (!hashed) return std::nullopt;
    return hashed->sha256;
}

}  // namespace

Result<Lineage> read_source_lineage(const fs::path& source, std::string_view format_id, const fs::path& main_file) {
    fs::path record_path = source.parent_path() / lineage_file_name;
    std::error_code status_error;
    if (fs::symlink_status(record_path, status_error).type() == fs::file_type::not_found)
        return start_lineage(format_id, file_fingerprint(main_file));
    auto text = read_bounded_file(record_path, "convert session", "Convert again from your original session");
    if (!text) return std::unexpected(lineage_refusal(source, "The record of earlier conversions could not be read"));
    auto lineage = parse_lineage(*text);
    if (!lineage) return std::unexpected(lineage_refusal(source, "The record of earlier conversions could not be read"));
    if (lineage->schema != 1)
        return std::unexpected(
            lineage_refusal(source, "The record of earlier conversions was made by another version of Porterly"));
    return std::move(*lineage);
}

Json write_origin(const Origin& origin) {
    Json record = Json::object();
    record["version"] = origin.version;
    record["handoff_id"] = origin.handoff_id;
    record["source_sha256"] = origin.source_sha256;
    record["profile_schema"] = origin.profile_schema;
    if (origin.parent) {
        Json parent = Json::object();
        parent["version"] = origin.parent->version;
        parent["handoff_id"] = origin.parent->handoff_id;
        parent["source_sha256"] = origin.parent->source_sha256;
        parent["profile_schema"] = origin.parent->profile_schema;
        record["parent"] = std::move(parent);
    }
    return record;
}

void write_origin_entry(const Origin& origin, Json& object) { object["origin"] = write_origin(origin); }

}  // namespace porterly::core
