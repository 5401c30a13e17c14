#include "platform/word/deflate_stream.h"

#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>

namespace corvane::word {

namespace {

// Room the output is given before each call of the compressor.
constexpr size_t kMinRoom = size_t{64} << 10;
// The compressor counts its input in 32 bits.
constexpr size_t kMaxPiece = size_t{1} << 30;

}  // namespace

DeflateStream::~DeflateStream() {
  if (zs_ready_) deflateEnd(&zs_);
}

void DeflateStream::Start(MappedBuffer* out) {
  if (!zs_ready_) {
    // Raw deflate (no zlib header), 32 KiB window, zlib's default level and memory.
    if (deflateInit2(&zs_, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    zs_ready_ = true;
  } else {
    deflateReset(&zs_);
  }
  out_ = out;
  out_->clear();
  crc_ = 0;
  total_ = 0;
}

void DeflateStream::Write(const char* data, size_t size) {
  while (size > 0) {
    size_t n = std::min(size, kMaxPiece);
    crc_ = static_cast<uint32_t>(libdeflate_crc32(crc_, data, n));
    total_ += n;
    Deflate(data, n, Z_NO_FLUSH);
    data += n;
    size -= n;
  }
}

void DeflateStream::Finish(uint32_t* crc, uint64_t* size) {
  Deflate(nullptr, 0, Z_FINISH);
  *crc = crc_;
  *size = total_;
}

void DeflateStream::Deflate(const char* data, size_t size, int flush) {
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
