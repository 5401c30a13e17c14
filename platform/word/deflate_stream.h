// Raw deflate, at zlib's default level, of bytes handed over in pieces as they
// are produced. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_DEFLATE_STREAM_H_
#define CORVANE_PLATFORM_WORD_DEFLATE_STREAM_H_

#include <zlib.h>

#include <cstddef>
#include <cstdint>

#include "platform/word/mapped_buffer.h"

namespace corvane::word {

// One stream at a time, reused from one stream to the next (the compressor's
// state is kept). Runs on the caller's thread.
class DeflateStream {
 public:
  DeflateStream() = default;
  ~DeflateStream();
  DeflateStream(const DeflateStream&) = delete;
  DeflateStream& operator=(const DeflateStream&) = delete;

  // Starts a stream whose deflate data go to `out`, emptied first; a stream left
  // unfinished is dropped. Throws std::bad_alloc when the compressor cannot be
  // set up.
  void Start(MappedBuffer* out);
  // Deflates the next bytes. Throws std::bad_alloc when `out` cannot grow; the
  // stream is then unusable until the next Start.
  void Write(const char* data, size_t size);
  // Ends the stream. Gives the CRC-32 and the count of the bytes written.
  void Finish(uint32_t* crc, uint64_t* size);

 private:
  void Deflate(const char* data, size_t size, int flush);

  z_stream zs_{};
  bool zs_ready_ = false;
  MappedBuffer* out_ = nullptr;
  uint32_t crc_ = 0;
  uint64_t total_ = 0;
};

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_DEFLATE_STREAM_H_
