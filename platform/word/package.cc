#include "platform/word/package.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "platform/file_kind.h"
#include "platform/word/atomic_file.h"
#include "platform/word/deflate_stream.h"
#include "platform/word/field_code_edit.h"
#include "platform/word/mapped_buffer.h"
#include "platform/word/package_new_document.h"
#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"
#include "platform/word/zip_reader.h"
#include "platform/word/zip_writer.h"

namespace corvane::word {

namespace {

// A main part is held whole up to this size and deflated whole (libdeflate);
// past it, it is deflated as it is written.
constexpr size_t kStreamFrom = size_t{256} << 10;

// Where a document's main part goes as it is serialized. A part of megabytes is
// never held whole: its deflate data are all that is kept of it.
class MainPartSink final : public pugi::xml_writer {
 public:
  MainPartSink(MappedBuffer* held, MappedBuffer* compressed)
      : held_(held), compressed_(compressed) {}

  void Start() {
    held_->clear();
    streaming_ = false;
  }

  void write(const void* data, size_t size) override {
    if (!streaming_) {
      if (held_->size() + size <= kStreamFrom) {
        held_->write(data, size);
        return;
      }
      stream_.Start(compressed_);
      streaming_ = true;
      stream_.Write(held_->data(), held_->size());
    }
    stream_.Write(static_cast<const char*>(data), size);
  }

  // The part written since Start, deflated.
  DeflatedPart Finish(libdeflate_compressor* compressor) {
    DeflatedPart part;
    if (streaming_) {
      streaming_ = false;
      stream_.Finish(&part.crc, &part.size);
      part.data = std::string_view(compressed_->data(), compressed_->size());
      return part;
    }
    return DeflateWhole(compressor, std::string_view(held_->data(), held_->size()), compressed_);
  }

  static DeflatedPart DeflateWhole(libdeflate_compressor* compressor, std::string_view bytes,
                                   MappedBuffer* out) {
    // Room for the worst case, of which the compressor writes only what it needs.
    out->Reserve(libdeflate_deflate_compress_bound(compressor, bytes.size()));
    size_t n = libdeflate_deflate_compress(compressor, bytes.data(), bytes.size(), out->data(),
                                           out->capacity());
    out->set_size(n);
    DeflatedPart part;
    part.data = std::string_view(out->data(), n);
    part.crc = static_cast<uint32_t>(libdeflate_crc32(0, bytes.data(), bytes.size()));
    part.size = bytes.size();
    return part;
  }

 private:
  MappedBuffer* held_;
  MappedBuffer* compressed_;
  DeflateStream stream_;
  bool streaming_ = false;
};

}  // namespace

struct PackageWriter::Impl {
  explicit Impl(FileSystem* files) : file_writer(files), main_part(&held, &compressed) {}
  zip::AtomicFileWriter file_writer;
  libdeflate_compressor* compressor = nullptr;
  MappedBuffer held;
  MappedBuffer compressed;
  MainPartSink main_part;
  std::string local_header;
  std::string directory;
};

PackageWriter::PackageWriter(FileSystem* files) : impl_(std::make_unique<Impl>(files)) {
  impl_->compressor = libdeflate_alloc_compressor(6);
  if (!impl_->compressor) throw std::bad_alloc();
}

PackageWriter::~PackageWriter() { libdeflate_free_compressor(impl_->compressor); }

pugi::xml_writer& PackageWriter::StartMainPart() {
  impl_->main_part.Start();
  return impl_->main_part;
}

DeflatedPart PackageWriter::FinishMainPart() { return impl_->main_part.Finish(impl_->compressor); }

namespace {

constexpr unsigned char kOleSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

struct FileStamp {
  long long size = -1;
  long long mtime_ns = -1;
  long long ctime_ns = -1;
  unsigned long long inode = 0;
  unsigned long long device = 0;
};

FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.size = st.st_size;
  s.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.ctime_ns = static_cast<long long>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  s.inode = st.st_ino;
  s.device = st.st_dev;
  return s;
}

bool SameStamp(const FileStamp& a, const FileStamp& b) {
  return a.size == b.size && a.mtime_ns == b.mtime_ns && a.ctime_ns == b.ctime_ns &&
         a.inode == b.inode && a.device == b.device;
}

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) close(fd);
  }
};

