#include "job_fixtures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace porterly::testing {

void write_worker_script(const std::filesystem::path& path, std::string_view body) {
    // The shebang line lets the file run directly once chmod sets the execute bits, and the
    // trailing newline ends the body's last line.
    write_file(path, "#!/bin/sh\n" + std::string(body) + "\n");
    ::chmod(path.c_str(), 0755);
}

void make_job_folder(const std::filesystem::path& folder, const desktop::Request& request) {
    std::filesystem::create_directories(folder);
    // .value() throws when the request cannot be serialized, so the test fails here rather than
    // leaving a folder without a usable request.
    write_file(folder / "request.json", desktop::write_request_json(request).value());
}

void write_reply(const std::filesystem::path& file, const desktop::Reply& reply) {
    write_file(file, desktop::write_reply_json(reply).value());
}

desktop::Request convert_request(const std::filesystem::path& source, const std::filesystem::path& output) {
    return desktop::Request{desktop::Request::Convert{
        .from = "reaper", .to = "reaper", .source = source, .output = output, .revision = "0000000000000001-1"}};
}

desktop::Reply converted_reply(const std::filesystem::path& result) {
    return desktop::Reply{desktop::Reply::Converted{result, R"({"notice":"done"})"}};
}

LeaseHolder::LeaseHolder(const std::filesystem::path& lease) {
    int locked[2];
    int release[2];
    if (::pipe(locked) != 0 || ::pipe(release) != 0) throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ == 0) {
        ::close(locked[0]);
        ::close(release[1]);
        int fd = ::open(lease.c_str(), O_RDWR | O_CREAT, 0666);
        // The byte is 'y' only when both the open and the exclusive flock succeed; either failure
        // reports 'n', so the parent throws instead of waiting on a lock that was never taken.
        char done = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(locked[1], &done, 1) != 1) _exit(1);
        char ignored = 0;
        // The read blocks until the parent closes the write end, at which point it returns 0. That
        // keeps the lock held for the holder's lifetime, and exiting releases it.
        while (::read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    release_ = release[1];
    char done = 'n';
    // This waits for the child's single status byte; a failed read means the child ended before
    // reporting.
    bool read = ::read(locked[0], &done, 1) == 1;
    ::close(locked[0]);
    if (!read || done != 'y') throw std::runtime_error("the lease could not be locked");
}

LeaseHolder::~LeaseHolder() {
    ::close(release_);
    int status = 0;
    ::waitpid(child_, &status, 0);
}

bool refresh_until_reaped(desktop::Jobs& jobs) {
    // 12,000 attempts with a 10 ms sleep between them bound the wait at roughly 120 seconds.
    for (int attempt = 0; attempt < 12'000; ++attempt) {
        {
            // The guard lives only for one attempt, so the jobs lock is released during the sleep.
            auto guard = desktop::lock_jobs(jobs);
            desktop::refresh_running_job(guard);
            if (!guard->running) return true;
        }
        ::usleep(10'000);
    }
    return false;
}

}  // namespace porterly::testing
