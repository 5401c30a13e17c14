#include "platform/word/field_code_edit.h"

#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <string_view>
#include <vector>

#include "platform/word/package.h"
#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

namespace {

// One splice of the part's text: bytes [begin, end) become `text`.
struct Splice {
  size_t begin;
  size_t end;
  std::string text;
};

// A field as the part stores it: a simple field's element, or a complex field's
// instruction texts.
struct StoredField {
  pugi::xml_node simple;
  std::vector<pugi::xml_node> instructions;
  bool separated = false;  // past the separate mark: later texts are its result's
};

// Text as it must be written to read back the same, as element content or, with
// `attribute`, as an attribute value, where quotes must be escaped too, and tab,
// line feed and carriage return, which a reader would turn into blanks.
std::string EscapeXml(std::string_view text, bool attribute) {
  std::string out;
  out.reserve(text.size() + 16);
  for (char c : text) {
    const char* entity = nullptr;
    switch (c) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '"':
        entity = attribute ? "&quot;" : nullptr;
        break;
      case '\'':
        entity = attribute ? "&apos;" : nullptr;
        break;
      case '\t':
        entity = attribute ? "&#9;" : nullptr;
        break;
      case '\n':
        entity = attribute ? "&#10;" : nullptr;
        break;
      case '\r':
        entity = attribute ? "&#13;" : nullptr;
        break;
      default:
        break;
    }
    if (entity) {
      out += entity;
    } else {
      out += c;
    }
  }
  return out;
}

// Where an element stands in the part's text. The parser gives the position of
// its name; the rest is read from the text, which the parser found well-formed.
class ElementSpan {
 public:
  ElementSpan(const std::string& part, pugi::xml_node element) : part_(part) {
    name_ = static_cast<size_t>(element.offset_debug());
    name_end_ = name_ + std::strlen(element.name());
    tag_end_ = SkipTag(name_end_);  // the '>' of the start tag
    self_closing_ = part_[tag_end_ - 1] == '/';
    attributes_end_ = self_closing_ ? tag_end_ - 1 : tag_end_;
  }

  size_t begin() const { return name_ - 1; }
  // One past the end of the element, its end tag included.
  size_t end() const {
    if (self_closing_) return tag_end_ + 1;
    size_t depth = 1;
    size_t i = tag_end_ + 1;
    while (depth > 0) {
      i = part_.find('<', i);
      if (Starts(i, "<!--")) {
        i = part_.find("-->", i) + 3;
      } else if (Starts(i, "<![CDATA[")) {
        i = part_.find("]]>", i) + 3;
      } else if (Starts(i, "<?")) {
        i = part_.find("?>", i) + 2;
      } else if (Starts(i, "</")) {
        i = part_.find('>', i) + 1;
        --depth;
      } else {
        size_t close = SkipTag(i + 1);
        if (part_[close - 1] != '/') ++depth;
        i = close + 1;
      }
    }
    return i;
  }
  std::string_view qualified_name() const {
    return std::string_view(part_).substr(name_, name_end_ - name_);
  }
  // The start tag's attributes as stored, with the blanks before them.
  std::string_view attributes() const {
    return std::string_view(part_).substr(name_end_, attributes_end_ - name_end_);
  }
  size_t attributes_begin() const { return name_end_; }

 private:
  bool Starts(size_t i, const char* s) const { return part_.compare(i, std::strlen(s), s) == 0; }
  // From inside a tag to its closing '>', over quoted attribute values.
  size_t SkipTag(size_t i) const {
    for (;; ++i) {
      char c = part_[i];
      if (c == '"' || c == '\'') {
        i = part_.find(c, i + 1);
      } else if (c == '>') {
        return i;
      }
    }
  }

  const std::string& part_;
  size_t name_ = 0;
  size_t name_end_ = 0;
  size_t tag_end_ = 0;
  size_t attributes_end_ = 0;
  bool self_closing_ = false;
};

std::string_view LocalOf(const char* qualified) { return opc::LocalName(qualified); }

bool HasAttributeNamed(pugi::xml_node element, std::string_view name) {
  for (pugi::xml_attribute a : element.attributes()) {
    if (name == a.name()) return true;
  }
  return false;
}

std::string InstructionText(pugi::xml_node instr) {
  std::string text;
  for (pugi::xml_node c : instr.children()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) text += c.value();
  }
  return text;
}

// The instruction text `instr` rewritten to hold `code`, its attributes kept.
std::string InstructionElement(const std::string& part, pugi::xml_node instr,
                               const std::string& code) {
  ElementSpan span(part, instr);
  std::string out = "<";
  out += span.qualified_name();
  out += span.attributes();
  if (code.empty()) return out + "/>";
  if (!HasAttributeNamed(instr, "xml:space")) out += " xml:space=\"preserve\"";
  out += '>';
  out += EscapeXml(code, /*attribute=*/false);
  out += "</";
  out += span.qualified_name();
  out += '>';
  return out;
}

// The splice that puts `code` into the w:instr attribute of the simple field
// `element`; false when the start tag has no such attribute.
bool SimpleFieldSplice(const std::string& part, pugi::xml_node element, const std::string& code,
                       Splice* splice) {
  ElementSpan span(part, element);
  std::string_view attrs = span.attributes();
  size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && std::strchr(" \t\r\n", attrs[i])) ++i;
    size_t name_begin = i;
    while (i < attrs.size() && attrs[i] != '=' && !std::strchr(" \t\r\n", attrs[i])) ++i;
    std::string_view name = attrs.substr(name_begin, i - name_begin);
    i = attrs.find_first_of("\"'", i);
    if (i == std::string_view::npos) return false;
    char quote = attrs[i];
    size_t value_begin = i + 1;
    size_t value_end = attrs.find(quote, value_begin);
    if (value_end == std::string_view::npos) return false;
    std::string qualified(name);
    if (LocalOf(qualified.c_str()) == "instr") {
      splice->begin = span.attributes_begin() + value_begin;
      splice->end = span.attributes_begin() + value_end;
      splice->text = EscapeXml(code, /*attribute=*/true);
      return true;
    }
    i = value_end + 1;
  }
  return false;
}

