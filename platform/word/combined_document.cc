#include "platform/word/combined_document.h"

#include <pugixml.hpp>
#include <unordered_map>
#include <vector>

#include "platform/word/atomic_file.h"
#include "platform/word/combined_ids.h"
#include "platform/word/combined_parts.h"
#include "platform/word/combined_sections.h"
#include "platform/word/package.h"
#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"
#include "platform/word/word_impl.h"
#include "platform/word/zip_reader.h"
#include "platform/word/zip_writer.h"

namespace corvane::word {

using combine::GrowingPart;
using combine::IdMaxima;
using combine::ListInstances;
using combine::NotesPart;
using combine::PartNames;
using combine::RecordRenumberer;
using combine::RecordShift;

namespace {

constexpr uint64_t kZipLimit = 0xFFFFFFFFu;

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

std::string InflateEntry(const TemplatePackage::SavedEntry& e, const std::string& path) {
  zip::Entry entry;
  entry.name = e.header.name;
  entry.flags = e.header.flags;
  entry.method = e.header.method;
  entry.crc = e.header.crc;
  entry.compressed_size = e.header.compressed_size;
  entry.uncompressed_size = e.header.uncompressed_size;
  entry.raw = std::string(e.data);
  return zip::Inflate(entry, path);
}

}  // namespace

struct CombinedDocument::Impl {
  explicit Impl(FileSystem* files) : out(files) {}

  void Setup(const std::shared_ptr<const TemplatePackage>& p, pugi::xml_document& doc);
  void FindGrowingParts();
  void Renumber(pugi::xml_document& doc);
  void FlushPending(bool last);
  void Append(const void* data, size_t size);
  void WriteRaw(size_t index);
  void WriteGrown(size_t index);
  void WriteDirectoryEntry(const zip::EntryHeader& header, uint64_t offset);
  void Complete();
  void Drop();

  zip::AtomicFileStream out;
  std::string file_name;
  bool begun = false;
  int32_t count = 0;

  std::shared_ptr<const TemplatePackage> package;
  std::vector<TemplatePackage::SavedEntry> entries;
  size_t main_index = 0;
  std::unordered_map<size_t, GrowingPart*> growing;  // by entry index
  std::string directory;
  uint16_t entry_count = 0;

  zip::EntryHeader main_header;
  uint64_t main_offset = 0;
  combine::StreamDeflater body;
  std::string body_tail;
  PartNames names;
  std::unique_ptr<pugi::xml_document> pending;

