// The parts of a combined document that grow with its records (notes,
// comments, list instances) and the deflating they go through on their way
// into the package. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_COMBINED_PARTS_H_
#define CORVANE_PLATFORM_WORD_COMBINED_PARTS_H_

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/word/combined_ids.h"

namespace corvane::word::combine {

// Raw deflate, at zlib's default level, of bytes handed over piece by piece;
// the deflate data go to `sink` in blocks as they are made. Throws
// std::bad_alloc when the compressor cannot be set up.
class StreamDeflater : public pugi::xml_writer {
 public:
  using Sink = std::function<void(const char* data, size_t size)>;
  StreamDeflater() = default;
  ~StreamDeflater() override;
  StreamDeflater(const StreamDeflater&) = delete;
  StreamDeflater& operator=(const StreamDeflater&) = delete;

  void Start(Sink sink);
  void write(const void* data, size_t size) override;
  void Write(std::string_view s) { write(s.data(), s.size()); }
  void Finish();

  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }
  uint64_t compressed_size() const { return compressed_; }

 private:
  void Run(int flush);

  z_stream zs_{};
  bool ready_ = false;
  Sink sink_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  uint64_t compressed_ = 0;
  std::vector<unsigned char> block_;
};

// The text of `doc` serialized, cut where `marker` (a processing instruction
// placed in it) stands: what comes before it and what comes after.
void SplitAtMarker(pugi::xml_document& doc, pugi::xml_node marker, std::string* head,
                   std::string* tail);

// A part that records add to between its template's head and tail, deflated
// into an unnamed temporary file as it grows.
class GrowingPart {
 public:
  GrowingPart() = default;
  ~GrowingPart();
  GrowingPart(const GrowingPart&) = delete;
  GrowingPart& operator=(const GrowingPart&) = delete;

  // Throws kErrSaveFailed naming `file_name` when no temporary file can be made.
  void Start(const std::string& head, std::string tail, const std::string& file_name);
  StreamDeflater& out() { return deflater_; }
  // Writes the tail and ends the deflate data.
  void Finish();
  // The deflate data, in blocks; throws kErrSaveFailed when they cannot be read back.
  void ReadBack(const std::function<void(const char* data, size_t size)>& each);

 private:
  std::FILE* file_ = nullptr;
  std::string tail_;
  std::string file_name_;
  StreamDeflater deflater_;
};

// Notes (w:footnote, w:endnote) or comments (w:comment) of a template, by id:
// a record's copies of the ones it refers to join the part under new ids.
class NotesPart {
 public:
  // Parses the part (`content`, named `part` in the template at `path`).
  NotesPart(const std::string& content, const std::string& part, const std::string& path,
            const char* item);
  const PartNames& names() const { return names_; }
  // The highest ids its items and their content use.
  const IdMaxima& maxima() const { return maxima_; }
  // Starts the part as the template has it; records' copies follow.
  void Start(const std::string& file_name) { part_.Start(head_, tail_, file_name); }
  // Appends a copy of the item `id` under `id + shift` with `renumber` applied
  // to its content. Ids the template does not have are passed over.
  void AppendCopy(long long id, long long shift, RecordRenumberer* renumber);
  GrowingPart& part() { return part_; }

 private:
  pugi::xml_document doc_;
  PartNames names_;
  IdMaxima maxima_;
  std::unordered_map<long long, pugi::xml_node> by_id_;
  std::string head_, tail_;
  GrowingPart part_;
};

// The list instances (w:num) of a template's numbering part, with those that
// make each record's lists start again added after them.
class ListInstances {
 public:
  ListInstances(const std::string& content, const std::string& part, const std::string& path);
  void Start(const std::string& file_name) { part_.Start(head_, tail_, file_name); }
  // A new instance of the list `num_id` (as written in a paragraph) whose levels
  // all start again; "" gives `num_id` back for an id the template lacks.
  std::string Restart(const std::string& num_id);
  GrowingPart& part() { return part_; }

 private:
  pugi::xml_document doc_;
  PartNames names_;
  // numId -> the w:num; abstractNumId -> the level starts it sets.
  std::unordered_map<std::string, pugi::xml_node> nums_;
  std::unordered_map<std::string, std::map<int, std::string>> level_starts_;
  long long next_id_ = 1;
  std::string head_, tail_;
  std::string buffer_;
  GrowingPart part_;
};

}  // namespace corvane::word::combine

#endif  // CORVANE_PLATFORM_WORD_COMBINED_PARTS_H_
