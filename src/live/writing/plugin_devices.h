#pragma once
// Effect plug-ins placed on the tracks of a written set as VST3 plug-in devices: the device names
// the plug-in by its class identifier and name, and Live loads it with its default settings.

#include <span>
#include <vector>

#include "core/errors/result.h"
#include "core/model/session_model.h"
#include "core/report/ledger.h"
#include "live/container/live_document.h"

namespace porterly::live {

// A VST3 effect whose identifier is 32 hexadecimal digits once "-", "{" and "}" are dropped.
bool is_live_vst3_effect(const core::PluginEntry& entry);

// Appends a device for each accepted entry of each chain to its track's devices; the chain's
// track is an index into `LiveSet/Tracks`.
core::Status add_live_plugin_devices(Element live_set, std::span<const core::PluginChain> chains,
                                     std::vector<core::Entry>& notes);

}  // namespace porterly::live