  // The highest id of each kind in use: the shared parts' and every record's so far.
  IdMaxima top;
  std::unique_ptr<NotesPart> footnotes, endnotes, comments;
  std::unique_ptr<ListInstances> lists;
  StringWriter serialized;
};

void CombinedDocument::Impl::Append(const void* data, size_t size) {
  const zip::Piece piece{data, size};
  out.Append(&piece, 1);
}

void CombinedDocument::Impl::WriteDirectoryEntry(const zip::EntryHeader& header, uint64_t offset) {
  if (offset >= kZipLimit) ThrowSaveError(file_name, "the document is too large for a zip file");
  zip::AppendCentralHeader(&directory, header, static_cast<uint32_t>(offset));
  ++entry_count;
}

void CombinedDocument::Impl::WriteRaw(size_t index) {
  const TemplatePackage::SavedEntry& e = entries[index];
  uint64_t offset = out.size();
  std::string local;
  zip::AppendLocalHeader(&local, e.header);
  const zip::Piece pieces[] = {{local.data(), local.size()}, {e.data.data(), e.data.size()}};
  out.Append(pieces, 2);
  WriteDirectoryEntry(e.header, offset);
}

void CombinedDocument::Impl::WriteGrown(size_t index) {
  GrowingPart& part = *growing.at(index);
  part.Finish();
  zip::EntryHeader h = entries[index].header;
  h.method = zip::kDeflated;
  h.flags = zip::OutputFlags(h.flags, zip::kDeflated) & 0x0800;
  h.crc = part.out().crc();
  if (part.out().size() >= kZipLimit || part.out().compressed_size() >= kZipLimit) {
    ThrowSaveError(file_name, "the document is too large for a zip file");
  }
  h.compressed_size = static_cast<uint32_t>(part.out().compressed_size());
  h.uncompressed_size = static_cast<uint32_t>(part.out().size());
  uint64_t offset = out.size();
  std::string local;
  zip::AppendLocalHeader(&local, h);
  Append(local.data(), local.size());
  part.ReadBack([this](const char* data, size_t size) { Append(data, size); });
  WriteDirectoryEntry(h, offset);
}

void CombinedDocument::Impl::FindGrowingParts() {
  const std::string& path = package->path();
  const std::string& main_name = package->main_part_name();
  auto find = [&](const std::string& name) -> long {
    for (size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].main && opc::EqualsNoCase(entries[i].header.name, name)) return long(i);
    }
    return -1;
  };
  long rels_index = find(opc::RelsPartOf(main_name));
  if (rels_index < 0) return;
  pugi::xml_document rels;
  opc::ParsePart(&rels, InflateEntry(entries[rels_index], path), entries[rels_index].header.name,
                 path, pugi::parse_default);
  for (const opc::Relationship& rel : opc::ReadRelationships(rels)) {
    if (rel.external) continue;
    std::string_view kind = opc::RelationshipKind(rel.type);
    long index = find(opc::ResolveTarget(main_name, rel.target));
    if (index < 0 || growing.count(index)) continue;
    const std::string& name = entries[index].header.name;
    if (kind == "footnotes" || kind == "endnotes" || kind == "comments") {
      const char* item = kind == "footnotes"  ? "footnote"
                         : kind == "endnotes" ? "endnote"
                                              : "comment";
      std::unique_ptr<NotesPart>& notes = kind == "footnotes"  ? footnotes
                                          : kind == "endnotes" ? endnotes
                                                               : comments;
      if (notes) continue;
      notes = std::make_unique<NotesPart>(InflateEntry(entries[index], path), name, path, item);
      top.Merge(notes->maxima());
      notes->Start(file_name);
      growing[index] = &notes->part();
    } else if (kind == "numbering" && !lists) {
      lists = std::make_unique<ListInstances>(InflateEntry(entries[index], path), name, path);
      lists->Start(file_name);
      growing[index] = &lists->part();
    } else if (kind == "header" || kind == "footer") {
      // Shared by every record: their ids stay, and records' ids pass them by.
      pugi::xml_document part;
      opc::ParsePart(&part, InflateEntry(entries[index], path), name, path, kPartParseFlags);
      combine::ScanIds(part.document_element(), PartNames(part.document_element()), &top);
    }
  }
}

void CombinedDocument::Impl::Setup(const std::shared_ptr<const TemplatePackage>& p,
                                   pugi::xml_document& doc) {
  package = p;
  entries = p->SavedEntries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].main) main_index = i;
  }
  pugi::xml_node root = doc.document_element();
  names = PartNames(root);
  FindGrowingParts();
  combine::ScanIds(root, names, &top);

  for (size_t i = 0; i < main_index; ++i) {
    if (!growing.count(i)) WriteRaw(i);
  }
  main_header = entries[main_index].header;
  main_header.flags |= zip::kDataDescriptorFlag;
  main_header.crc = 0;
  main_header.compressed_size = 0;
  main_header.uncompressed_size = 0;
  main_offset = out.size();
  std::string local;
  zip::AppendLocalHeader(&local, main_header);
  Append(local.data(), local.size());
  body.Start([this](const char* data, size_t size) { Append(data, size); });

  // The main part around its body: the first record's root and what stands
  // beside the body (a page background) serve the whole document.
  pugi::xml_document skeleton;
  pugi::xml_node marker;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c != root) {
      skeleton.append_copy(c);
      continue;
    }
    pugi::xml_node r = skeleton.append_child(root.name());
    for (pugi::xml_attribute a : root.attributes()) r.append_attribute(a.name()) = a.value();
    for (pugi::xml_node cc = root.first_child(); cc; cc = cc.next_sibling()) {
      if (names.WordLocal(cc.name()) != "body" || marker) {
        r.append_copy(cc);
        continue;
      }
      pugi::xml_node b = r.append_child(cc.name());
      for (pugi::xml_attribute a : cc.attributes()) b.append_attribute(a.name()) = a.value();
      marker = b.append_child(pugi::node_pi);
      marker.set_name("corvane-records");
    }
  }
  if (!marker) {
    ThrowWordError(kErrNotCombinable, "The main part of " + p->path() + " has no body");
  }
  std::string head;
  combine::SplitAtMarker(skeleton, marker, &head, &body_tail);
  body.Write(head);
}

