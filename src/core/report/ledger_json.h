#pragma once
// The ledger's JSON form: entries {"element", "fate", "plain"}, groups, the summary and the
// whole ledger, plus the reader of entry lists (the "losses" of a lineage record).

#include <span>
#include <vector>

#include "core/text/json.h"
#include "core/report/ledger.h"

namespace porterly::core {

Json entry_json(const Entry& entry);
Json entries_json(std::span<const Entry> entries);
Json group_json(const Group& group);
Json summary_json(const Summary& summary);
Json ledger_json(const Ledger& ledger);

// All three keys are required, others are skipped; element and fate must be one of their texts.
JsonResult<Entry> read_entry(const Json& value);
JsonResult<std::vector<Entry>> read_entries(const Json& value);

}  // namespace porterly::core
