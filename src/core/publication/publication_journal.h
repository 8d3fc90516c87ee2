#pragma once
// The journal and the publication pointer as JSON, and the durable journal write.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/publication/publication_records.h"
#include "core/errors/result.h"

namespace porterly::core {

template <class T>
using RecordResult = std::expected<T, std::string>;

// Compact JSON in the documented key order; a text that is not UTF-8 is an error.
RecordResult<std::string> journal_json(const Journal& journal);
RecordResult<std::string> write_publication_pointer(const PublicationPointer& pointer);

// Strict: unknown and repeated keys and text after the object are refused.
RecordResult<Journal> parse_journal(std::string_view text);
// As strict; a path holding a NUL is refused too.
RecordResult<PublicationPointer> parse_publication_pointer(std::string_view text);

// A record that cannot be written or read as JSON.
Problem manifest_json_problem(std::string_view json_error);

// Writes "journal.next" in the workspace (created new), renames it over "journal.json" and
// synchronises the workspace.
Status write_journal(const std::filesystem::path& workspace, const Journal& journal);

}  // namespace porterly::core