void CombinedDocument::Impl::Renumber(pugi::xml_document& doc) {
  RecordShift shift;
  shift.ordinal = count + 1;
  shift.annotation = top.annotation + 1;
  shift.drawing = top.drawing + 1;
  shift.shape = top.shape + 1;
  shift.footnote = top.footnote + 1;
  shift.endnote = top.endnote + 1;
  shift.comment = top.comment + 1;
  std::unordered_map<std::string, std::string> restarted;
  shift.renumber_list = [&](const std::string& id) {
    auto it = restarted.find(id);
    if (it != restarted.end()) return it->second;
    std::string new_id = lists ? lists->Restart(id) : id;
    restarted.emplace(id, new_id);
    return new_id;
  };

  pugi::xml_node body = doc.document_element().child(names.W("body").c_str());
  RecordRenumberer renumber(names, shift);
  combine::NoteReferences refs;
  renumber.Apply(body, &refs);
  renumber.FinishFieldCodes();
  IdMaxima reached = renumber.maxima();
  auto copy_notes = [&](NotesPart* notes, const std::vector<long long>& ids, long long note_shift) {
    if (!notes || ids.empty()) return;
    RecordRenumberer in_notes(notes->names(), shift);
    for (long long id : ids) notes->AppendCopy(id, note_shift, &in_notes);
    in_notes.FinishFieldCodes();
    reached.Merge(in_notes.maxima());
  };
  copy_notes(footnotes.get(), refs.footnotes, shift.footnote);
  copy_notes(endnotes.get(), refs.endnotes, shift.endnote);
  copy_notes(comments.get(), refs.comments, shift.comment);
  top.Merge(reached);
  combine::StartOnNewPage(body, names);
}

void CombinedDocument::Impl::FlushPending(bool last) {
  if (!pending) return;
  pugi::xml_node records = pending->document_element().child(names.W("body").c_str());
  if (!last) combine::EndWithSectionBreak(records, names);
  for (pugi::xml_node c = records.first_child(); c; c = c.next_sibling()) {
    c.print(body, "", pugi::format_raw, pugi::encoding_utf8);
  }
  pending.reset();
}

void CombinedDocument::Impl::Complete() {
  FlushPending(true);
  body.Write(body_tail);
  body.Finish();
  if (body.size() >= kZipLimit || body.compressed_size() >= kZipLimit) {
    ThrowSaveError(file_name, "the document is too large for a zip file");
  }
  zip::EntryHeader main = main_header;
  main.crc = body.crc();
  main.compressed_size = static_cast<uint32_t>(body.compressed_size());
  main.uncompressed_size = static_cast<uint32_t>(body.size());
  std::string descriptor;
  zip::AppendDataDescriptor(&descriptor, main.crc, main.compressed_size, main.uncompressed_size);
  Append(descriptor.data(), descriptor.size());
  WriteDirectoryEntry(main, main_offset);
  for (size_t i = main_index + 1; i < entries.size(); ++i) {
    if (growing.count(i)) {
      WriteGrown(i);
    } else {
      WriteRaw(i);
    }
  }
  for (size_t i = 0; i < main_index; ++i) {
    if (growing.count(i)) WriteGrown(i);
  }
  uint64_t directory_offset = out.size();
  if (directory_offset + directory.size() + 64 >= kZipLimit) {
    ThrowSaveError(file_name, "the document is too large for a zip file");
  }
  uint32_t directory_size = static_cast<uint32_t>(directory.size());
  zip::AppendEndOfDirectory(&directory, entry_count, directory_size,
                            static_cast<uint32_t>(directory_offset));
  Append(directory.data(), directory.size());
  out.Commit();
}

