#pragma once
// The hidden workspace a publication builds in beside its output, the lease that keeps other
// processes out of it, and the process-wide observer that learns where it is.

#include <filesystem>
#include <optional>

#include "core/publication/publication_records.h"
#include "core/errors/result.h"
#include "platform/file_descriptor.h"

namespace porterly::core {

// An exclusive advisory lock on a workspace's "lease"; closing the file releases it.
class Lease {
public:
    Lease() = default;
    explicit Lease(int fd) : file_(fd) {}

    bool is_open() const { return file_.is_open(); }
    void close() { file_.reset(); }

private:
    platform::FileDescriptor file_;
};

// Sets the path every later publication writes its pointer to; a second call is refused.
Status install_publication_observer(const std::filesystem::path& pointer_path);
std::optional<std::filesystem::path> publication_observer();

// A new ".porterly-job-XXXXXX" folder in `parent`.
Result<std::filesystem::path> create_hidden_workspace(const std::filesystem::path& parent);

// Creates "lease" in a new workspace and locks it without waiting.
Result<Lease> take_new_lease(const std::filesystem::path& workspace);

struct OpenPublication {
    std::filesystem::path workspace;
    Lease lease;
};

// The start every publication shares: the workspace in `parent`, its lease, the first journal
// and, when the observer is set, the pointer. When a step fails the workspace is removed again:
// nothing points to it yet that could finish it.
Result<OpenPublication> open_publication(const std::filesystem::path& parent, const Journal& first_journal);

// Removes the workspace of a publication that failed before its commit and closes the lease.
// A removal failure is added to the detail. Once the workspace is gone, a problem that would send
// the user to recovery becomes a plain refusal: there is nothing left to recover.
Problem cleanup_working_folder(const std::filesystem::path& workspace, Lease& lease, Problem problem);

}  // namespace porterly::core
