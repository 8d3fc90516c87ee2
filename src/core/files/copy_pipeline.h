#pragma once
// Writes a stream of pieces to a file on a second thread, so that whoever fills the pieces (the
// streaming hash) and the writing overlap instead of taking turns. Pieces of 128 KiB, sixteen in
// flight: small enough to stay in the processor's cache, enough to ride out a late wake-up of
// either thread on a busy machine. A stream that fits one piece is written on the caller's thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <utility>
#include <vector>

namespace porterly::core {

class CopyPipeline {
public:
    static constexpr std::size_t piece_size = 131'072;
    static constexpr std::size_t piece_count = 16;

    explicit CopyPipeline(int fd);
    // Abandons what is still queued and waits for the writer.
    ~CopyPipeline();
    CopyPipeline(const CopyPipeline&) = delete;
    CopyPipeline& operator=(const CopyPipeline&) = delete;

    // The next free piece to fill (waits while all are in flight), or the errno of a failed write.
    std::expected<std::span<std::uint8_t>, int> acquire();
    // Hands the first `filled` bytes of the acquired piece to the writer; `last` ends the stream.
    void submit(std::size_t filled, bool last);
    // Waits until every submitted piece is written; the errno of the first failed write, if any.
    std::expected<void, int> finish();

private:
    void write_pieces();

    int fd_;
    std::vector<std::unique_ptr<std::uint8_t[]>> buffers_;
    std::size_t current_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::size_t> free_;
    std::deque<std::pair<std::size_t, std::size_t>> queued_;  // piece, bytes
    bool closing_ = false;
    bool abandoned_ = false;
    int error_ = 0;
    bool writes_here_ = false;  // no writer thread could be started
    std::thread writer_;
};

}  // namespace porterly::core
