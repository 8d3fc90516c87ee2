#include "core/files/copy_pipeline.h"

#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace porterly::core {

namespace {

// Pieces left by finished pipelines, taken by the next: copies that each have a pipeline of their
// own (a publication's) reuse buffers instead of mapping fresh memory (and faulting it in) for
// every file. A few pipelines' worth is kept.
struct PiecePool {
    static constexpr std::size_t kept = 4 * CopyPipeline::piece_count;
    std::mutex lock;
    std::vector<std::unique_ptr<std::uint8_t[]>> pieces;
};

PiecePool& piece_pool() {
    static PiecePool pool;
    return pool;
}

std::unique_ptr<std::uint8_t[]> take_piece() {
    PiecePool& pool = piece_pool();
    {
        std::lock_guard guard(pool.lock);
        if (!pool.pieces.empty()) {
            auto piece = std::move(pool.pieces.back());
            pool.pieces.pop_back();
            return piece;
        }
    }
    return std::make_unique_for_overwrite<std::uint8_t[]>(CopyPipeline::piece_size);
}

void return_pieces(std::vector<std::unique_ptr<std::uint8_t[]>>& pieces) {
    PiecePool& pool = piece_pool();
    std::lock_guard guard(pool.lock);
    for (auto& piece : pieces)
        if (pool.pieces.size() < PiecePool::kept) pool.pieces.push_back(std::move(piece));
}

}  // namespace

CopyPipeline::CopyPipeline(bool early_writeback) : early_writeback_(early_writeback) {
    for (std::size_t i = 0; i < piece_count; ++i) {
        buffers_.push_back(take_piece());
        free_.push_back(i);
    }
}

CopyPipeline::~CopyPipeline() {
    if (writer_.joinable()) {
        {
            std::lock_guard guard(lock_);
            abandoned_ = true;
        }
        work_.notify_all();
        writer_.join();
    }
    return_pieces(buffers_);
}

void CopyPipeline::begin_file(platform::FileDescriptor target) {
    current_file_ = std::move(target);
    ++files_begun_;
    pieces_of_file_ = 0;
}

void CopyPipeline::wake_writer() {
    if (!writer_asleep_ || queued_.empty()) return;
    writer_asleep_ = false;
    work_.notify_one();
}

std::expected<std::span<std::uint8_t>, CopyPipeline::Fault> CopyPipeline::acquire() {
    std::unique_lock guard(lock_);
    if (free_.empty() && !fault_) {
        wake_writer();
        caller_waiting_ = true;
        room_.wait(guard, [this] { return !free_.empty() || fault_; });
        caller_waiting_ = false;
    }
    if (fault_) return std::unexpected(*fault_);
    current_piece_ = free_.front();
    free_.pop_front();
    return std::span<std::uint8_t>(buffers_[current_piece_].get(), piece_size);
}

void CopyPipeline::submit(std::size_t filled) {
    // A file's second piece is the first worth a thread. When none can be started (the process
    // is at its limit), the pieces are written here, one after the other.
    if (!writer_.joinable() && !writes_here_ && ++pieces_of_file_ > 1) {
        try {
            writer_ = std::thread([this] { write_jobs(); });
        } catch (const std::system_error&) {
            writes_here_ = true;
        }
    }
    hand_over(Job{current_piece_, filled, files_begun_ - 1, current_file_.get(), {}, {}});
}

void CopyPipeline::end_file(FileDone done) {
    int fd = current_file_.get();
    hand_over(Job{std::nullopt, 0, files_begun_ - 1, fd, std::move(current_file_), std::move(done)});
}

void CopyPipeline::hand_over(Job job) {
    if (writer_.joinable()) {
        std::lock_guard guard(lock_);
        queued_.push_back(std::move(job));
        ++unfinished_;
        // The writer is woken for a batch of pieces, not for each: on a busy machine every
        // wake-up may wait for a processor.
        if (queued_.size() >= wake_batch) wake_writer();
        return;
    }
    int error = fault_ ? 0 : run(job);
    if (error != 0 && !fault_) fault_ = Fault{job.file, error};
    if (job.piece) free_.push_back(*job.piece);
}

std::expected<void, CopyPipeline::Fault> CopyPipeline::finish() {
    std::unique_lock guard(lock_);
    if (unfinished_ != 0) {
        wake_writer();
        caller_waiting_ = true;
        room_.wait(guard, [this] { return unfinished_ == 0; });
        caller_waiting_ = false;
    }
    if (fault_) return std::unexpected(*fault_);
    return {};
}

int CopyPipeline::run(Job& job) {
    if (job.piece) {
        auto written = platform::write_all(job.fd, buffers_[*job.piece].get(), job.bytes);
        if (!written) return written.error();
        if (job.file != written_file_) {
            written_file_ = job.file;
            file_written_ = 0;
            file_written_back_ = 0;
        }
        file_written_ += job.bytes;
        // The device writes a file's earlier pieces while later ones are copied, so that the
        // flush at the end waits for little and the file never holds many dirty pages.
        if (early_writeback_ && file_written_ - file_written_back_ >= writeback_step) {
            platform::start_writeback(job.fd, file_written_back_, file_written_ - file_written_back_);
            file_written_back_ = file_written_;
        }
        return 0;
    }
    if (job.done) {
        if (int error = job.done(job.fd); error != 0) return error;
    }
    auto closed = platform::close_file(job.ending.release());
    return closed ? 0 : closed.error();
}

void CopyPipeline::write_jobs() {
    std::unique_lock guard(lock_);
    while (true) {
        if (queued_.empty()) {
            writer_asleep_ = true;
            work_.wait(guard, [this] { return !writer_asleep_ || abandoned_; });
        }
        if (abandoned_) return;
        Job job = std::move(queued_.front());
        queued_.pop_front();
        bool failed = fault_.has_value();
        guard.unlock();
        int error = failed ? 0 : run(job);
        job.ending = {};
        job.done = {};
        guard.lock();
        if (error != 0 && !fault_) fault_ = Fault{job.file, error};
        if (job.piece) free_.push_back(*job.piece);
        --unfinished_;
        // Like the writer, the caller is woken for a batch of free pieces, not for each.
        if (caller_waiting_ && (free_.size() >= wake_batch || queued_.empty() || fault_)) room_.notify_one();
    }
}

}  // namespace porterly::core
