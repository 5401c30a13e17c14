#include "platform/word/deflate_stream.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <stdexcept>

namespace corvane::word {

namespace {

// Three chunks of 64 KiB: one filling, one deflating, one queued between them.
constexpr size_t kChunkSize = size_t{64} << 10;
constexpr int kChunks = 3;
// Room the output is given before each call of the compressor.
constexpr size_t kMinRoom = size_t{64} << 10;

}  // namespace

DeflateStream::~DeflateStream() {
  Abandon();
  if (zs_ready_) deflateEnd(&zs_);
}

void DeflateStream::Start(MappedBuffer* out) {
  Abandon();
  if (!zs_ready_) {
    // Raw deflate (no zlib header), 32 KiB window, zlib's default level and memory.
    if (deflateInit2(&zs_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    zs_ready_ = true;
  } else {
    deflateReset(&zs_);
  }
  if (chunks_.empty()) {
    for (int i = 0; i < kChunks; ++i) chunks_.emplace_back(new char[kChunkSize]);
  }
  out_ = out;
  out_->clear();
  queue_.clear();
  free_.clear();
  for (int i = 0; i < kChunks; ++i) free_.push_back(i);
  current_ = -1;
  used_ = 0;
  stop_ = false;
  crc_ = 0;
  total_ = 0;
  error_ = nullptr;
  thread_ = std::thread(&DeflateStream::Run, this);
}

void DeflateStream::Push(const char* data, size_t size) {
  if (size > 0) Queue(Piece{data, size, -1, false});
}

void DeflateStream::Write(const char* data, size_t size) {
  while (size > 0) {
    if (current_ < 0) {
      std::unique_lock<std::mutex> lock(mu_);
      freed_.wait(lock, [this] { return !free_.empty(); });
      current_ = free_.back();
      free_.pop_back();
      used_ = 0;
    }
    size_t n = std::min(size, kChunkSize - used_);
    std::memcpy(chunks_[current_].get() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
    if (used_ == kChunkSize) QueueChunk();
  }
}

void DeflateStream::Finish(uint32_t* crc, uint64_t* size) {
  if (current_ >= 0) QueueChunk();
  Queue(Piece{nullptr, 0, -1, true});
  thread_.join();
  if (error_) std::rethrow_exception(error_);
  *crc = crc_;
  *size = total_;
}

void DeflateStream::Abandon() noexcept {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  queued_.notify_one();
  thread_.join();
  queue_.clear();
  current_ = -1;
}

void DeflateStream::QueueChunk() {
  Queue(Piece{chunks_[current_].get(), used_, current_, false});
  current_ = -1;
  used_ = 0;
}

void DeflateStream::Queue(const Piece& piece) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    queue_.push_back(piece);
  }
  queued_.notify_one();
}

void DeflateStream::Run() {
  for (;;) {
    Piece piece;
    {
      std::unique_lock<std::mutex> lock(mu_);
      queued_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (stop_) return;
      piece = queue_.front();
      queue_.pop_front();
    }
    // After a failure the pieces are still taken, and their chunks freed, so that
    // the producer never waits for a chunk that does not come back.
    if (!error_) {
      try {
        if (piece.last) {
          Deflate(nullptr, 0, Z_FINISH);
        } else {
          crc_ = static_cast<uint32_t>(libdeflate_crc32(crc_, piece.data, piece.size));
          total_ += piece.size;
          Deflate(piece.data, piece.size, Z_NO_FLUSH);
        }
      } catch (...) {
        error_ = std::current_exception();
      }
    }
    if (piece.last) return;
    if (piece.chunk >= 0) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        free_.push_back(piece.chunk);
      }
      freed_.notify_one();
    }
  }
}

void DeflateStream::Deflate(const char* data, size_t size, int flush) {
  // Pieces are at most a few megabytes; the compressor counts input in 32 bits.
  zs_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  zs_.avail_in = static_cast<uInt>(size);
  for (;;) {
    if (out_->capacity() - out_->size() < kMinRoom) out_->Reserve(out_->size() + kMinRoom);
    size_t room = std::min<size_t>(out_->capacity() - out_->size(), UINT_MAX);
    zs_.next_out = reinterpret_cast<Bytef*>(out_->data() + out_->size());
    zs_.avail_out = static_cast<uInt>(room);
    int r = deflate(&zs_, flush);
    out_->set_size(out_->size() + (room - zs_.avail_out));
    if (r == Z_STREAM_END) return;
    if (r != Z_OK && r != Z_BUF_ERROR) throw std::logic_error("deflate failed");
    if (flush != Z_FINISH && zs_.avail_in == 0 && zs_.avail_out > 0) return;
  }
}

}  // namespace corvane::word