// Every field of the part, in the order they begin. Walks without recursion.
std::vector<StoredField> FindFields(const pugi::xml_document& doc) {
  std::vector<StoredField> fields;
  std::vector<size_t> open;  // complex fields begun and not ended, innermost last
  pugi::xml_node node = doc.document_element();
  while (node) {
    if (node.type() == pugi::node_element) {
      std::string_view local = LocalOf(node.name());
      if (local == "fldSimple") {
        fields.push_back(StoredField{node, {}, false});
      } else if (local == "fldChar") {
        std::string_view kind;
        for (pugi::xml_attribute a : node.attributes()) {
          if (LocalOf(a.name()) == "fldCharType") kind = a.value();
        }
        if (kind == "begin") {
          open.push_back(fields.size());
          fields.emplace_back();
        } else if (kind == "separate" && !open.empty()) {
          fields[open.back()].separated = true;
        } else if (kind == "end" && !open.empty()) {
          open.pop_back();
        }
      } else if (local == "instrText" && !open.empty() && !fields[open.back()].separated) {
        fields[open.back()].instructions.push_back(node);
      }
    }
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && !node.next_sibling()) node = node.parent();
    if (node) node = node.next_sibling();
  }
  return fields;
}

bool IsUtf16(const std::string& part) {
  if (part.size() < 2) return false;
  auto b0 = static_cast<unsigned char>(part[0]);
  auto b1 = static_cast<unsigned char>(part[1]);
  return (b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE) || b0 == 0 || b1 == 0;
}

bool InTextBox(pugi::xml_node node) {
  for (; node; node = node.parent()) {
    if (node.type() == pugi::node_element && LocalOf(node.name()) == "txbxContent") return true;
  }
  return false;
}

bool InFallback(pugi::xml_node node) {
  for (; node; node = node.parent()) {
    if (node.type() == pugi::node_element && LocalOf(node.name()) == "Fallback") return true;
  }
  return false;
}

std::string SimpleFieldCode(pugi::xml_node simple) {
  for (pugi::xml_attribute a : simple.attributes()) {
    if (LocalOf(a.name()) == "instr") return a.value();
  }
  return std::string();
}

// Parses `part`, which must be UTF-8 for the positions the parser gives to be
// its bytes'. `purpose` ends the message for a part that is not.
void ParseUtf8Part(pugi::xml_document* doc, const std::string& part, const std::string& part_name,
                   const std::string& path, const char* purpose) {
  if (IsUtf16(part)) {
    ThrowTemplateError(kErrMalformedPart, path,
                       "the part \"" + part_name +
                           "\" is not UTF-8, which is the only encoding "
                           "its fields can be " +
                           purpose + " in");
  }
  opc::ParsePart(doc, part, part_name, path, kPartParseFlags);
}

}  // namespace

std::vector<StoredFieldCode> ReadFieldCodes(const std::string& part, const std::string& part_name,
                                            const std::string& path) {
  // Read as the merge reads the part, whatever its encoding: only a rewrite
  // needs the parser's positions to be the part's bytes.
  pugi::xml_document doc;
  opc::ParsePart(&doc, part, part_name, path, kPartParseFlags);
  std::vector<StoredFieldCode> codes;
  for (const StoredField& field : FindFields(doc)) {
    pugi::xml_node where = field.simple;
    std::string code;
    if (field.simple) {
      code = SimpleFieldCode(field.simple);
    } else if (!field.instructions.empty()) {
      where = field.instructions.front();
      for (pugi::xml_node instr : field.instructions) code += InstructionText(instr);
    } else {
      continue;
    }
    if (InFallback(where)) continue;
    codes.push_back({std::move(code), InTextBox(where)});
  }
  return codes;
}

std::string RewriteFieldCodes(const std::string& part, const std::string& part_name,
                              const std::string& path, const FieldCodeRewrite& rewrite) {
  pugi::xml_document doc;
  ParseUtf8Part(&doc, part, part_name, path, "rewritten");

  std::vector<Splice> splices;
  for (const StoredField& field : FindFields(doc)) {
    if (field.simple) {
      std::optional<std::string> code = rewrite(SimpleFieldCode(field.simple));
      Splice splice;
      if (code && SimpleFieldSplice(part, field.simple, *code, &splice)) {
        splices.push_back(std::move(splice));
      }
      continue;
    }
    if (field.instructions.empty()) continue;
    std::string code;
    for (pugi::xml_node instr : field.instructions) code += InstructionText(instr);
    std::optional<std::string> new_code = rewrite(code);
    if (!new_code) continue;
    bool first = true;
    for (pugi::xml_node instr : field.instructions) {
      ElementSpan span(part, instr);
      splices.push_back(
          {span.begin(), span.end(), InstructionElement(part, instr, first ? *new_code : "")});
      first = false;
    }
  }

  std::sort(splices.begin(), splices.end(),
            [](const Splice& a, const Splice& b) { return a.begin < b.begin; });
  std::string out;
  out.reserve(part.size() + 64 * splices.size());
  size_t at = 0;
  for (const Splice& s : splices) {
    out.append(part, at, s.begin - at);
    out += s.text;
    at = s.end;
  }
  out.append(part, at, std::string::npos);
  return out;
}

}  // namespace corvane::word
