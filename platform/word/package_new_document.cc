#include "platform/word/package_new_document.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

#include "platform/word/package.h"
#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"

namespace corvane::word {
namespace {

constexpr char kRelsContentType[] = "application/vnd.openxmlformats-package.relationships+xml";
constexpr char kSettingsContentType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";
constexpr char kWordNs[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr char kWordNsStrict[] = "http://purl.oclc.org/ooxml/wordprocessingml/main";

struct MainType {
  std::string_view in_template;
  std::string_view in_document;
};
constexpr MainType kMainTypes[] = {
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
    {"application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
     "application/vnd.ms-word.document.macroEnabled.main+xml"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
    {"application/vnd.ms-word.document.macroEnabled.main+xml",
     "application/vnd.ms-word.document.macroEnabled.main+xml"},
};

// The children CT_Settings places before w:attachedTemplate; the new element
// goes in front of the first child not among them.
constexpr std::string_view kBeforeAttachedTemplate[] = {
    "writeProtection",
    "view",
    "zoom",
    "removePersonalInformation",
    "removeDateAndTime",
    "doNotDisplayPageBoundaries",
    "displayBackgroundShape",
    "printPostScriptOverText",
    "printFractionalCharacterWidth",
    "printFormsData",
    "embedTrueTypeFonts",
    "embedSystemFonts",
    "saveSubsetFonts",
    "saveFormsData",
    "mirrorMargins",
    "alignBordersAndEdges",
    "bordersDoNotSurroundHeader",
    "bordersDoNotSurroundFooter",
    "gutterAtTop",
    "hideSpellingErrors",
    "hideGrammaticalErrors",
    "activeWritingStyle",
    "proofState",
    "formsDesign",
};

constexpr unsigned kSmallPartFlags = kPartParseFlags;

// `text` as XML 1.0 can hold it in character data: every byte sequence that is
// not UTF-8 (each maximal part of one, as decoders count them), and every
// character XML forbids even as a reference (the control characters, U+FFFE and
// U+FFFF), replaced by U+FFFD. pugixml escapes the markup characters when it
// writes the text; these it would write as they are, and the part would no
// longer parse.
std::string XmlCharacters(std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    size_t more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    uint32_t code = 0;
    if (lead < 0x80) {
      code = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
      out += kReplacement;
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= more && i + k < text.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(text[i + k]);
      if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) break;
      code = (code << 6) | (c & 0x3F);
    }
    if (k <= more) {
      out += kReplacement;
      i += k;
      continue;
    }
    if (code < 0x20 || code == 0xFFFE || code == 0xFFFF) {
      out += kReplacement;
    } else {
      out.append(text.substr(i, more + 1));
    }
    i += more + 1;
  }
  return out;
}

std::string Qualified(const std::string& prefix, std::string_view local) {
  return prefix.empty() ? std::string(local) : prefix + ":" + std::string(local);
}

// The template's parts as the preparation reads and rewrites them.
class Preparation {
 public:
  Preparation(const std::vector<zip::Entry>& entries, const std::string& path)
      : entries_(entries), index_(entries), path_(path) {}

  NewDocumentParts Run();

 private:
  int Find(std::string_view name) const { return index_.Find(name); }
  std::string Read(int index) const { return zip::Inflate(entries_[index], path_); }
  void Load(pugi::xml_document* doc, int index) const {
    opc::ParsePart(doc, Read(index), entries_[index].name, path_, kSmallPartFlags);
  }
  [[noreturn]] void NoMainPart(const std::string& reason) const {
    ThrowTemplateError(kErrNoMainPart, path_, reason);
  }

  void FindMainPart();
  void SwitchContentType();
  void AttachTemplate();
  void SetTemplateProperty();
  std::string EnsureSettingsPart(pugi::xml_document* main_rels, int main_rels_index);
  static void NewRelationships(pugi::xml_document* doc);
  static std::string NewRelationshipId(const pugi::xml_document& rels);
  void Store(const std::string& name, pugi::xml_document& doc);