// The whole file, read once; `stamp` describes what was read.
std::string ReadTemplateFile(const std::string& path, FileStamp* stamp) {
  if (path.empty()) ThrowTemplateError(kErrTemplateNotFound, path, "no file name was given");
  // open() would read the name only up to a zero byte and find another file.
  if (path.find('\0') != std::string::npos) {
    ThrowTemplateError(kErrTemplateNotFound, path, "the file does not exist");
  }
  // O_NONBLOCK so that a FIFO in the template's place cannot hang the open.
  FdCloser f{open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) {
      ThrowTemplateError(kErrTemplateNotFound, path, "the file does not exist");
    }
    ThrowTemplateError(kErrReadFailed, path,
                       std::string("the file cannot be read (") + std::strerror(err) + ")");
  }
  struct stat st {};
  if (fstat(f.fd, &st) != 0) {
    ThrowTemplateError(kErrReadFailed, path,
                       std::string("the file cannot be read (") + std::strerror(errno) + ")");
  }
  if (S_ISDIR(st.st_mode)) {
    ThrowTemplateError(kErrTemplateNotFound, path, "it is a folder, not a file");
  }
  if (!S_ISREG(st.st_mode)) {
    ThrowTemplateError(kErrReadFailed, path,
                       "it is " + FileKindName(st.st_mode) + ", not a regular file");
  }
  if (static_cast<uint64_t>(st.st_size) > zip::kMaxFileBytes) {
    ThrowTemplateError(kErrUnsafePackage, path,
                       "the file is larger than the " + std::to_string(zip::kMaxFileBytes) +
                           " bytes a template may have");
  }
  *stamp = StampOf(st);
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = read(f.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ThrowTemplateError(kErrReadFailed, path,
                         std::string("the file cannot be read (") + std::strerror(errno) + ")");
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Says what a file that is not a zip is, from its first bytes.
void CheckSignature(const std::string& bytes, const std::string& path) {
  if (bytes.empty()) ThrowTemplateError(kErrNotAPackage, path, "the file is empty");
  if (bytes.size() >= sizeof kOleSignature &&
      std::memcmp(bytes.data(), kOleSignature, sizeof kOleSignature) == 0) {
    ThrowTemplateError(kErrNotAPackage, path,
                       "it is a binary Word document or template (.doc or .dot) or an "
                       "encrypted document, not an OOXML package");
  }
  if (bytes.compare(0, 4, "PK\x03\x04") == 0 || bytes.compare(0, 4, "PK\x05\x06") == 0) return;
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < bytes.size() && std::strchr(" \t\r\n", bytes[start])) ++start;
  if (bytes.compare(start, 5, "{\\rtf") == 0) {
    ThrowTemplateError(kErrNotAPackage, path, "it is an RTF document, not an OOXML package");
  }
  if (bytes.compare(start, 1, "<") == 0) {
    ThrowTemplateError(kErrNotAPackage, path,
                       "it is an XML or HTML file, not an OOXML package (a zip file)");
  }
  ThrowTemplateError(kErrNotAPackage, path, "it is not a zip file, so not an OOXML package");
}

std::string Deflate(libdeflate_compressor* c, const std::string& data) {
  std::string out(libdeflate_deflate_compress_bound(c, data.size()), '\0');
  size_t n = libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size());
  out.resize(n);
  return out;
}

class OoxmlTemplate final : public TemplatePackage {
 public:
  OoxmlTemplate(const std::string& path, const std::string& bytes);

