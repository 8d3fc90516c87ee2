#include "core/publication/publication_journal.h"

#include <limits>

#include "core/text/json.h"
#include "core/files/output_path.h"
#include "core/publication/publication_files.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

namespace {

Json identity_json(const std::optional<Identity>& identity) {
    if (!identity) return nullptr;
    Json value = Json::object();
    value["device"] = identity->device;
    value["inode"] = identity->inode;
    return value;
}

RecordResult<std::optional<Identity>> read_identity(const JsonObject& journal) {
    const Json* found = journal.find("identity");
    if (found == nullptr || found->is_null()) return std::optional<Identity>{};
    auto object = JsonObject::of(*found, "identity");
    if (!object) return std::unexpected(object.error());
    if (auto known = object->only({"device", "inode"}); !known) return std::unexpected(known.error());
    auto device = object->u64("device");
    if (!device) return std::unexpected(device.error());
    auto inode = object->u64("inode");
    if (!inode) return std::unexpected(inode.error());
    return std::optional<Identity>{Identity{*device, *inode}};
}

RecordResult<std::map<std::string, JournalEntry>> read_entries(const JsonObject& journal) {
    auto found = journal.required("entries");
    if (!found) return std::unexpected(found.error());
    if (!(*found)->is_object()) return std::unexpected("\"entries\" must be an object, not " + json_type_text(**found));
    std::map<std::string, JournalEntry> entries;
    for (const auto& [path, value] : (*found)->items()) {
        auto entry = JsonObject::of(value, path);
        if (!entry) return std::unexpected(entry.error());
        if (auto known = entry->only({"size", "sha256"}); !known) return std::unexpected(known.error());
        auto size = entry->u64("size");
        if (!size) return std::unexpected(size.error());
        auto sha256 = entry->text("sha256");
        if (!sha256) return std::unexpected(sha256.error());
        entries.emplace(path, JournalEntry{*size, std::move(*sha256)});
    }
    return entries;
}

}  // namespace

RecordResult<std::string> journal_json(const Journal& journal) {
    Json value = Json::object();
    if (journal.requires_review) value["requires_review"] = true;
    if (journal.building) value["building"] = true;
    value["version"] = journal.version;
    value["output"] = journal.output;
    value["folder"] = journal.folder;
    value["identity"] = identity_json(journal.identity);
    Json entries = Json::object();
    for (const auto& [path, entry] : journal.entries) {
        Json item = Json::object();
        item["size"] = entry.size;
        item["sha256"] = entry.sha256;
        entries[path] = std::move(item);
    }
    value["entries"] = std::move(entries);
    return dump_json_exact(value);
}

RecordResult<std::string> write_publication_pointer(const PublicationPointer& pointer) {
    Json value = Json::object();
    value["job"] = pointer.job;
    value["output"] = pointer.output;
    return dump_json_exact(value);
}

RecordResult<Journal> parse_journal(std::string_view text) {
    auto parsed = parse_json(text);
    if (!parsed) return std::unexpected(parsed.error());
    auto object = JsonObject::of(*parsed, "journal");
    if (!object) return std::unexpected(object.error());
    if (auto known = object->only({"requires_review", "building", "version", "output", "folder", "identity", "entries"});
        !known)
        return std::unexpected(known.error());

    Journal journal;
    auto requires_review = object->flag_or("requires_review", false);
    if (!requires_review) return std::unexpected(requires_review.error());
    auto building = object->flag_or("building", false);
    if (!building) return std::unexpected(building.error());
    auto version = object->u64("version");
    if (!version) return std::unexpected(version.error());
    if (*version > std::numeric_limits<std::uint32_t>::max())
        return std::unexpected("\"version\" does not fit 32 bits");
    auto output = object->text("output");
    if (!output) return std::unexpected(output.error());
    auto folder = object->flag("folder");
    if (!folder) return std::unexpected(folder.error());
    auto identity = read_identity(*object);
    if (!identity) return std::unexpected(identity.error());
    auto entries = read_entries(*object);
    if (!entries) return std::unexpected(entries.error());

    journal.requires_review = *requires_review;
    journal.building = *building;
    journal.version = static_cast<std::uint32_t>(*version);
    journal.output = std::move(*output);
    journal.folder = *folder;
    journal.identity = *identity;
    journal.entries = std::move(*entries);
    return journal;
}

Problem manifest_json_problem(std::string_view json_error) {
    return with_detail(refuse("read/write provenance", "handoff manifest",
                              "A saved record is damaged or incomplete, so Porterly cannot read it",
                              "Restore the complete original Porterly handoff and do not edit its files"),
                       json_error);
}

Status write_journal(const fs::path& workspace, const Journal& journal) {
    auto bytes = journal_json(journal);
    if (!bytes) return std::unexpected(manifest_json_problem(bytes.error()));
    const fs::path temporary = workspace / journal_temporary_name;
    TRY(write_file_durably(temporary, *bytes));
    if (auto renamed = platform::rename_replacing(temporary, workspace / journal_file_name); !renamed)
        return std::unexpected(file_operation_problem(IoError::from_errno(renamed.error())));
    return sync_folder_durably(workspace);
}

}  // namespace porterly::core
