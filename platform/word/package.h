// The package layer of the document engine: a template read once (its zip entries,
// the main part found through the relationships and parsed, and every other part
// prepared as it must stand in a new document), and the writer that saves a new
// document from it.
#ifndef CORVANE_PLATFORM_WORD_PACKAGE_H_
#define CORVANE_PLATFORM_WORD_PACKAGE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace corvane {
class FileSystem;
}

namespace corvane::word {

// pugixml flags every main part is parsed with: white-space-only text kept where it
// is an element's only content (<w:t xml:space="preserve"> </w:t>), the XML
// declaration kept, attribute white space left alone.
inline constexpr unsigned kPartParseFlags =
    pugi::parse_cdata | pugi::parse_escapes | pugi::parse_eol | pugi::parse_ws_pcdata_single |
    pugi::parse_declaration | pugi::parse_pi | pugi::parse_comments;
// The same for a document's own tree, with an element's leading text held as the
// element's value instead of a child node: a w:t costs one node instead of two.
// child_value() and text() read and write either form.
inline constexpr unsigned kStoryParseFlags = kPartParseFlags | pugi::parse_embed_pcdata;

class PackageWriter;

// A part that holds a story of its own (a header, a footer, the footnotes or the
// endnotes), as a new document has it.
struct StoryPartSource {
  std::string kind;  // "header", "footer", "footnotes" or "endnotes"
  std::string name;  // zip entry name, e.g. "word/header1.xml"
  std::string xml;   // its content, UTF-8 or as stored
};

// A part a document replaces when it is saved: zip entry name, new content.
struct ReplacedPart {
  std::string name;
  std::string xml;
};

// A main part as a saved document holds it: raw deflate data, with the CRC-32 and
// the size of the bytes they inflate to.
struct DeflatedPart {
  std::string_view data;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Immutable once opened; shared by every document made from it.
class TemplatePackage {
 public:
  virtual ~TemplatePackage() = default;

  // Reads and checks the package at `path` (.dotx, .dotm, .docx or .docm, found
  // by content: the main part through _rels/.rels and [Content_Types].xml) and
  // prepares, once, every other part as a new document has it: main content type
  // switched from template to document (macro-enabled stays so), attachedTemplate
  // pointing at the template's absolute path, w:mailMerge and its relationships
  // removed, <Template> of the extended properties set to the template's file
  // name; all else kept byte for byte. Throws Error (word_errors.h) whose
  // description names the file and says why it cannot serve as a template:
  // missing or a folder, unreadable, not a zip (binary .doc/.dot and RTF named
  // as such), no main part, a part that is not well-formed XML, a damaged zip,
  // sizes beyond the limits of zip_reader.h or entry names that leave the package.
  static std::shared_ptr<const TemplatePackage> Open(const std::string& path);

  virtual const std::string& path() const = 0;
  // Zip entry name of the main document part, e.g. "word/document.xml".
  virtual const std::string& main_part_name() const = 0;
  // The main part, parsed with kPartParseFlags; its XML declaration, if any,
  // says UTF-8, as pugixml writes it.
  virtual const pugi::xml_document& main_document() const = 0;
  // The same as UTF-8 text that parses back, with kPartParseFlags, to it. A
  // document's tree is parsed from this rather than copied from main_document():
  // parsed names and values stay in the parsed text and are shared by the copies
  // the document makes of its own nodes, where a copied tree holds each one apart.
  virtual const std::string& main_source() const = 0;

