#include "platform/word/package_opc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/automation/utf8.h"
#include "platform/word/word_errors.h"

namespace corvane::word::opc {
namespace {

constexpr std::string_view kRelBases[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/",
};

// Strict spells a few kinds differently from transitional.
struct KindAlias {
  std::string_view transitional;
  std::string_view strict;
};
constexpr KindAlias kKindAliases[] = {
    {"extended-properties", "extendedProperties"},
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    if (s[i] == '%' && i + 2 < s.size() && (hi = HexValue(s[i + 1])) >= 0 &&
        (lo = HexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, size_t size) override {
    out.append(static_cast<const char*>(data), size);
  }
};

}  // namespace

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string_view RelationshipKind(std::string_view type) {
  for (std::string_view base : kRelBases) {
    if (type.substr(0, base.size()) == base) {
      std::string_view kind = type.substr(base.size());
      for (const KindAlias& alias : kKindAliases) {
        if (kind == alias.strict) return alias.transitional;
      }
      return kind;
    }
  }
  return {};
}

std::string RelationshipType(std::string_view kind, bool strict) {
  std::string_view spelled = kind;
  if (strict) {
    for (const KindAlias& alias : kKindAliases) {
      if (kind == alias.transitional) spelled = alias.strict;
    }
  }
  return std::string(kRelBases[strict ? 1 : 0]) + std::string(spelled);
}

std::vector<Relationship> ReadRelationships(const pugi::xml_document& rels) {
  std::vector<Relationship> out;
  pugi::xml_node root = rels.document_element();
  for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_element || LocalName(n.name()) != "Relationship") continue;
    Relationship r;
    r.id = n.attribute("Id").value();
    r.type = n.attribute("Type").value();
    r.target = n.attribute("Target").value();
    r.external = EqualsNoCase(n.attribute("TargetMode").value(), "External");
    out.push_back(std::move(r));
  }
  return out;
}

std::string RelsPartOf(std::string_view part) {
  std::string folder = FolderOf(part);
  return folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
}

std::string FolderOf(std::string_view part) {
  size_t slash = part.find_last_of('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

std::string ResolveTarget(std::string_view source_part, std::string_view target) {
  // A fragment or query never names a part.
  target = target.substr(0, target.find_first_of("#?"));
  if (target.empty()) return {};
  std::string joined;
  if (target[0] == '/') {
    joined = std::string(target.substr(1));
  } else {
    joined = FolderOf(source_part) + std::string(target);
  }
  std::vector<std::string_view> segments;
  std::string_view rest = joined;
  while (true) {
    size_t slash = rest.find('/');
    std::string_view seg = rest.substr(0, slash);
    if (seg == "..") {
      if (segments.empty()) return {};
      segments.pop_back();
    } else if (!seg.empty() && seg != ".") {
      segments.push_back(seg);
    }
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
  }
  std::string out;
  for (std::string_view seg : segments) {
    if (!out.empty()) out += '/';
    out += seg;
  }
  return out;
}

EntryIndex::EntryIndex(const std::vector<zip::Entry>& entries) {
  for (size_t i = 0; i < entries.size(); ++i) {
    by_name_.emplace(Lower(entries[i].name), static_cast<int>(i));
  }
}

int EntryIndex::Find(std::string_view name) const {
  auto it = by_name_.find(Lower(name));
  if (it != by_name_.end()) return it->second;
  if (name.find('%') != std::string_view::npos) {
    it = by_name_.find(Lower(PercentDecode(name)));
    if (it != by_name_.end()) return it->second;
  }
  return -1;
}

namespace {

std::string Hex(unsigned char b) {
  const char* digits = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 15]};
}

// Finds the first element nested deeper than kMaxPartDepth, without recursion.
class DepthLimit : public pugi::xml_tree_walker {
 public:
  bool for_each(pugi::xml_node& node) override {
    // depth() counts from 0 at the root element; text is no level of its own.
    if (depth() < kMaxPartDepth || node.type() != pugi::node_element) return true;
    too_deep = node;
    return false;
  }
  pugi::xml_node too_deep;
};

// Where `content` breaks its encoding, and how, or "" when it keeps it. A part
// is UTF-16 (little or big endian) by its byte-order mark or its first
// character's zero byte, as the parser takes it; UTF-32 is refused; anything
// else is UTF-8 unless its declaration names ISO-8859-1 (latin1), which every
// byte is. The parser itself copies broken bytes through, into documents that
// no reader would open.
std::string EncodingFault(const std::string& content) {
  const auto* d = reinterpret_cast<const unsigned char*>(content.data());
  const size_t n = content.size();
  auto at = [](size_t offset) { return " at offset " + std::to_string(offset); };
  if (n >= 4 && ((d[0] == 0 && d[1] == 0) || (d[2] == 0 && d[3] == 0 && d[1] == 0))) {
    return "is UTF-32, where a part is UTF-8 or UTF-16";
  }
  const bool bom_le = n >= 2 && d[0] == 0xFF && d[1] == 0xFE;
  const bool bom_be = n >= 2 && d[0] == 0xFE && d[1] == 0xFF;
  if (bom_le || bom_be || (n >= 2 && (d[0] == 0 || d[1] == 0))) {
    const bool big = bom_be || (!bom_le && d[0] == 0);
    if (n % 2 != 0) return "is UTF-16 of an odd number of bytes";
    bool high = false;
    for (size_t i = 0; i < n; i += 2) {
      const unsigned unit = big ? (d[i] << 8 | d[i + 1]) : (d[i + 1] << 8 | d[i]);
      const bool is_high = unit >= 0xD800 && unit <= 0xDBFF;
      const bool is_low = unit >= 0xDC00 && unit <= 0xDFFF;
      if (high != is_low) return "is not well-formed UTF-16: a lone surrogate" + at(i);
      high = is_high;
    }
    if (high) return "is not well-formed UTF-16: a lone surrogate at its end";
    return "";
  }
  std::string_view head(content.data(), std::min<size_t>(n, 200));
  if (head.starts_with("<?xml")) {
    head = head.substr(0, head.find("?>"));
    for (const char* latin1 : {"ISO-8859-1", "iso-8859-1", "latin1", "LATIN1", "Latin1"}) {
      if (head.find(latin1) != std::string_view::npos) return "";
    }
  }
  const unsigned char* end = d + n;
  for (const unsigned char* p = d; p < end;) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    uint32_t c = 0;
    size_t len = DecodeUtf8(p, end, &c);
    if (len == 0) {
      return "is not well-formed UTF-8: the byte 0x" + Hex(*p) + at(static_cast<size_t>(p - d)) +
             " starts no character";
    }
    p += len;
  }
  return "";
}

}  // namespace

