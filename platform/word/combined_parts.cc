#include "platform/word/combined_parts.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "platform/word/package.h"
#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"

namespace corvane::word::combine {

namespace {

constexpr size_t kBlockBytes = size_t{1} << 16;
// Levels a list has: 0 to 8.
constexpr int kListLevels = 9;

struct StringWriter : pugi::xml_writer {
  std::string* out;
  explicit StringWriter(std::string* o) : out(o) {}
  void write(const void* data, size_t size) override {
    out->append(static_cast<const char*>(data), size);
  }
};

void AppendEscaped(std::string* out, const char* s) {
  for (; *s; ++s) {
    switch (*s) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      default:
        *out += *s;
    }
  }
}

}  // namespace

StreamDeflater::~StreamDeflater() {
  if (ready_) deflateEnd(&zs_);
}

void StreamDeflater::Start(Sink sink) {
  if (!ready_) {
    if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::bad_alloc();
    }
    ready_ = true;
  } else {
    deflateReset(&zs_);
  }
  block_.resize(kBlockBytes);
  sink_ = std::move(sink);
  crc_ = static_cast<uint32_t>(crc32(0, nullptr, 0));
  size_ = 0;
  compressed_ = 0;
}

void StreamDeflater::write(const void* data, size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    uInt n = static_cast<uInt>(std::min<size_t>(size, 1u << 30));
    crc_ = static_cast<uint32_t>(crc32(crc_, p, n));
    size_ += n;
    zs_.next_in = const_cast<Bytef*>(p);
    zs_.avail_in = n;
    Run(Z_NO_FLUSH);
    p += n;
    size -= n;
  }
}

void StreamDeflater::Finish() {
  zs_.next_in = nullptr;
  zs_.avail_in = 0;
  Run(Z_FINISH);
}

void StreamDeflater::Run(int flush) {
  for (;;) {
    zs_.next_out = block_.data();
    zs_.avail_out = static_cast<uInt>(block_.size());
    int r = deflate(&zs_, flush);
    if (r == Z_STREAM_ERROR) throw std::bad_alloc();
    size_t made = block_.size() - zs_.avail_out;
    if (made) {
      compressed_ += made;
      sink_(reinterpret_cast<const char*>(block_.data()), made);
    }
    if (flush == Z_FINISH ? r == Z_STREAM_END : zs_.avail_in == 0 && zs_.avail_out != 0) break;
  }
}

void SplitAtMarker(pugi::xml_document& doc, pugi::xml_node marker, std::string* head,
                   std::string* tail) {
  pugi::xml_node decl = doc.first_child();
  if (decl.type() == pugi::node_declaration && decl.attribute("encoding")) {
    decl.attribute("encoding").set_value("UTF-8");
  }
  std::string text;
  StringWriter writer(&text);
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  const std::string mark = std::string("<?") + marker.name() + "?>";
  size_t at = text.find(mark);
  *head = text.substr(0, at);
  *tail = at == std::string::npos ? std::string() : text.substr(at + mark.size());
}

GrowingPart::~GrowingPart() {
  if (file_) std::fclose(file_);
}

void GrowingPart::Start(const std::string& head, std::string tail, const std::string& file_name) {
  file_name_ = file_name;
  file_ = std::tmpfile();
  if (!file_) {
    ThrowSaveError(file_name,
                   std::string("no temporary file can be made (") + std::strerror(errno) + ")");
  }
  tail_ = std::move(tail);
  deflater_.Start([this](const char* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) != size) {
      ThrowSaveError(file_name_, std::string("a temporary file cannot be written (") +
                                     std::strerror(errno) + ")");
    }
  });
  deflater_.Write(head);
}

void GrowingPart::Finish() {
  deflater_.Write(tail_);
  deflater_.Finish();
  if (std::fflush(file_) != 0) {
    ThrowSaveError(file_name_, std::string("a temporary file cannot be written (") +
                                   std::strerror(errno) + ")");
  }
}

void GrowingPart::ReadBack(const std::function<void(const char* data, size_t size)>& each) {
  std::rewind(file_);
  std::vector<char> block(kBlockBytes);
  uint64_t left = deflater_.compressed_size();
  while (left > 0) {
    size_t n = std::fread(block.data(), 1, std::min<uint64_t>(left, block.size()), file_);
    if (n == 0) ThrowSaveError(file_name_, "a temporary file cannot be read back");
    each(block.data(), n);
    left -= n;
  }
}