  const std::string& path() const override { return path_; }
  const std::string& main_part_name() const override { return main_header_.name; }
  const pugi::xml_document& main_document() const override { return main_; }
  const std::string& main_source() const override { return main_source_; }
  void SaveDocument(std::string_view main_xml, const std::string& file_name,
                    PackageWriter& writer) const override;
  void SaveDocument(const DeflatedPart& main_part, const std::string& file_name,
                    PackageWriter& writer) const override;
  void SaveDocument(const DeflatedPart& main_part, const std::vector<ReplacedPart>& parts,
                    const std::string& file_name, PackageWriter& writer) const override;
  const std::vector<StoryPartSource>& story_parts() const override { return story_parts_; }

 private:
  void AddEntry(const zip::EntryHeader& header, const std::string& data, bool after_main,
                uint16_t source_flags);
  void FindStoryParts(const std::vector<zip::Entry>& entries, const NewDocumentParts& parts,
                      const std::vector<const std::string*>& replaced);

  // Where each entry but the main part stands in before_ or after_, in order,
  // for a save that replaces some of them.
  struct EntryRecord {
    zip::EntryHeader header;
    uint16_t source_flags = 0;
    bool after_main = false;
    size_t offset = 0;  // of its local record in before_ or after_
    size_t size = 0;    // local header and data
  };
  std::vector<EntryRecord> records_;
  std::vector<StoryPartSource> story_parts_;

  std::string path_;
  pugi::xml_document main_;
  std::string main_source_;
  zip::EntryHeader main_header_;  // name and flags; CRC and sizes per save
  // Local records (header + data) of the entries before and after the main part,
  // exactly as every document writes them.
  std::string before_;
  std::string after_;
  // Central records: those before the main part are final; those after it get
  // their local offsets patched by the main part's length at each save.
  std::string directory_before_;
  std::string directory_after_;
  std::vector<std::pair<size_t, uint32_t>> after_offsets_;  // field position, offset in after_
  uint16_t entry_count_ = 0;
};

OoxmlTemplate::OoxmlTemplate(const std::string& path, const std::string& bytes) : path_(path) {
  CheckSignature(bytes, path);
  std::vector<zip::Entry> entries = zip::ReadEntries(bytes, path);
  NewDocumentParts parts = PrepareNewDocument(entries, path);

  const zip::Entry& main_entry = entries[parts.main_index];
  opc::ParsePart(&main_, parts.main_xml, main_entry.name, path, kPartParseFlags);
  // The engine writes the main part back as UTF-8, whatever it was read as.
  pugi::xml_node decl = main_.first_child();
  if (decl.type() == pugi::node_declaration && decl.attribute("encoding")) {
    decl.attribute("encoding").set_value("UTF-8");
  }
  main_source_ = opc::SerializePart(main_);
  main_header_.name = main_entry.name;
  main_header_.flags = zip::OutputFlags(main_entry.flags, zip::kDeflated);
  main_header_.method = zip::kDeflated;

  std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
      libdeflate_alloc_compressor(6), libdeflate_free_compressor);
  if (!compressor) throw std::bad_alloc();
  auto compressed_header = [&](const std::string& name, uint16_t source_flags,
                               const std::string& content, std::string* data) {
    *data = Deflate(compressor.get(), content);
    zip::EntryHeader h;
    h.name = name;
    h.flags = zip::OutputFlags(source_flags, zip::kDeflated);
    h.method = zip::kDeflated;
    h.crc = libdeflate_crc32(0, content.data(), content.size());
    h.compressed_size = static_cast<uint32_t>(data->size());
    h.uncompressed_size = static_cast<uint32_t>(content.size());
    return h;
  };

  std::vector<const std::string*> replaced(entries.size(), nullptr);
  for (const auto& [index, content] : parts.changed) replaced[index] = &content;
  bool after_main = false;
  for (size_t i = 0; i < entries.size(); ++i) {
    const zip::Entry& e = entries[i];
    if (static_cast<int>(i) == parts.main_index) {
      after_main = true;
      continue;
    }
    if (replaced[i]) {
      std::string data;
      zip::EntryHeader h = compressed_header(e.name, e.flags, *replaced[i], &data);
      AddEntry(h, data, after_main, e.flags);
    } else {
      zip::EntryHeader h;
      h.name = e.name;
      h.flags = zip::OutputFlags(e.flags, e.method);
      h.method = e.method;
      h.crc = e.crc;
      h.compressed_size = static_cast<uint32_t>(e.compressed_size);
      h.uncompressed_size = static_cast<uint32_t>(e.uncompressed_size);
      AddEntry(h, e.raw, after_main, e.flags);
    }
  }
  for (const auto& [name, content] : parts.added) {
    std::string data;
    zip::EntryHeader h = compressed_header(name, 0, content, &data);
    AddEntry(h, data, true, 0);
  }
  entry_count_ = static_cast<uint16_t>(entries.size() + parts.added.size());
  FindStoryParts(entries, parts, replaced);
}

