#include "core/files/copy_pipeline.h"

#include <mutex>
#include <system_error>
#include <vector>

#include "platform/files.h"

namespace porterly::core {

namespace {

// Pieces left by finished copies, taken by the next: a conversion's copies share their buffers
// instead of mapping fresh memory (and faulting it in) for every file. A few copies' worth is kept.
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

CopyPipeline::CopyPipeline(int fd) : fd_(fd) {
    for (std::size_t i = 0; i < piece_count; ++i) {
        buffers_.push_back(take_piece());
        free_.push_back(i);
    }
}

CopyPipeline::~CopyPipeline() {
    if (writer_.joinable()) {
        {
            std::lock_guard guard(lock_);
            closing_ = true;
            abandoned_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    return_pieces(buffers_);
}

std::expected<std::span<std::uint8_t>, int> CopyPipeline::acquire() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [this] { return !free_.empty() || error_ != 0; });
    if (error_ != 0) return std::unexpected(error_);
    current_ = free_.front();
    free_.pop_front();
    return std::span<std::uint8_t>(buffers_[current_].get(), piece_size);
}

void CopyPipeline::submit(std::size_t filled, bool last) {
    // A stream that fits one piece is not worth a thread. When no thread can be started (the
    // process is at its limit), the pieces are written here, one after the other.
    if (!writer_.joinable() && !last && !writes_here_) {
        try {
            writer_ = std::thread([this] { write_pieces(); });
        } catch (const std::system_error&) {
            writes_here_ = true;
        }
    }
    if (!writer_.joinable()) {
        if (auto written = platform::write_all(fd_, buffers_[current_].get(), filled); !written)
            error_ = written.error();
        free_.push_back(current_);
        return;
    }
    {
        std::lock_guard guard(lock_);
        queued_.emplace_back(current_, filled);
    }
    changed_.notify_all();
}

std::expected<void, int> CopyPipeline::finish() {
    if (writer_.joinable()) {
        {
            std::lock_guard guard(lock_);
            closing_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    if (error_ != 0) return std::unexpected(error_);
    return {};
}

void CopyPipeline::write_pieces() {
    std::unique_lock guard(lock_);
    while (true) {
        changed_.wait(guard, [this] { return !queued_.empty() || closing_; });
        if (queued_.empty() || abandoned_) return;
        auto [piece, bytes] = queued_.front();
        queued_.pop_front();
        bool failed = error_ != 0;
        guard.unlock();
        int error = 0;
        if (!failed) {
            if (auto written = platform::write_all(fd_, buffers_[piece].get(), bytes); !written) error = written.error();
        }
        guard.lock();
        if (error != 0 && error_ == 0) error_ = error;
        free_.push_back(piece);
        changed_.notify_all();
    }
}

}  // namespace porterly::core
