#pragma once
// The JSON forms of the comp records. The comp return compares two inventories byte for byte
// in their compact form, so the writer is deterministic: members in declared order, every
// member written, floats in the shortest form that reads back to the same value (a whole
// number keeps ".0"). The readers are lenient the way the handoff needs: members in any order,
// unknown members skipped, a JSON array accepted in place of an object (values in declared
// order), defaults only where a record names them.

#include <string>
#include <string_view>

#include "core/comp/comp_records.h"
#include "core/text/json_fwd.h"
#include "core/model/shared_checks.h"

namespace porterly::core {

// Compact (indent 0) or indented by `indent` spaces per level, no final newline.
std::string write_comp_inventory(const CompInventory& inventory, unsigned indent = 0);
std::string write_arrangement(const Arrangement& arrangement, unsigned indent = 2);

// Reads one value already parsed; errors are the reader's texts ("missing field `advisory`").
MessageResult<CompInventory> read_comp_inventory(const Json& value);
MessageResult<Arrangement> read_arrangement(const Json& value);
// Parses the text first; a repeated member is "duplicate field `{}`".
MessageResult<CompInventory> read_comp_inventory_text(std::string_view text);

}  // namespace porterly::core
