#include "core/publication/publication_journal.h"

#include "core/records/record_fields.h"
#include "core/files/output_path.h"
#include "core/publication/publication_files.h"
#include "platform/files.h"

namespace porterly::core {

namespace fs = std::filesystem;

std::string_view record_name(RecordTag<Identity>) { return "identity"; }
constexpr auto record_members(RecordTag<Identity>) {
    return std::tuple(required("device", &Identity::device), required("inode", &Identity::inode));
}

std::string_view record_name(RecordTag<JournalEntry>) { return "journal entry"; }
constexpr auto record_members(RecordTag<JournalEntry>) {
    return std::tuple(required("size", &JournalEntry::size), required("sha256", &JournalEntry::sha256));
}

constexpr auto record_members(RecordTag<Journal>) {
    return std::tuple(sparse("requires_review", &Journal::requires_review), sparse("building", &Journal::building),
                      required("version", &Journal::version), required("output", &Journal::output),
                      required("folder", &Journal::folder), defaulted("identity", &Journal::identity),
                      required("entries", &Journal::entries));
}

constexpr auto record_members(RecordTag<PublicationPointer>) {
    return std::tuple(required("job", &PublicationPointer::job), required("output", &PublicationPointer::output));
}

namespace {

template <class Record>
RecordResult<std::string> compact_record(const Record& record) {
    Json value = Json::object();
    TRY(write_record(value, record));
    return dump_json_exact(value);
}

}  // namespace

RecordResult<std::string> journal_json(const Journal& journal) { return compact_record(journal); }

RecordResult<std::string> write_publication_pointer(const PublicationPointer& pointer) {
    return compact_record(pointer);
}

RecordResult<PublicationPointer> parse_publication_pointer(std::string_view text) {
    Json parsed = TRY(parse_json(text));
    PublicationPointer pointer;
    TRY(read_record(parsed, "PublicationPointer", pointer));
    return pointer;
}

RecordResult<Journal> parse_journal(std::string_view text) {
    Json parsed = TRY(parse_json(text));
    Journal journal;
    TRY(read_record(parsed, "journal", journal));
    return journal;
}

Problem manifest_json_problem(std::string_view json_error) {
    return with_detail(refuse("read/write provenance", "handoff manifest",
                              "A saved record is damaged or incomplete, so Porterly cannot read it",
                              "Restore the complete original Porterly handoff and do not edit its files"),
                       json_error);
}

Status write_journal(const fs::path& workspace, const Journal& journal) {
    auto bytes = TRY_MAP(journal_json(journal), manifest_json_problem);
    const fs::path temporary = workspace / journal_temporary_name;
    TRY(write_file_durably(temporary, bytes));
    if (auto renamed = platform::rename_replacing(temporary, workspace / journal_file_name); !renamed)
        return std::unexpected(file_operation_problem(IoError::from_errno(renamed.error())));
    return sync_folder_durably(workspace);
}

}  // namespace porterly::core