void OoxmlTemplate::FindStoryParts(const std::vector<zip::Entry>& entries,
                                   const NewDocumentParts& parts,
                                   const std::vector<const std::string*>& replaced) {
  const std::string& main_name = entries[parts.main_index].name;
  opc::EntryIndex index(entries);
  auto content = [&](int i) {
    return replaced[i] ? *replaced[i] : zip::Inflate(entries[i], path_);
  };
  // A template whose story parts cannot be read still serves a merge that reads
  // the main part alone, as it always did: its story parts are then left out.
  try {
    int rels_index = index.Find(opc::RelsPartOf(main_name));
    if (rels_index < 0) return;
    pugi::xml_document rels;
    opc::ParsePart(&rels, content(rels_index), entries[rels_index].name, path_,
                   pugi::parse_default);
    for (const opc::Relationship& rel : opc::ReadRelationships(rels)) {
      std::string_view kind = opc::RelationshipKind(rel.type);
      if (rel.external ||
          (kind != "header" && kind != "footer" && kind != "footnotes" && kind != "endnotes")) {
        continue;
      }
      int part_index = index.Find(opc::ResolveTarget(main_name, rel.target));
      if (part_index < 0 || part_index == parts.main_index) continue;
      const std::string& name = entries[part_index].name;
      bool seen = std::any_of(story_parts_.begin(), story_parts_.end(),
                              [&](const StoryPartSource& p) { return p.name == name; });
      if (!seen) story_parts_.push_back({std::string(kind), name, content(part_index)});
    }
  } catch (const Error&) {
    story_parts_.clear();
  }
}

void OoxmlTemplate::AddEntry(const zip::EntryHeader& header, const std::string& data,
                             bool after_main, uint16_t source_flags) {
  std::string& records = after_main ? after_ : before_;
  uint32_t offset = static_cast<uint32_t>(records.size());
  zip::AppendLocalHeader(&records, header);
  records.append(data);
  records_.push_back({header, source_flags, after_main, offset, records.size() - offset});
  if (after_main) {
    zip::AppendCentralHeader(&directory_after_, header, offset);
    // The local offset is the record's last fixed field, just before the name.
    after_offsets_.emplace_back(directory_after_.size() - header.name.size() - 4, offset);
  } else {
    zip::AppendCentralHeader(&directory_before_, header, offset);
  }
}

void OoxmlTemplate::SaveDocument(std::string_view main_xml, const std::string& file_name,
                                 PackageWriter& writer) const {
  PackageWriter::Impl& w = *writer.impl();
  SaveDocument(MainPartSink::DeflateWhole(w.compressor, main_xml, &w.compressed), file_name,
               writer);
}

