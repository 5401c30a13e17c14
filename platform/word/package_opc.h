// Open Packaging Conventions over the zip entries of a template: part names,
// relationships, content types, and the small XML chores on the parts the
// package layer rewrites. Internal to platform/word.
#ifndef CORVANE_PLATFORM_WORD_PACKAGE_OPC_H_
#define CORVANE_PLATFORM_WORD_PACKAGE_OPC_H_

#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/word/zip_reader.h"

namespace corvane::word::opc {

inline constexpr char kContentTypesPart[] = "[Content_Types].xml";
inline constexpr char kPackageRelsPart[] = "_rels/.rels";
inline constexpr char kRelationshipsNs[] =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// Namespaces of r:id attributes, transitional and strict.
inline constexpr char kRelIdNs[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kRelIdNsStrict[] = "http://purl.oclc.org/ooxml/officeDocument/relationships";

std::string Lower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);

// The relationship type without its transitional or strict base:
// ".../relationships/officeDocument" gives "officeDocument"; "" for other types.
std::string_view RelationshipKind(std::string_view type);
// The full type for `kind` in the flavour (strict or not) of the package.
std::string RelationshipType(std::string_view kind, bool strict);

struct Relationship {
  std::string id;
  std::string type;
  std::string target;
  bool external = false;
};

std::vector<Relationship> ReadRelationships(const pugi::xml_document& rels);

// "word/document.xml" gives "word/_rels/document.xml.rels"; "" gives "_rels/.rels".
std::string RelsPartOf(std::string_view part);
// The folder of a part with its trailing "/", "" at the root.
std::string FolderOf(std::string_view part);
// The zip entry name a relationship target of `source_part` ("" for the
// package) points at: relative targets resolved against the source's folder,
// "." and ".." segments folded. "" when the target climbs above the package
// root or is empty.
std::string ResolveTarget(std::string_view source_part, std::string_view target);

// The template's entries by name, case folded as part names are.
class EntryIndex {
 public:
  explicit EntryIndex(const std::vector<zip::Entry>& entries);
  // Index of the entry named `name`, or -1. A name with percent escapes also
  // finds the entry whose name has them decoded.
  int Find(std::string_view name) const;

 private:
  std::unordered_map<std::string, int> by_name_;
};

// Elements nested deeper than this fail the parse of a part, so that the walks
// over a part's tree, some of which recurse once per level, stay within bounds.
// The root element is at depth 1. Real documents, tables nested in tables and
// text boxes in drawings included, stay far below it.
inline constexpr int kMaxPartDepth = 512;

// Parses `content` as the part `part` of the template at `path`. Throws
// kErrMalformedPart naming the file and part, with the parser's reason and offset;
// kErrUnsafePackage for elements nested past kMaxPartDepth; error 7 (out of
// memory) when the tree does not fit in memory.
void ParsePart(pugi::xml_document* doc, const std::string& content, const std::string& part,
               const std::string& path, unsigned flags);

// The part serialized compactly; its XML declaration, if any, is kept and made to
// say UTF-8, which is what pugixml writes.
std::string SerializePart(pugi::xml_document& doc);

// "w:settings" gives "settings"; "settings" gives "settings".
std::string_view LocalName(const pugi::char_t* qualified);
// "w:settings" gives "w"; "settings" gives "".
std::string_view PrefixOf(const pugi::char_t* qualified);
// The prefix `node` binds to `uri` through its own or an ancestor's xmlns
// declarations ("" for a default namespace); false when none does.
bool FindPrefix(pugi::xml_node node, std::string_view uri, std::string* prefix);

}  // namespace corvane::word::opc

#endif  // CORVANE_PLATFORM_WORD_PACKAGE_OPC_H_