NotesPart::NotesPart(const std::string& content, const std::string& part, const std::string& path,
                     const char* item) {
  opc::ParsePart(&doc_, content, part, path, kPartParseFlags);
  pugi::xml_node root = doc_.document_element();
  names_ = PartNames(root);
  const std::string id = names_.W("id");
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (names_.WordLocal(c.name()) != item) continue;
    long long value = 0;
    if (pugi::xml_attribute a = c.attribute(id.c_str())) {
      value = a.as_llong(-1);
      if (value >= 0) by_id_.emplace(value, c);
    }
  }
  ScanIds(root, names_, &maxima_);
  pugi::xml_node marker = root.append_child(pugi::node_pi);
  marker.set_name("corvane-records");
  SplitAtMarker(doc_, marker, &head_, &tail_);
  root.remove_child(marker);
}

void NotesPart::AppendCopy(long long id, long long shift, RecordRenumberer* renumber) {
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return;
  pugi::xml_document copy;
  pugi::xml_node item = copy.append_copy(it->second);
  item.attribute(names_.W("id").c_str()).set_value(id + shift);
  renumber->Apply(item, nullptr);
  item.print(part_.out(), "", pugi::format_raw, pugi::encoding_utf8);
}

ListInstances::ListInstances(const std::string& content, const std::string& part,
                             const std::string& path) {
  opc::ParsePart(&doc_, content, part, path, kPartParseFlags);
  pugi::xml_node root = doc_.document_element();
  names_ = PartNames(root);
  const std::string val = names_.W("val");
  const std::string ilvl = names_.W("ilvl");
  pugi::xml_node last_list;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    std::string_view local = names_.WordLocal(c.name());
    if (local == "abstractNum") {
      std::map<int, std::string>& starts =
          level_starts_[c.attribute(names_.W("abstractNumId").c_str()).value()];
      for (pugi::xml_node lvl : c.children(names_.W("lvl").c_str())) {
        pugi::xml_attribute start = lvl.child(names_.W("start").c_str()).attribute(val.c_str());
        starts[lvl.attribute(ilvl.c_str()).as_int()] = start ? start.value() : "0";
      }
      last_list = c;
    } else if (local == "num") {
      pugi::xml_attribute id = c.attribute(names_.W("numId").c_str());
      nums_[id.value()] = c;
      next_id_ = std::max(next_id_, id.as_llong() + 1);
      last_list = c;
    }
  }
  // New instances go after the template's: the schema wants every w:num after
  // every w:abstractNum and before w:numIdMacAtCleanup.
  pugi::xml_node marker = last_list ? root.insert_child_after(pugi::node_pi, last_list)
                                    : root.prepend_child(pugi::node_pi);
  marker.set_name("corvane-records");
  SplitAtMarker(doc_, marker, &head_, &tail_);
  root.remove_child(marker);
}

std::string ListInstances::Restart(const std::string& num_id) {
  auto it = nums_.find(num_id);
  if (it == nums_.end()) return num_id;
  pugi::xml_node num = it->second;
  const std::string val = names_.W("val");
  const std::string ilvl = names_.W("ilvl");
  const std::string abstract =
      num.child(names_.W("abstractNumId").c_str()).attribute(val.c_str()).value();
  const std::map<int, std::string>& starts = level_starts_[abstract];
  std::map<int, pugi::xml_node> overrides;
  for (pugi::xml_node o : num.children(names_.W("lvlOverride").c_str())) {
    overrides[o.attribute(ilvl.c_str()).as_int()] = o;
  }

  const std::string id = std::to_string(next_id_++);
  const std::string& w = names_.w;
  buffer_.clear();
  buffer_ += "<" + w + "num " + w + "numId=\"" + id + "\"><" + w + "abstractNumId " + w + "val=\"";
  AppendEscaped(&buffer_, abstract.c_str());
  buffer_ += "\"/>";
  StringWriter writer(&buffer_);
  for (int level = 0; level < kListLevels; ++level) {
    // Where the level starts: the instance's own override, else the list's
    // start, else 1 (a list whose levels live in a linked style's list).
    std::string start = "1";
    auto s = starts.find(level);
    if (s != starts.end()) start = s->second;
    pugi::xml_node own = overrides.count(level) ? overrides[level] : pugi::xml_node();
    if (pugi::xml_attribute a =
            own.child(names_.W("startOverride").c_str()).attribute(val.c_str())) {
      start = a.value();
    }
    buffer_ += "<" + w + "lvlOverride " + w + "ilvl=\"" + std::to_string(level) + "\"><" + w +
               "startOverride " + w + "val=\"";
    AppendEscaped(&buffer_, start.c_str());
    buffer_ += "\"/>";
    if (pugi::xml_node lvl = own.child(names_.W("lvl").c_str())) {
      lvl.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    }
    buffer_ += "</" + w + "lvlOverride>";
  }
  buffer_ += "</" + w + "num>";
  part_.out().Write(buffer_);
  return id;
}

}  // namespace corvane::word::combine