void OoxmlTemplate::SaveDocument(const DeflatedPart& main_part, const std::string& file_name,
                                 PackageWriter& writer) const {
  PackageWriter::Impl& w = *writer.impl();
  constexpr uint64_t kZipLimit = 0xFFFFFFFFu;
  const size_t compressed = main_part.data.size();
  uint64_t main_record = zip::LocalHeaderSize(main_header_) + compressed;
  uint64_t directory_offset = before_.size() + main_record + after_.size();
  if (main_part.size >= kZipLimit || compressed == 0 ||
      directory_offset + directory_before_.size() + directory_after_.size() + 1024 >= kZipLimit) {
    ThrowSaveError(file_name, "the document is too large for a zip file");
  }

  zip::EntryHeader main = main_header_;
  main.crc = main_part.crc;
  main.compressed_size = static_cast<uint32_t>(compressed);
  main.uncompressed_size = static_cast<uint32_t>(main_part.size);
  w.local_header.clear();
  zip::AppendLocalHeader(&w.local_header, main);

  w.directory.assign(directory_before_);
  zip::AppendCentralHeader(&w.directory, main, static_cast<uint32_t>(before_.size()));
  size_t after_start = w.directory.size();
  w.directory.append(directory_after_);
  uint32_t shift = static_cast<uint32_t>(before_.size() + main_record);
  for (const auto& [position, offset] : after_offsets_) {
    uint32_t v = offset + shift;
    char* p = w.directory.data() + after_start + position;
    p[0] = static_cast<char>(v & 0xff);
    p[1] = static_cast<char>((v >> 8) & 0xff);
    p[2] = static_cast<char>((v >> 16) & 0xff);
    p[3] = static_cast<char>(v >> 24);
  }
  uint32_t directory_size = static_cast<uint32_t>(w.directory.size());
  zip::AppendEndOfDirectory(&w.directory, entry_count_, directory_size,
                            static_cast<uint32_t>(directory_offset));

  const zip::Piece pieces[] = {
      {before_.data(), before_.size()},         {w.local_header.data(), w.local_header.size()},
      {main_part.data.data(), compressed},      {after_.data(), after_.size()},
      {w.directory.data(), w.directory.size()},
  };
  w.file_writer.Write(file_name, pieces, sizeof pieces / sizeof pieces[0]);
}

