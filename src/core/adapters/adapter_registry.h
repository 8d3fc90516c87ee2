#pragma once
// The formats the program knows: the editions table and one reader and one writer per format,
// found by format id. Built for one task and dropped. The core defines the registry but knows
// no format; the formats layer fills it (formats/registry.h).

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/adapters/adapters.h"
#include "core/adapters/capabilities.h"

namespace porterly::core {

// Ordered by the bytes of the id.
template <class Adapter>
using AdapterMap = std::map<std::string, std::unique_ptr<const Adapter>, std::less<>>;

struct AdapterRegistry {
    std::vector<Edition> editions;  // document order; empty when the document cannot be read
    AdapterMap<SourceAdapter> sources;
    AdapterMap<DestinationAdapter> destinations;
};

// A registry with the editions of `editions_document` (none when it cannot be read; no problem
// is raised) and no adapter yet.
AdapterRegistry new_adapter_registry(std::string_view editions_document);

// Keyed by the adapter's own format_id; a later adapter with the same id replaces the earlier.
void register_source_adapter(AdapterRegistry& registry, std::unique_ptr<const SourceAdapter> adapter);
void register_destination_adapter(AdapterRegistry& registry, std::unique_ptr<const DestinationAdapter> adapter);

// Exact, case-sensitive lookups; nullptr when the format is not there.
const SourceAdapter* find_source_adapter(const AdapterRegistry& registry, std::string_view format_id);
const DestinationAdapter* find_destination_adapter(const AdapterRegistry& registry, std::string_view format_id);

// For a caller that already found the id in the same map; an absent id is a programming fault.
template <class Adapter>
const Adapter& adapter_for_id(const AdapterMap<Adapter>& map, std::string_view format_id) {
    auto found = map.find(format_id);
    if (found == map.end()) {
        std::fprintf(stderr, "adapter_for_id: no adapter \"%.*s\"\n", static_cast<int>(format_id.size()),
                     format_id.data());
        std::abort();
    }
    return *found->second;
}

// Format ids in map order.
std::vector<std::string> source_format_ids(const AdapterRegistry& registry);
std::vector<std::string> destination_format_ids(const AdapterRegistry& registry);

// The smallest stated value of one limit over the given rows; none when no row states it.
std::optional<std::uint64_t> smallest_edition_limit(std::span<const Edition> editions,
                                                    std::optional<std::uint64_t> Edition::*limit);

}  // namespace porterly::core
