#pragma once
// Publishing a finished copy whose files are known in advance: everything is written into a
// hidden workspace beside the output, journalled and synchronised, and moved into place with
// one rename that never replaces anything. The user's original is only ever read.

#include <filesystem>
#include <functional>

#include "core/publication/publication_records.h"
#include "core/errors/result.h"

namespace porterly::core {

// Runs once, after the payload is complete and durable and just before the commit.
using PreCommitCheck = std::function<Status()>;

// On success `output` holds the payload and the workspace is gone.
Status publish_conversion(const std::filesystem::path& output, const Payload& payload,
                          const PreCommitCheck& check = {});
Status publish_without_check(const std::filesystem::path& output, const Payload& payload);

// Every path valid, no two equal when lower-cased, none inside another that is a file.
Status check_payload_paths(const Payload& payload);

}  // namespace porterly::core
