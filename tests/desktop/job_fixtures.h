#pragma once
// Hand-made job folders, stand-in worker executables and a process that holds a worker lease,
// for the tests of the desktop side of a job.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "desktop/jobs/running_job.h"

namespace porterly::testing {

// A shell script made executable; it is run as `<script> --worker <job folder>`.
void write_worker_script(const std::filesystem::path& path, std::string_view body);

// A job folder with its "request.json" and, when given, its "reply.json".
void make_job_folder(const std::filesystem::path& folder, const desktop::Request& request);
void write_reply(const std::filesystem::path& file, const desktop::Reply& reply);

desktop::Request convert_request(const std::filesystem::path& source, const std::filesystem::path& output);
desktop::Reply converted_reply(const std::filesystem::path& result);

// Another process holding an exclusive lock on a lease file (created when missing) until this
// object goes.
class LeaseHolder {
public:
    explicit LeaseHolder(const std::filesystem::path& lease);
    ~LeaseHolder();
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;

private:
    pid_t child_ = -1;
    int release_ = -1;
};

// Refreshes until the running job has been reaped; false when that did not happen within a
// generous bound (a hung stand-in worker).
bool refresh_until_reaped(desktop::Jobs& jobs);

}  // namespace porterly::testing
