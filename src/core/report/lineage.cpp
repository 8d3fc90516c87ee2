/*
 * Builds and stores the lineage record that follows a project through successive conversions.
 * start_lineage opens a chain at the origin format. extend_lineage copies an earlier record, adds
 * one generation and one destination, and folds in the approximated and lost entries of the new
 * conversion. read_source_lineage either starts fresh with a fingerprint of the main file or reads
 * and checks the stored record. A handoff's origin record is described separately and written as
 * JSON.
 */
#include "core/report/lineage.h"

#include <limits>


#include "core/files/bounded_read.h"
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
    // A counter read from a file never wraps: a record at the last generation stays there.
    next.generation = earlier.generation == std::numeric_limits<std::uint32_t>::max() ? earlier.generation
                                                                                      : earlier.generation + 1;
    next.chain.emplace_back(destination);
    next.porterly_version = std::string(lineage_writer_version);
    // losses keeps one entry per element. Transferred and not_in_source entries are skipped, and
    // an element not yet known is appended. A known element is replaced only by a strictly more
    // severe fate: a stored approximated volume gives way to a lost one, but a later approximated
    // volume keeps the stored text.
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

std::string_view record_name(RecordTag<Lineage>) { return "Lineage"; }
// Other programs' fields are passed over.
constexpr UnknownMembers record_unknown_members(RecordTag<Lineage>) { return UnknownMembers::skip; }
// Member order also fixes the positional array form that parse_lineage accepts. A missing
// origin_fingerprint takes its default.
constexpr auto record_members(RecordTag<Lineage>) {
    return std::tuple(required("schema", &Lineage::schema), required("origin_format", &Lineage::origin_format),
                      defaulted("origin_fingerprint", &Lineage::origin_fingerprint),
                      required("porterly_version", &Lineage::porterly_version),
                      required("generation", &Lineage::generation), required("chain", &Lineage::chain),
                      required("losses", &Lineage::losses));
}

std::string write_lineage(const Lineage& lineage) {
    auto record = write_value(lineage);
    // A write failure gives an empty string, not an error.
    return record ? dump_json_pretty(*record) : std::string();
}

// The object form, or the array form with the members in order.
std::expected<Lineage, std::string> parse_lineage(std::string_view text) {
    Json json = TRY(parse_json(text));
    Lineage lineage;
    if (json.is_array())
        TRY(read_record_positional(json, "Lineage", lineage));
    else
        TRY(read_record(json, "Lineage", lineage));
    return lineage;
}

namespace {

Problem lineage_refusal(const fs::path& source, std::string_view message) {
    return refuse("convert session", source.string(), message, "Convert again from your original session");
}

// SHA-256 of a file, streamed; none when it cannot be read.
std::optional<std::string> file_fingerprint(const fs::path& file) {
    auto opened = open_regular_file(file, "convert session", "Convert again from your original session");
    // An open or hash failure yields no fingerprint, so the new lineage simply lacks one instead
    // of refusing the conversion.
    if (!opened) return std::nullopt;
    auto hashed = hash_asset(opened->get());
    if (!hashed) return std::nullopt;
    return hashed->sha256;
}

}  // namespace

Result<Lineage> read_source_lineage(const fs::path& source, std::string_view format_id, const fs::path& main_file) {
    // The record is looked for in the source's parent directory. Only a definite not-found starts
    // a new lineage; any other status, including a lookup error, goes on to read the file, so an
    // unreadable record refuses rather than restarting the chain.
    fs::path record_path = source.parent_path() / lineage_file_name;
    std::error_code status_error;
    if (fs::symlink_status(record_path, status_error).type() == fs::file_type::not_found)
        return start_lineage(format_id, file_fingerprint(main_file));
    auto text = read_bounded_file(record_path, "convert session", "Convert again from your original session");
    if (!text) return std::unexpected(lineage_refusal(source, "The record of earlier conversions could not be read"));
    auto lineage = parse_lineage(*text);
    if (!lineage) return std::unexpected(lineage_refusal(source, "The record of earlier conversions could not be read"));
    // A record already at the last generation is refused, so extending any accepted record raises
    // its generation by one.
    if (lineage->generation == std::numeric_limits<std::uint32_t>::max())
        return std::unexpected(lineage_refusal(source, "The record of earlier conversions could not be read"));
    // Generation is checked before schema, so an exhausted record of any schema gets the
    // unreadable message.
    if (lineage->schema != 1)
        return std::unexpected(
            lineage_refusal(source, "The record of earlier conversions was made by another version of Porterly"));
    return std::move(*lineage);
}

// The parent repeats the origin's own members; it is written only when present.
constexpr auto record_members(RecordTag<OriginParent>) {
    using R = OriginParent;
    return std::tuple(required("version", &R::version), required("handoff_id", &R::handoff_id),
                      required("source_sha256", &R::source_sha256), required("profile_schema", &R::profile_schema));
}
constexpr auto record_members(RecordTag<Origin>) {
    using R = Origin;
    return std::tuple(required("version", &R::version), required("handoff_id", &R::handoff_id),
                      required("source_sha256", &R::source_sha256), required("profile_schema", &R::profile_schema),
                      sparse("parent", &R::parent));
}

Json write_origin(const Origin& origin) {
    auto record = write_value(origin);
    return record ? std::move(*record) : Json(nullptr);
}

// Sets or replaces the "origin" member; a failed write stores null there.
void write_origin_entry(const Origin& origin, Json& object) { object["origin"] = write_origin(origin); }

}  // namespace porterly::core