void ParsePart(pugi::xml_document* doc, const std::string& content, const std::string& part,
               const std::string& path, unsigned flags) {
  if (std::string fault = EncodingFault(content); !fault.empty()) {
    doc->reset();
    ThrowTemplateError(kErrMalformedPart, path, "the part \"" + Excerpt(part) + "\" " + fault);
  }
  pugi::xml_parse_result result =
      doc->load_buffer(content.data(), content.size(), flags, pugi::encoding_auto);
  const std::string quoted = "the part \"" + Excerpt(part) + "\"";
  if (result.status == pugi::status_out_of_memory) {
    doc->reset();
    throw Error(kErrOutOfMemory, std::string(DescriptionOf(kErrOutOfMemory)) + ": reading " +
                                     quoted + " of \"" + Excerpt(path) + "\"");
  }
  if (!result) {
    ThrowTemplateError(kErrMalformedPart, path,
                       quoted + " is not well-formed XML (" + result.description() + " at offset " +
                           std::to_string(result.offset) + ")");
  }
  if (!doc->document_element()) {
    ThrowTemplateError(kErrMalformedPart, path, quoted + " has no root element");
  }
  DepthLimit limit;
  if (!doc->traverse(limit)) {
    doc->reset();
    ThrowTemplateError(
        kErrUnsafePackage, path,
        quoted + " nests elements deeper than " + std::to_string(kMaxPartDepth) + " levels");
  }
}

std::string SerializePart(pugi::xml_document& doc) {
  pugi::xml_node decl = doc.first_child();
  if (decl.type() == pugi::node_declaration && decl.attribute("encoding")) {
    decl.attribute("encoding").set_value("UTF-8");
  }
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
  return std::move(writer.out);
}

std::string_view LocalName(const pugi::char_t* qualified) {
  const char* colon = std::strchr(qualified, ':');
  return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

std::string_view PrefixOf(const pugi::char_t* qualified) {
  const char* colon = std::strchr(qualified, ':');
  return colon ? std::string_view(qualified, static_cast<size_t>(colon - qualified))
               : std::string_view();
}

bool FindPrefix(pugi::xml_node node, std::string_view uri, std::string* prefix) {
  for (; node && node.type() == pugi::node_element; node = node.parent()) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
      std::string_view name = a.name();
      if (a.value() != uri) continue;
      if (name == "xmlns") {
        *prefix = "";
        return true;
      }
      if (name.substr(0, 6) == "xmlns:") {
        *prefix = std::string(name.substr(6));
        return true;
      }
    }
  }
  return false;
}

}  // namespace corvane::word::opc