  // Writes a new document: every part as a document made from this template has
  // it, with `main_xml` (serialized main part) as the main part, whatever the
  // extension of `file_name`. Entries keep the template's order and carry a fixed
  // timestamp, so equal input gives equal bytes; only the main part is compressed
  // here. Written atomically through the writer's file system
  // (zip::AtomicFileWriter), so `file_name` is complete or untouched, even after
  // a crash. Throws Error kErrSaveFailed naming the file and the reason (missing
  // folder, no permission, disk full, a folder or a read-only file in the way);
  // leaves no temporary file. Uses `writer` only.
  virtual void SaveDocument(std::string_view main_xml, const std::string& file_name,
                            PackageWriter& writer) const = 0;
  // The same with the main part deflated already, as FinishMainPart gives it;
  // `main_part` may point into `writer`.
  virtual void SaveDocument(const DeflatedPart& main_part, const std::string& file_name,
                            PackageWriter& writer) const = 0;
  // The same with some of the story parts replaced too (`parts`, each named as
  // story_parts() names it; a name that is no entry of the package is ignored).
  // Replaced parts are compressed here; every other entry is copied as the
  // overload above copies it, in the same order.
  virtual void SaveDocument(const DeflatedPart& main_part, const std::vector<ReplacedPart>& parts,
                            const std::string& file_name, PackageWriter& writer) const = 0;

  // The headers, footers, footnotes and endnotes the main part relates, each part
  // once, in the order of the main part's relationships.
  virtual const std::vector<StoryPartSource>& story_parts() const = 0;
};

// Compressor state and buffers reused across saves (one per application), and
// the file system saves go through (null: FileSystem::Default()), which must
// outlive the writer.
class PackageWriter {
 public:
  explicit PackageWriter(FileSystem* files = nullptr);
  ~PackageWriter();
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // Where a document's main part is written before it is saved; a part left
  // unfinished before is dropped. A small part is held whole; a large one is
  // deflated as it is written, so that only its deflate data are kept. Throws
  // std::bad_alloc when memory runs out.
  pugi::xml_writer& StartMainPart();
  // The part written since StartMainPart, deflated; valid until the next
  // StartMainPart or SaveDocument. Throws std::bad_alloc when memory runs out.
  DeflatedPart FinishMainPart();

  struct Impl;
  Impl* impl() { return impl_.get(); }

 private:
  std::unique_ptr<Impl> impl_;
};

// Templates by path, opened once and re-read when the file changed (size or
// modification time). One per application.
//
// Get throws what TemplatePackage::Open throws. A template that changed on disk
// (size, modification or change time, or another file renamed into its place)
// is opened again; documents made from the old one keep it alive.
class TemplateCache {
 public:
  std::shared_ptr<const TemplatePackage> Get(const std::string& path);
  void Clear();

 private:
  struct Entry {
    std::shared_ptr<const TemplatePackage> package;
    long long size = -1;
    long long mtime_ns = -1;
    long long ctime_ns = -1;
    unsigned long long inode = 0;
    unsigned long long device = 0;
  };
  std::unordered_map<std::string, Entry> entries_;
};

// Writes to `out_path` a copy of the package at `path` that differs only in its
// main part, which becomes what `edit` returns for it (given the part's stored
// text and entry name); when `edit` returns nothing, nothing is written and the
// result is false. Every other entry keeps its stored bytes and its place;
// entries carry the fixed timestamp of saved documents. Written atomically
// through `files` (null: FileSystem::Default()): `out_path` is complete or as it
// was, and may be `path` itself. Throws what TemplatePackage::Open throws for
// the package, what `edit` throws, and kErrSaveFailed for the copy.
using MainPartEdit = std::function<std::optional<std::string>(const std::string& main_part,
                                                              const std::string& part_name)>;
bool RewriteMainPart(const std::string& path, const std::string& out_path, const MainPartEdit& edit,
                     FileSystem* files = nullptr);

// A field a template holds where a document's merge never looks: `story` is
// "text box" (in the main part), "header", "footer", "footnotes", "endnotes" or
// "comments"; `part` the zip entry that holds it.
struct OutsideFieldCode {
  std::string story;
  std::string part;
  std::string code;
};

// The fields of the template at `path` outside its main text, part by part in
// the order the main part relates them. Throws what TemplatePackage::Open throws.
std::vector<OutsideFieldCode> FieldCodesOutsideMainText(const std::string& path);

}  // namespace corvane::word

#endif  // CORVANE_PLATFORM_WORD_PACKAGE_H_
