#pragma once
// The origin record's JSON form, written into the handoff manifests.

#include "core/text/json.h"
#include "core/report/lineage.h"

namespace porterly::core {

// version, handoff_id, source_sha256, profile_schema, then parent only when present.
Json write_origin(const Origin& origin);
// Adds the member "origin" to a manifest object being written.
void write_origin_entry(const Origin& origin, Json& object);

}  // namespace porterly::core
