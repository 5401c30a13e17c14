// Raw deflate, at zlib's default level, of bytes handed over in pieces, done on a
// thread of its own while the pieces are still being produced. Internal to
// platform/word.
#ifndef CORVANE_PLATFORM_WORD_DEFLATE_STREAM_H_
#define CORVANE_PLATFORM_WORD_DEFLATE_STREAM_H_

#include <zlib.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/word/mapped_buffer.h"

namespace corvane::word {

// One stream at a time; reused from one stream to the next (the compressor's
// state and the chunks are kept). Every member is called from one thread, the
// producer's.
class DeflateStream {
 public:
  DeflateStream() = default;
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Starts a stream whose deflate data go to `out`, emptied first, which only the
  // stream's thread touches until Finish or Abandon returns. Abandons a stream
  // left unfinished. Throws std::system_error when no thread can be started and
  // std::bad_alloc when the compressor cannot be set up; no stream runs then.
  void Start(MappedBuffer* out);
  // Queues `size` bytes that must stay as they are until Finish or Abandon
  // returns.
  void Push(const char* data, size_t size);
  // Copies bytes into the stream's own chunks, each queued when full; waits while
  // every chunk is queued.
  void Write(const char* data, size_t size);
  // Waits until every byte queued is deflated and the stream is ended. Gives the
  // CRC-32 and the count of the bytes handed over. Rethrows what stopped the
  // thread (std::bad_alloc when `out` could not grow); `out` holds garbage then.
  void Finish(uint32_t* crc, uint64_t* size);
  // Stops the thread, leaving the stream unended and `out` with garbage.
  void Abandon() noexcept;

  bool running() const { return thread_.joinable(); }

 private:
  struct Piece {
    const char* data;
    size_t size;
    int chunk;  // the chunk it is, or -1 for bytes pushed from outside
    bool last;  // ends the stream
  };

  void Queue(const Piece& piece);
  void QueueChunk();
  void Run();
  void Deflate(const char* data, size_t size, int flush);

  z_stream zs_{};
  bool zs_ready_ = false;
  MappedBuffer* out_ = nullptr;
  std::thread thread_;

  std::mutex mu_;
  std::condition_variable queued_;  // to the thread: a piece, or stop
  std::condition_variable freed_;   // to the producer: a chunk is free again
  std::deque<Piece> queue_;
  std::vector<int> free_;
  bool stop_ = false;

  std::vector<std::unique_ptr<char[]>> chunks_;
  int current_ = -1;  // the chunk being filled, or -1
  size_t used_ = 0;   // bytes in it

  // The thread's, read by the producer only after joining it.
  uint32_t crc_ = 0;
  uint64_t total_ = 0;
  std::exception_ptr error_;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_DEFLATE_STREAM_H_
