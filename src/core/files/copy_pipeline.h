#pragma once
// Writes a stream of pieces to files on a second thread, so that whoever fills the pieces (the
// streaming hash) and the writing overlap instead of taking turns. One pipeline serves a whole
// series of copies: the files are written one after the other by one writer, with one set of
// pieces, and the next file is read while the last pieces of the one before are still written.
// Pieces of 128 KiB, sixteen in flight: small enough to stay in the processor's cache, enough to
// ride out a late wake-up of either thread on a busy machine. Until a file needs a second piece,
// and whenever no thread can be started, the pieces are written on the caller's thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "platform/file_descriptor.h"

namespace porterly::core {

class CopyPipeline {
public:
    static constexpr std::size_t piece_size = 131'072;
    static constexpr std::size_t piece_count = 16;
    static constexpr std::size_t wake_batch = piece_count / 2;
    static constexpr std::uint64_t writeback_step = 16 * 1'048'576;

    // The first failure: which file (counted from 0 in the order begun) and its errno. After it
    // nothing more is written.
    struct Fault {
        std::size_t file = 0;
        int error = 0;
        bool operator==(const Fault&) const = default;
    };
    // Runs once every piece of a file is written, with the file still open; 0 or an errno.
    using FileDone = std::move_only_function<int(int fd)>;

    // With `early_writeback`, the device is asked to write each file's pieces every few MiB, for
    // copies that are flushed soon after: the flush then waits for little.
    explicit CopyPipeline(bool early_writeback = false);
    // Abandons what is still queued, waits for the writer, closes the files it still holds.
    ~CopyPipeline();
    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    // Pieces submitted from now on are written to `target`, kept open until its file ends.
    void begin_file(platform::FileDescriptor target);
    // The next free piece to fill (waits while all are in flight), or the first failure.
    std::expected<std::span<std::uint8_t>, Fault> acquire();
    // Hands the first `filled` bytes of the acquired piece to the writer.
    void submit(std::size_t filled);
    // Ends the current file: once its pieces are written, `done` runs and the file is closed (a
    // failed close is the file's failure). After a failure files are closed without `done`.
    void end_file(FileDone done = {});
    // Waits until every file handed over is written and closed; the first failure, if any.
    std::expected<void, Fault> finish();

private:
    struct Job {
        std::optional<std::size_t> piece;  // a piece to write, or else the end of a file
        std::size_t bytes = 0;
        std::size_t file = 0;
        int fd = -1;
        platform::FileDescriptor ending;  // the file a file's end closes
        FileDone done;
    };

    // Writes a piece or ends a file; the errno of what failed, or 0.
    int run(Job& job);
    void hand_over(Job job);
    // Under the lock: wakes a sleeping writer that has work.
    void wake_writer();
    void write_jobs();

    std::vector<std::unique_ptr<std::uint8_t[]>> buffers_;
    std::size_t current_piece_ = 0;
    platform::FileDescriptor current_file_;
    std::size_t files_begun_ = 0;
    std::size_t pieces_of_file_ = 0;

    bool early_writeback_ = false;
    // The writer's own: how much of the file it writes now is written, and handed to the device.
    std::size_t written_file_ = 0;
    std::uint64_t file_written_ = 0;
    std::uint64_t file_written_back_ = 0;

    std::mutex lock_;
    std::condition_variable work_;  // the writer waits here
    std::condition_variable room_;  // the caller waits here
    bool writer_asleep_ = false;
    bool caller_waiting_ = false;
    std::deque<std::size_t> free_;
    std::deque<Job> queued_;
    std::size_t unfinished_ = 0;  // jobs queued or being run
    bool abandoned_ = false;
    std::optional<Fault> fault_;
    bool writes_here_ = false;  // no writer thread could be started
    std::thread writer_;
};

}  // namespace porterly::core
