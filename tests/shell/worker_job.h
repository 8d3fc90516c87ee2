#pragma once
// One job for a worker: its request written into the job folder, the worker run on it, and the
// reply it left read back.

#include <gtest/gtest.h>

#include <filesystem>

#include "desktop/records/reply.h"
#include "desktop/records/request.h"
#include "support/temp_dir.h"
#include "support/porterly_process.h"

namespace porterly::testing {

inline void write_job_request(const std::filesystem::path& job, const desktop::Request& request) {
    std::filesystem::create_directories(job);
    write_file(job / "request.json", desktop::write_request_json(request).value());
}

// The reply the worker left; a failure reply, with the test failed, when there is none to read.
inline desktop::Reply read_job_reply(const std::filesystem::path& job) {
    auto reply = desktop::parse_reply(read_file(job / "reply.json"));
    EXPECT_TRUE(reply) << reply.error();
    return reply ? std::move(*reply) : desktop::Reply{desktop::Reply::Failed{}};
}

// Writes the request, runs a worker on the job to its end and answers its reply.
inline desktop::Reply run_job(const std::filesystem::path& job, const desktop::Request& request) {
    write_job_request(job, request);
    const ProcessRun run = run_worker(job);
    EXPECT_EQ(run.status, 0) << run.err;
    return read_job_reply(job);
}

}  // namespace porterly::testing