  const std::vector<zip::Entry>& entries_;
  opc::EntryIndex index_;
  const std::string& path_;
  NewDocumentParts out_;
  bool strict_ = false;
  std::vector<opc::Relationship> package_rels_;
  pugi::xml_document content_types_;
  std::string main_content_type_;
  bool content_types_changed_ = false;
};

void Preparation::FindMainPart() {
  int rels_index = Find(opc::kPackageRelsPart);
  if (rels_index < 0) NoMainPart("the zip has no _rels/.rels, so no main document part");
  pugi::xml_document rels;
  Load(&rels, rels_index);
  package_rels_ = opc::ReadRelationships(rels);
  std::string main;
  for (const opc::Relationship& r : package_rels_) {
    if (!r.external && opc::RelationshipKind(r.type) == "officeDocument") {
      strict_ = r.type.find("purl.oclc.org") != std::string::npos;
      main = opc::ResolveTarget("", r.target);
      if (main.empty()) NoMainPart("its main document relationship has no usable target");
      break;
    }
  }
  if (main.empty()) NoMainPart("its _rels/.rels names no main document part");
  out_.main_index = Find(main);
  if (out_.main_index < 0) {
    NoMainPart("its main document part \"" + Excerpt(main) + "\" is missing from the zip");
  }

  int types_index = Find(opc::kContentTypesPart);
  if (types_index < 0) NoMainPart("the zip has no [Content_Types].xml");
  Load(&content_types_, types_index);
  const std::string& name = entries_[out_.main_index].name;
  std::string type;
  pugi::xml_node root = content_types_.document_element();
  for (pugi::xml_node n = root.first_child(); n && type.empty(); n = n.next_sibling()) {
    std::string_view part = n.attribute("PartName").value();
    if (opc::LocalName(n.name()) == "Override" && !part.empty() && part[0] == '/' &&
        Find(part.substr(1)) == out_.main_index) {
      type = n.attribute("ContentType").value();
    }
  }
  size_t dot = name.find_last_of('.');
  std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  for (pugi::xml_node n = root.first_child(); n && type.empty(); n = n.next_sibling()) {
    if (opc::LocalName(n.name()) == "Default" &&
        opc::EqualsNoCase(n.attribute("Extension").value(), extension)) {
      type = n.attribute("ContentType").value();
    }
  }
  main_content_type_ = type;
  for (const MainType& t : kMainTypes) {
    if (type == t.in_template) return;
  }
  NoMainPart("its main part \"" + Excerpt(name) + "\" has content type \"" + Excerpt(type) +
             "\", not that of a word-processing document or template");
}

void Preparation::SwitchContentType() {
  std::string_view document_type;
  for (const MainType& t : kMainTypes) {
    if (main_content_type_ == t.in_template) document_type = t.in_document;
  }
  if (document_type == main_content_type_) return;
  pugi::xml_node root = content_types_.document_element();
  for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
    std::string_view part = n.attribute("PartName").value();
    if (opc::LocalName(n.name()) == "Override" && !part.empty() && part[0] == '/' &&
        Find(part.substr(1)) == out_.main_index) {
      n.attribute("ContentType").set_value(std::string(document_type).c_str());
      content_types_changed_ = true;
      return;
    }
  }
  // The type came from a Default: an Override for the main part alone.
  pugi::xml_node o =
      root.append_child(Qualified(std::string(opc::PrefixOf(root.name())), "Override").c_str());
  o.append_attribute("PartName") = ("/" + entries_[out_.main_index].name).c_str();
  o.append_attribute("ContentType") = std::string(document_type).c_str();
  content_types_changed_ = true;
}

void Preparation::NewRelationships(pugi::xml_document* doc) {
  pugi::xml_node decl = doc->append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  decl.append_attribute("standalone") = "yes";
  doc->append_child("Relationships").append_attribute("xmlns") = opc::kRelationshipsNs;
}

std::string Preparation::NewRelationshipId(const pugi::xml_document& rels) {
  std::set<std::string> used;
  for (const opc::Relationship& r : opc::ReadRelationships(rels)) used.insert(r.id);
  for (int n = 1;; ++n) {
    std::string id = "rId" + std::to_string(n);
    if (!used.count(id)) return id;
  }
}

void Preparation::Store(const std::string& name, pugi::xml_document& doc) {
  std::string bytes = opc::SerializePart(doc);
  int index = Find(name);
  if (index >= 0) {
    out_.changed.emplace_back(index, std::move(bytes));
    return;
  }
  out_.added.emplace_back(name, std::move(bytes));
  // A new part must have a content type: .rels parts through a Default.
  pugi::xml_node root = content_types_.document_element();
  std::string prefix(opc::PrefixOf(root.name()));
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0) {
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
      if (opc::LocalName(n.name()) == "Default" &&
          opc::EqualsNoCase(n.attribute("Extension").value(), "rels")) {
        return;
      }
    }
    pugi::xml_node d = root.prepend_child(Qualified(prefix, "Default").c_str());
    d.append_attribute("Extension") = "rels";
    d.append_attribute("ContentType") = kRelsContentType;
  } else {
    pugi::xml_node o = root.append_child(Qualified(prefix, "Override").c_str());
    o.append_attribute("PartName") = ("/" + name).c_str();
    o.append_attribute("ContentType") = kSettingsContentType;
  }
  content_types_changed_ = true;
}

