/*
 * Keeps each reader and writer in an ordered map keyed by its own format id, next to the editions
 * table read from a JSON document when the registry is made. Call new_adapter_registry first, then
 * the register functions fill the maps. A lookup returns a non-owning pointer that stays valid
 * while the registry lives, unless a later registration replaces that id.
 */
#include "core/adapters/adapter_registry.h"

#include <algorithm>
#include <utility>

namespace porterly::core {

namespace {

template <class Adapter>
std::vector<std::string> ids_of(const AdapterMap<Adapter>& map) {
    std::vector<std::string> ids;
    ids.reserve(map.size());
    for (const auto& entry : map) ids.push_back(entry.first);
    return ids;
}

// The map's std::less<> comparator is transparent, so the string_view is compared as it is, with
// no std::string key built for the lookup.
template <class Adapter>
const Adapter* find_in(const AdapterMap<Adapter>& map, std::string_view format_id) {
    auto found = map.find(format_id);
    return found == map.end() ? nullptr : found->second.get();
}

}  // namespace

AdapterRegistry new_adapter_registry(std::string_view editions_document) {
    AdapterRegistry registry;
    // An unreadable document leaves the list empty; every edition answer is then refused later,
    // while the adapters still work.
    if (auto file = parse_edition_file(editions_document)) registry.editions = std::move(file->editions);
    return registry;
}

void register_source_adapter(AdapterRegistry& registry, std::unique_ptr<const SourceAdapter> adapter) {
    // The id is copied into a string before ownership moves into the map. The adapter must not be
    // null, since it is dereferenced here.
    std::string id(adapter->format_id());
    registry.sources.insert_or_assign(std::move(id), std::move(adapter));
}

void register_destination_adapter(AdapterRegistry& registry, std::unique_ptr<const DestinationAdapter> adapter) {
    std::string id(adapter->format_id());
    registry.destinations.insert_or_assign(std::move(id), std::move(adapter));
}

const SourceAdapter* find_source_adapter(const AdapterRegistry& registry, std::string_view format_id) {
    return find_in(registry.sources, format_id);
}

const DestinationAdapter* find_destination_adapter(const AdapterRegistry& registry, std::string_view format_id) {
    return find_in(registry.destinations, format_id);
}

std::vector<std::string> source_format_ids(const AdapterRegistry& registry) { return ids_of(registry.sources); }

std::vector<std::string> destination_format_ids(const AdapterRegistry& registry) {
    return ids_of(registry.destinations);
}

// Example: rows stating 16, 8 and none for total_tracks give 8. A row with none is skipped, and a
// stated 0 beats any other value.
std::optional<std::uint64_t> smallest_edition_limit(std::span<const Edition> editions,
                                                    std::optional<std::uint64_t> Edition::*limit) {
    std::optional<std::uint64_t> smallest;
    for (const auto& edition : editions) {
        const auto& stated = edition.*limit;
        if (stated) smallest = smallest ? std::min(*smallest, *stated) : *stated;
    }
    return smallest;
}

}  // namespace porterly::core
