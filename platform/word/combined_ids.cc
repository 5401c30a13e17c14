#include "platform/word/combined_ids.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/word/package_opc.h"

namespace corvane::word::combine {

namespace {

constexpr char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char kWordNsStrict[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";
constexpr char kDrawingNs[] =
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
constexpr char kDrawingNsStrict[] = "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing";
constexpr char kVmlNs[] = "urn:schemas-microsoft-com:vml";
constexpr char kOfficeNs[] = "urn:schemas-microsoft-com:office:office";
constexpr char kWord2010Ns[] = "http://schemas.microsoft.com/office/word/2010/wordml";
constexpr char kDrawing2010Ns[] =
    "http://schemas.microsoft.com/office/word/2010/wordprocessingDrawing";

// A bookmark name holds at most this many characters.
constexpr size_t kMaxBookmarkChars = 40;

// Elements whose w:id numbers one annotation: bookmarks, revisions, move
// ranges. Word keeps one sequence for all of them.
bool IsAnnotation(std::string_view local) {
  static const std::unordered_set<std::string_view> kNames = {
      "bookmarkStart",
      "bookmarkEnd",
      "ins",
      "del",
      "moveFrom",
      "moveTo",
      "moveFromRangeStart",
      "moveFromRangeEnd",
      "moveToRangeStart",
      "moveToRangeEnd",
      "rPrChange",
      "pPrChange",
      "sectPrChange",
      "tblPrChange",
      "tblPrExChange",
      "tblGridChange",
      "trPrChange",
      "tcPrChange",
      "cellIns",
      "cellDel",
      "cellMerge",
      "numberingChange",
      "customXmlInsRangeStart",
      "customXmlInsRangeEnd",
      "customXmlDelRangeStart",
      "customXmlDelRangeEnd",
      "customXmlMoveFromRangeStart",
      "customXmlMoveFromRangeEnd",
      "customXmlMoveToRangeStart",
      "customXmlMoveToRangeEnd",
  };
  return kNames.count(local) != 0;
}

std::string Qualify(pugi::xml_node root, const char* uri, const char* strict_uri,
                    const char* usual_prefix, const char* local) {
  std::string prefix;
  if (!opc::FindPrefix(root, uri, &prefix) &&
      !(strict_uri && opc::FindPrefix(root, strict_uri, &prefix))) {
    prefix = usual_prefix;
  }
  return prefix.empty() ? std::string(local) : prefix + ":" + local;
}

bool ParseNumber(const char* text, long long* value) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, *value);
  return ec == std::errc() && p == end && p != text;
}

// Where the digits that end `s` begin; s.size() when it ends in none.
size_t TrailingDigits(std::string_view s) {
  size_t i = s.size();
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') --i;
  return i;
}

// Visits every element under `root`, itself included, in document order.
// `visit` may change the element and remove its children, not the element.
template <class F>
void ForEachElement(pugi::xml_node root, F visit) {
  pugi::xml_node n = root;
  while (n) {
    if (n.type() == pugi::node_element) visit(n);
    if (pugi::xml_node child = n.first_child()) {
      n = child;
      continue;
    }
    while (n != root && !n.next_sibling()) n = n.parent();
    if (n == root) break;
    n = n.next_sibling();
  }
}

void Raise(long long value, long long* max) { *max = std::max(*max, value); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

PartNames::PartNames(pugi::xml_node root) {
  std::string prefix;
  if (opc::FindPrefix(root, kWordNs, &prefix) || opc::FindPrefix(root, kWordNsStrict, &prefix)) {
    w = prefix.empty() ? "" : prefix + ":";
  }
  // VML elements are told by their prefix; a default VML namespace (no prefix)
  // matches nothing rather than every element.
  std::string vml = Qualify(root, kVmlNs, nullptr, "v", "x");
  v = vml.size() > 1 ? vml.substr(0, vml.size() - 1) : std::string("\x01");
  docpr = Qualify(root, kDrawingNs, kDrawingNsStrict, "wp", "docPr");
  spid = Qualify(root, kOfficeNs, nullptr, "o", "spid");
  ole = Qualify(root, kOfficeNs, nullptr, "o", "OLEObject");
  para_id = Qualify(root, kWord2010Ns, nullptr, "w14", "paraId");
  text_id = Qualify(root, kWord2010Ns, nullptr, "w14", "textId");
  anchor_id = Qualify(root, kDrawing2010Ns, nullptr, "wp14", "anchorId");
  edit_id = Qualify(root, kDrawing2010Ns, nullptr, "wp14", "editId");
}

std::string_view PartNames::WordLocal(const char* qualified) const {
  std::string_view name(qualified);
  if (w.empty()) return name.find(':') == std::string_view::npos ? name : std::string_view();
  if (name.size() > w.size() && name.compare(0, w.size(), w) == 0) return name.substr(w.size());
  return {};
}

void IdMaxima::Merge(const IdMaxima& o) {
  Raise(o.annotation, &annotation);
  Raise(o.drawing, &drawing);
  Raise(o.shape, &shape);
  Raise(o.footnote, &footnote);
  Raise(o.endnote, &endnote);
  Raise(o.comment, &comment);
}

void ScanIds(pugi::xml_node root, const PartNames& n, IdMaxima* m) {
  const std::string id = n.W("id");
  auto number = [](pugi::xml_attribute a, long long* max) {
    long long value = 0;
    if (a && ParseNumber(a.value(), &value)) Raise(value, max);
  };
  auto shape = [&](pugi::xml_attribute a) {
    if (!a) return;
    std::string_view s = a.value();
    size_t digits = TrailingDigits(s);
    long long value = 0;
    if (digits < s.size() && s.size() - digits <= 15 &&
        std::from_chars(s.data() + digits, s.data() + s.size(), value).ec == std::errc()) {
      Raise(value, &m->shape);
    }
  };
  ForEachElement(root, [&](pugi::xml_node e) {
    std::string_view local = n.WordLocal(e.name());
    if (!local.empty()) {
      if (IsAnnotation(local)) {
        number(e.attribute(id.c_str()), &m->annotation);
      } else if (local == "footnote" || local == "footnoteReference") {
        number(e.attribute(id.c_str()), &m->footnote);
      } else if (local == "endnote" || local == "endnoteReference") {
        number(e.attribute(id.c_str()), &m->endnote);
      } else if (local == "comment" || local == "commentReference" ||
                 local == "commentRangeStart" || local == "commentRangeEnd") {
        number(e.attribute(id.c_str()), &m->comment);
      }
      return;
    }
    if (e.name() == n.docpr) {
      number(e.attribute("id"), &m->drawing);
    } else if (std::strncmp(e.name(), n.v.c_str(), n.v.size()) == 0) {
      shape(e.attribute("id"));
    }
    shape(e.attribute(n.spid.c_str()));
  });
}

std::string RecordBookmarkName(std::string_view name, int ordinal) {
  std::string suffix = "_" + std::to_string(ordinal);
  size_t keep = kMaxBookmarkChars > suffix.size() ? kMaxBookmarkChars - suffix.size() : 0;
  // Count characters, not bytes: a UTF-8 sequence is cut whole.
  size_t chars = 0, end = 0;
  while (end < name.size()) {
    if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80) {
      if (chars == keep) break;
      ++chars;
    }
    ++end;
  }
  return std::string(name.substr(0, end)) + suffix;
}

RecordRenumberer::RecordRenumberer(const PartNames& names, const RecordShift& shift)
    : n_(names),
      shift_(shift),
      id_attr_(names.W("id")),
      name_attr_(names.W("name")),
      val_attr_(names.W("val")),
      anchor_attr_(names.W("anchor")),
      instr_attr_(names.W("instr")),
      num_id_(names.W("numId")),
      instr_text_(names.W("instrText")),
      sdt_pr_(names.W("sdtPr")) {}

void RecordRenumberer::Apply(pugi::xml_node root, NoteReferences* refs) {
  ForEachElement(root, [&](pugi::xml_node e) { Visit(e, refs); });
}

void RecordRenumberer::ShiftId(pugi::xml_node e, const char* attribute, long long shift,
                               long long* max, std::vector<long long>* seen) {
  pugi::xml_attribute a = e.attribute(attribute);
  long long value = 0;
  if (!a || !ParseNumber(a.value(), &value) || value < 0) return;
  if (seen && std::find(seen->begin(), seen->end(), value) == seen->end()) seen->push_back(value);
  a.set_value(value + shift);
  Raise(value + shift, max);
}

std::string RecordRenumberer::ShapeId(const char* value) {
  std::string_view s(value);
  size_t digits = TrailingDigits(s);
  long long number = 0;
  if (digits < s.size() && s.size() - digits <= 15 &&
      std::from_chars(s.data() + digits, s.data() + s.size(), number).ec == std::errc()) {
    Raise(number + shift_.shape, &maxima_.shape);
    return std::string(s.substr(0, digits)) + std::to_string(number + shift_.shape);
  }
  return std::string(s) + "_" + std::to_string(shift_.ordinal);
}

void RecordRenumberer::Visit(pugi::xml_node e, NoteReferences* refs) {
  std::string_view local = n_.WordLocal(e.name());
  if (!local.empty()) {
    if (IsAnnotation(local)) {
      ShiftId(e, id_attr_.c_str(), shift_.annotation, &maxima_.annotation, nullptr);
      if (local == "bookmarkStart") {
        if (pugi::xml_attribute name = e.attribute(name_attr_.c_str())) {
          bookmarks_.insert(name.value());
          name.set_value(RecordBookmarkName(name.value(), shift_.ordinal).c_str());
        }
      }
    } else if (local == "footnoteReference") {
      ShiftId(e, id_attr_.c_str(), shift_.footnote, &maxima_.footnote,
              refs ? &refs->footnotes : nullptr);
    } else if (local == "endnoteReference") {
      ShiftId(e, id_attr_.c_str(), shift_.endnote, &maxima_.endnote,
              refs ? &refs->endnotes : nullptr);
    } else if (local == "commentReference" || local == "commentRangeStart" ||
               local == "commentRangeEnd") {
      ShiftId(e, id_attr_.c_str(), shift_.comment, &maxima_.comment,
              refs ? &refs->comments : nullptr);
    } else if (local == "numId") {
      pugi::xml_attribute val = e.attribute(val_attr_.c_str());
      if (val && std::strcmp(val.value(), "0") != 0 && shift_.renumber_list) {
        val.set_value(shift_.renumber_list(val.value()).c_str());
      }
    } else if (local == "hyperlink") {
      // "_top" is the start of the document, not a bookmark.
      pugi::xml_attribute anchor = e.attribute(anchor_attr_.c_str());
      if (anchor && *anchor.value() && std::strcmp(anchor.value(), "_top") != 0) {
        anchor.set_value(RecordBookmarkName(anchor.value(), shift_.ordinal).c_str());
      }
    } else if (local == "instrText" || local == "fldSimple") {
      field_codes_.push_back(e);
    } else if (local == "sdtPr") {
      e.remove_child(id_attr_.c_str());
    }
  } else if (e.name() == n_.docpr) {
    ShiftId(e, "id", shift_.drawing, &maxima_.drawing, nullptr);
  } else if (std::strncmp(e.name(), n_.v.c_str(), n_.v.size()) == 0) {
    if (pugi::xml_attribute id = e.attribute("id")) id.set_value(ShapeId(id.value()).c_str());
  } else if (e.name() == n_.ole) {
    if (pugi::xml_attribute id = e.attribute("ShapeID")) id.set_value(ShapeId(id.value()).c_str());
  }
  if (pugi::xml_attribute spid = e.attribute(n_.spid.c_str())) {
    spid.set_value(ShapeId(spid.value()).c_str());
  }
  for (const std::string* drop : {&n_.para_id, &n_.text_id, &n_.anchor_id, &n_.edit_id}) {
    e.remove_attribute(drop->c_str());
  }
}

void RecordRenumberer::FinishFieldCodes() {
  if (bookmarks_.empty()) {
    field_codes_.clear();
    return;
  }
  // A field code naming a bookmark (REF, PAGEREF, NOTEREF, a hyperlink's \l,
  // a bare bookmark name) follows the rename; a merge field's name is data.
  auto rewrite = [&](std::string_view code) {
    std::string out;
    bool first = true;
    for (size_t i = 0; i < code.size();) {
      if (IsSpace(code[i])) {
        out += code[i++];
        continue;
      }
      size_t start = i;
      while (i < code.size() && !IsSpace(code[i])) ++i;
      std::string_view token = code.substr(start, i - start);
      if (first && opc::EqualsNoCase(token, "MERGEFIELD")) return std::string(code);
      first = false;
      bool quoted = token.size() >= 2 && token.front() == '"' && token.back() == '"';
      std::string_view bare = quoted ? token.substr(1, token.size() - 2) : token;
      if (bookmarks_.count(std::string(bare))) {
        std::string renamed = RecordBookmarkName(bare, shift_.ordinal);
        out += quoted ? "\"" + renamed + "\"" : renamed;
      } else {
        out += token;
      }
    }
    return out;
  };
  for (pugi::xml_node e : field_codes_) {
    if (n_.WordLocal(e.name()) == "fldSimple") {
      pugi::xml_attribute instr = e.attribute(instr_attr_.c_str());
      if (instr) instr.set_value(rewrite(instr.value()).c_str());
    } else {
      std::string code = e.text().get();
      std::string changed = rewrite(code);
      if (changed != code) e.text().set(changed.c_str());
    }
  }
  field_codes_.clear();
}

}  // namespace corvane::word::combine