// A template without settings (rare: word processors always write one) gets a
// new settings part next to its main part.
std::string Preparation::EnsureSettingsPart(pugi::xml_document* main_rels, int main_rels_index) {
  const std::string& main = entries_[out_.main_index].name;
  for (const opc::Relationship& r : opc::ReadRelationships(*main_rels)) {
    if (!r.external && opc::RelationshipKind(r.type) == "settings") {
      std::string part = opc::ResolveTarget(main, r.target);
      if (!part.empty() && Find(part) >= 0) return entries_[Find(part)].name;
    }
  }
  std::string name = opc::FolderOf(main) + "settings.xml";
  for (int n = 2; Find(name) >= 0; ++n) {
    name = opc::FolderOf(main) + "settings" + std::to_string(n) + ".xml";
  }
  if (main_rels_index < 0) NewRelationships(main_rels);
  pugi::xml_node rel = main_rels->document_element().append_child(
      Qualified(std::string(opc::PrefixOf(main_rels->document_element().name())), "Relationship")
          .c_str());
  rel.append_attribute("Id") = NewRelationshipId(*main_rels).c_str();
  rel.append_attribute("Type") = opc::RelationshipType("settings", strict_).c_str();
  rel.append_attribute("Target") = name.substr(opc::FolderOf(main).size()).c_str();
  Store(opc::RelsPartOf(main), *main_rels);
  return name;
}