void OoxmlTemplate::SaveDocument(const DeflatedPart& main_part,
                                 const std::vector<ReplacedPart>& parts,
                                 const std::string& file_name, PackageWriter& writer) const {
  if (parts.empty()) {
    SaveDocument(main_part, file_name, writer);
    return;
  }
  PackageWriter::Impl& w = *writer.impl();
  constexpr uint64_t kZipLimit = 0xFFFFFFFFu;
  // Headers and compressed parts written here; reserved so that the pieces'
  // pointers into them stay put.
  std::vector<std::string> own;
  own.reserve(2 * records_.size() + 2);
  std::vector<zip::Piece> pieces;
  pieces.reserve(2 * records_.size() + 3);
  std::string directory;
  uint64_t offset = 0;
  auto check = [&](uint64_t more) {
    if (offset + more + directory.size() + 1024 >= kZipLimit) {
      ThrowSaveError(file_name, "the document is too large for a zip file");
    }
  };
  auto add_entry = [&](const zip::EntryHeader& h, const char* data, size_t size) {
    std::string& local = own.emplace_back();
    zip::AppendLocalHeader(&local, h);
    check(local.size() + size);
    zip::AppendCentralHeader(&directory, h, static_cast<uint32_t>(offset));
    pieces.push_back({local.data(), local.size()});
    pieces.push_back({data, size});
    offset += local.size() + size;
  };

  if (main_part.size >= kZipLimit || main_part.data.empty()) {
    ThrowSaveError(file_name, "the document is too large for a zip file");
  }
  zip::EntryHeader main = main_header_;
  main.crc = main_part.crc;
  main.compressed_size = static_cast<uint32_t>(main_part.data.size());
  main.uncompressed_size = static_cast<uint32_t>(main_part.size);
  bool main_written = false;
  for (const EntryRecord& r : records_) {
    if (r.after_main && !main_written) {
      add_entry(main, main_part.data.data(), main_part.data.size());
      main_written = true;
    }
    auto replaced = std::find_if(parts.begin(), parts.end(),
                                 [&](const ReplacedPart& p) { return p.name == r.header.name; });
    if (replaced == parts.end()) {
      const std::string& records = r.after_main ? after_ : before_;
      check(r.size);
      zip::AppendCentralHeader(&directory, r.header, static_cast<uint32_t>(offset));
      pieces.push_back({records.data() + r.offset, r.size});
      offset += r.size;
      continue;
    }
    const std::string& xml = replaced->xml;
    if (xml.size() >= kZipLimit) ThrowSaveError(file_name, "a part is too large for a zip file");
    std::string& data = own.emplace_back(Deflate(w.compressor, xml));
    zip::EntryHeader h = r.header;
    h.method = zip::kDeflated;
    h.flags = zip::OutputFlags(r.source_flags, zip::kDeflated);
    h.crc = libdeflate_crc32(0, xml.data(), xml.size());
    h.compressed_size = static_cast<uint32_t>(data.size());
    h.uncompressed_size = static_cast<uint32_t>(xml.size());
    add_entry(h, data.data(), data.size());
  }
  if (!main_written) add_entry(main, main_part.data.data(), main_part.data.size());
  uint32_t directory_size = static_cast<uint32_t>(directory.size());
  zip::AppendEndOfDirectory(&directory, entry_count_, directory_size,
                            static_cast<uint32_t>(offset));
  pieces.push_back({directory.data(), directory.size()});
  w.file_writer.Write(file_name, pieces.data(), pieces.size());
}

std::shared_ptr<const TemplatePackage> OpenWithStamp(const std::string& path, FileStamp* stamp) {
  std::string bytes = ReadTemplateFile(path, stamp);
  return std::make_shared<OoxmlTemplate>(path, bytes);
}

}  // namespace

std::shared_ptr<const TemplatePackage> TemplatePackage::Open(const std::string& path) {
  FileStamp stamp;
  return OpenWithStamp(path, &stamp);
}

std::shared_ptr<const TemplatePackage> TemplateCache::Get(const std::string& path) {
  struct stat st {};
  auto it = entries_.find(path);
  if (it != entries_.end() && stat(path.c_str(), &st) == 0 &&
      SameStamp(StampOf(st), FileStamp{it->second.size, it->second.mtime_ns, it->second.ctime_ns,
                                       it->second.inode, it->second.device})) {
    return it->second.package;
  }
  if (it != entries_.end()) entries_.erase(it);
  FileStamp stamp;
  std::shared_ptr<const TemplatePackage> package = OpenWithStamp(path, &stamp);
  entries_[path] =
      Entry{package, stamp.size, stamp.mtime_ns, stamp.ctime_ns, stamp.inode, stamp.device};
  return package;
}

void TemplateCache::Clear() { entries_.clear(); }

namespace {

// The package at `path` read and checked as a template is, with its main part.
struct ReadPackage {
  std::vector<zip::Entry> entries;
  NewDocumentParts parts;
};

ReadPackage ReadForEdit(const std::string& path) {
  FileStamp stamp;
  std::string bytes = ReadTemplateFile(path, &stamp);
  CheckSignature(bytes, path);
  ReadPackage package;
  package.entries = zip::ReadEntries(bytes, path);
  package.parts = PrepareNewDocument(package.entries, path);
  return package;
}

}  // namespace

