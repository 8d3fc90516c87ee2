#pragma once
// Ledger entries printed as words when a comparison fails.

#include <ostream>

#include "core/report/ledger.h"

namespace porterly::core {

inline void PrintTo(const Entry& entry, std::ostream* out) {
    *out << "{" << element_text(entry.element) << ", " << fate_text(entry.fate) << ", \"" << entry.plain << "\"}";
}

}  // namespace porterly::core