void Preparation::AttachTemplate() {
  const std::string& main = entries_[out_.main_index].name;
  pugi::xml_document main_rels;
  int main_rels_index = Find(opc::RelsPartOf(main));
  if (main_rels_index >= 0) Load(&main_rels, main_rels_index);
  std::string settings_name = EnsureSettingsPart(&main_rels, main_rels_index);

  pugi::xml_document settings;
  int settings_index = Find(settings_name);
  if (settings_index >= 0) {
    Load(&settings, settings_index);
  } else {
    pugi::xml_node decl = settings.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    decl.append_attribute("standalone") = "yes";
    settings.append_child("w:settings").append_attribute("xmlns:w") =
        strict_ ? kWordNsStrict : kWordNs;
  }
  pugi::xml_node root = settings.document_element();
  if (opc::LocalName(root.name()) != "settings") {
    ThrowTemplateError(
        kErrMalformedPart, path_,
        "the settings part \"" + Excerpt(settings_name) + "\" has no settings element");
  }
  std::string w(opc::PrefixOf(root.name()));

  // Relationships that w:mailMerge or an old w:attachedTemplate use go with them.
  std::set<std::string> dropped_ids;
  for (pugi::xml_node child = root.first_child(); child;) {
    pugi::xml_node next = child.next_sibling();
    std::string_view local = opc::LocalName(child.name());
    if (child.type() == pugi::node_element && opc::PrefixOf(child.name()) == w &&
        (local == "mailMerge" || local == "attachedTemplate")) {
      std::vector<pugi::xml_node> stack{child};
      while (!stack.empty()) {
        pugi::xml_node n = stack.back();
        stack.pop_back();
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
          std::string prefix;
          std::string_view attr_prefix = opc::PrefixOf(a.name());
          if (opc::LocalName(a.name()) == "id" && !attr_prefix.empty() &&
              ((opc::FindPrefix(n, opc::kRelIdNs, &prefix) && prefix == attr_prefix) ||
               (opc::FindPrefix(n, opc::kRelIdNsStrict, &prefix) && prefix == attr_prefix))) {
            dropped_ids.insert(a.value());
          }
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) stack.push_back(c);
      }
      root.remove_child(child);
    }
    child = next;
  }

  const std::string settings_rels_name = opc::RelsPartOf(settings_name);
  pugi::xml_document rels;
  int rels_index = Find(settings_rels_name);
  if (rels_index >= 0) {
    Load(&rels, rels_index);
  } else {
    NewRelationships(&rels);
  }
  pugi::xml_node rels_root = rels.document_element();
  for (pugi::xml_node n = rels_root.first_child(); n;) {
    pugi::xml_node next = n.next_sibling();
    if (opc::LocalName(n.name()) == "Relationship" &&
        (dropped_ids.count(n.attribute("Id").value()) ||
         opc::RelationshipKind(n.attribute("Type").value()) == "attachedTemplate")) {
      rels_root.remove_child(n);
    }
    n = next;
  }
  std::string id = NewRelationshipId(rels);
  pugi::xml_node rel = rels_root.append_child(
      Qualified(std::string(opc::PrefixOf(rels_root.name())), "Relationship").c_str());
  rel.append_attribute("Id") = id.c_str();
  rel.append_attribute("Type") = opc::RelationshipType("attachedTemplate", strict_).c_str();
  rel.append_attribute("Target") = FileUri(path_).c_str();
  rel.append_attribute("TargetMode") = "External";

  pugi::xml_node before;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    std::string_view local = opc::LocalName(c.name());
    bool earlier = opc::PrefixOf(c.name()) == w &&
                   std::find(std::begin(kBeforeAttachedTemplate), std::end(kBeforeAttachedTemplate),
                             local) != std::end(kBeforeAttachedTemplate);
    if (!earlier) {
      before = c;
      break;
    }
  }
  pugi::xml_node attached =
      before ? root.insert_child_before(Qualified(w, "attachedTemplate").c_str(), before)
             : root.append_child(Qualified(w, "attachedTemplate").c_str());
  std::string r;
  if (!opc::FindPrefix(root, strict_ ? opc::kRelIdNsStrict : opc::kRelIdNs, &r) || r.empty()) {
    r = "r";
    attached.append_attribute("xmlns:r") = strict_ ? opc::kRelIdNsStrict : opc::kRelIdNs;
  }
  attached.append_attribute((r + ":id").c_str()) = id.c_str();

  Store(settings_name, settings);
  Store(settings_rels_name, rels);
}

// Word names the template a document was made from in the extended properties.
void Preparation::SetTemplateProperty() {
  std::string part;
  for (const opc::Relationship& r : package_rels_) {
    if (!r.external && opc::RelationshipKind(r.type) == "extended-properties") {
      part = opc::ResolveTarget("", r.target);
    }
  }
  int index = part.empty() ? -1 : Find(part);
  if (index < 0) return;
  pugi::xml_document app;
  Load(&app, index);
  pugi::xml_node root = app.document_element();
  size_t slash = path_.find_last_of('/');
  std::string file_name =
      XmlCharacters(slash == std::string::npos ? path_ : path_.substr(slash + 1));
  pugi::xml_node element;
  for (pugi::xml_node c = root.first_child(); c && !element; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && opc::LocalName(c.name()) == "Template") element = c;
  }
  if (element && file_name == element.text().get()) return;
  if (!element) {
    element =
        root.prepend_child(Qualified(std::string(opc::PrefixOf(root.name())), "Template").c_str());
  }
  element.text().set(file_name.c_str());
  Store(entries_[index].name, app);
}

NewDocumentParts Preparation::Run() {
  FindMainPart();
  out_.main_xml = Read(out_.main_index);
  SwitchContentType();
  AttachTemplate();
  SetTemplateProperty();
  if (content_types_changed_) Store(opc::kContentTypesPart, content_types_);
  return std::move(out_);
}

}  // namespace

NewDocumentParts PrepareNewDocument(const std::vector<zip::Entry>& entries,
                                    const std::string& path) {
  return Preparation(entries, path).Run();
}

std::string FileUri(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  std::string full = ec ? path : absolute.lexically_normal().string();
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  if (full.empty() || full[0] != '/') uri += '/';
  for (unsigned char c : full) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

}  // namespace corvane::word