std::vector<OutsideFieldCode> FieldCodesOutsideMainText(const std::string& path) {
  ReadPackage package = ReadForEdit(path);
  const std::vector<zip::Entry>& entries = package.entries;
  const NewDocumentParts& parts = package.parts;
  const std::string& main_name = entries[parts.main_index].name;

  std::vector<OutsideFieldCode> found;
  for (const StoredFieldCode& field : ReadFieldCodes(parts.main_xml, main_name, path)) {
    if (field.in_text_box) found.push_back({"text box", main_name, field.code});
  }
  opc::EntryIndex index(entries);
  int rels_index = index.Find(opc::RelsPartOf(main_name));
  if (rels_index < 0) return found;
  pugi::xml_document rels;
  const std::string rels_name = entries[rels_index].name;
  opc::ParsePart(&rels, zip::Inflate(entries[rels_index], path), rels_name, path,
                 pugi::parse_default);
  for (const opc::Relationship& rel : opc::ReadRelationships(rels)) {
    std::string_view kind = opc::RelationshipKind(rel.type);
    if (rel.external || (kind != "header" && kind != "footer" && kind != "footnotes" &&
                         kind != "endnotes" && kind != "comments")) {
      continue;
    }
    int part_index = index.Find(opc::ResolveTarget(main_name, rel.target));
    if (part_index < 0) continue;
    const std::string& part_name = entries[part_index].name;
    std::string part = zip::Inflate(entries[part_index], path);
    for (const StoredFieldCode& field : ReadFieldCodes(part, part_name, path)) {
      found.push_back({std::string(kind), part_name, field.code});
    }
  }
  return found;
}

bool RewriteMainPart(const std::string& path, const std::string& out_path, const MainPartEdit& edit,
                     FileSystem* files) {
  ReadPackage package = ReadForEdit(path);
  const std::vector<zip::Entry>& entries = package.entries;
  const NewDocumentParts& parts = package.parts;
  const std::string& main_name = entries[parts.main_index].name;
  std::optional<std::string> edited = edit(parts.main_xml, main_name);
  if (!edited) return false;
  const std::string& main_xml = *edited;

  std::string records;
  std::string directory;
  for (size_t i = 0; i < entries.size(); ++i) {
    const zip::Entry& e = entries[i];
    zip::EntryHeader h;
    h.name = e.name;
    std::string compressed;
    const std::string* data = &e.raw;
    if (static_cast<int>(i) == parts.main_index && main_xml != parts.main_xml) {
      std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
          libdeflate_alloc_compressor(6), libdeflate_free_compressor);
      if (!compressor) throw std::bad_alloc();
      compressed = Deflate(compressor.get(), main_xml);
      data = &compressed;
      h.method = zip::kDeflated;
      h.crc = libdeflate_crc32(0, main_xml.data(), main_xml.size());
      h.uncompressed_size = static_cast<uint32_t>(main_xml.size());
    } else {
      h.method = e.method;
      h.crc = e.crc;
      h.uncompressed_size = static_cast<uint32_t>(e.uncompressed_size);
    }
    h.flags = zip::OutputFlags(e.flags, h.method);
    h.compressed_size = static_cast<uint32_t>(data->size());
    uint64_t offset = records.size();
    if (offset + zip::LocalHeaderSize(h) + data->size() >= 0xFFFFFFFFu ||
        e.uncompressed_size >= 0xFFFFFFFFu) {
      ThrowSaveError(out_path, "the package is too large for a zip file");
    }
    zip::AppendLocalHeader(&records, h);
    records += *data;
    zip::AppendCentralHeader(&directory, h, static_cast<uint32_t>(offset));
  }
  uint32_t directory_size = static_cast<uint32_t>(directory.size());
  zip::AppendEndOfDirectory(&directory, static_cast<uint16_t>(entries.size()), directory_size,
                            static_cast<uint32_t>(records.size()));
  const zip::Piece pieces[] = {{records.data(), records.size()},
                               {directory.data(), directory.size()}};
  zip::AtomicFileWriter writer(files);
  writer.Write(out_path, pieces, 2);
  return true;
}

}  // namespace corvane::word