void CombinedDocument::Impl::Drop() {
  out.Abandon();
  begun = false;
  pending.reset();
  footnotes.reset();
  endnotes.reset();
  comments.reset();
  lists.reset();
  growing.clear();
  package.reset();
  entries.clear();
  directory.clear();
  entry_count = 0;
  top = IdMaxima();
}

CombinedDocument::CombinedDocument(FileSystem* files) : impl_(std::make_unique<Impl>(files)) {}

CombinedDocument::~CombinedDocument() = default;

void CombinedDocument::Begin(const std::string& file_name) {
  impl_->Drop();
  impl_->count = 0;
  impl_->file_name = file_name;
  impl_->out.Open(file_name);
  impl_->begun = true;
}

void CombinedDocument::Add(const Ref<Document>& document) {
  auto* doc = dynamic_cast<DocImpl*>(&*document);
  if (!doc) {
    ThrowWordError(kErrNotCombinable,
                   "Only a document of this document engine can join a combined document");
  }
  // The parts a record may bring are its main story's: headers, footers and
  // notes come from the template, once for every record.
  if (!doc->ChangedStoryParts().empty()) {
    ThrowWordError(kErrNotCombinable,
                   "The document " + doc->name() +
                       " has headers, footers or notes of its own, which a combined document "
                       "does not hold yet: it holds the template's");
  }
  Impl& m = *impl_;
  m.serialized.out.clear();
  doc->story().Serialize(m.serialized);
  AddMainPart(doc->package(), m.serialized.out);
}

void CombinedDocument::AddMainPart(const std::shared_ptr<const TemplatePackage>& package,
                                   std::string_view main_xml) {
  Impl& m = *impl_;
  if (!m.begun) {
    ThrowWordError(kErrNotCombinable, "The combined document was not begun, or is finished");
  }
  if (m.package && package.get() != m.package.get() &&
      (package->path() != m.package->path() ||
       package->main_source() != m.package->main_source())) {
    ThrowWordError(kErrNotCombinable, "A document made from " + package->path() +
                                          " cannot join a combined document of documents made "
                                          "from " +
                                          m.package->path());
  }
  auto doc = std::make_unique<pugi::xml_document>();
  pugi::xml_parse_result parsed =
      doc->load_buffer(main_xml.data(), main_xml.size(), kStoryParseFlags, pugi::encoding_utf8);
  if (!parsed || !doc->document_element()) {
    ThrowWordError(kErrMalformedPart, std::string("A document's main part cannot be read back (") +
                                          parsed.description() + ")");
  }
  try {
    if (m.count == 0) {
      m.Setup(package, *doc);
    } else {
      m.Renumber(*doc);
    }
    m.FlushPending(false);
  } catch (...) {
    m.Drop();
    throw;
  }
  m.pending = std::move(doc);
  ++m.count;
}

void CombinedDocument::Finish() {
  Impl& m = *impl_;
  if (!m.begun) {
    ThrowWordError(kErrNotCombinable, "The combined document was not begun, or is finished");
  }
  if (m.count == 0) {
    m.Drop();
    return;
  }
  try {
    m.Complete();
  } catch (...) {
    m.Drop();
    throw;
  }
  m.Drop();
}

int32_t CombinedDocument::count() const { return impl_->count; }

}  // namespace corvane::word
