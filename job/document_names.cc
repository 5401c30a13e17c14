#include "job/document_names.h"

#include <algorithm>
#include <unordered_set>

#include "engine/m_outil_fichiers.h"
#include "engine/merge_run_control.h"
#include "platform/automation/error.h"

namespace corvane {

namespace {

std::vector<std::string> Steps(const std::string& path) {
  std::vector<std::string> steps;
  size_t start = path.empty() || path[0] != '/' ? 0 : 1;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    steps.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return steps;
}

// The folder documents go to, ending with its "/".
std::string OutputFolderOf(const MergeOptions& options) {
  if (options.output_folder.empty()) return mOutilFichiers::GetFolderPath(options.template_path);
  return options.output_folder.back() == '/' ? options.output_folder : options.output_folder + "/";
}

const char* Extension(MergeOptions::Format format) {
  return format == MergeOptions::Format::kDocx ? ".docx" : ".doc";
}

}  // namespace

std::string NameFromText(const std::string& text) {
  std::string name;
  name.reserve(text.size());
  bool leading = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(text[i + 1]) >= 0x80) {
      name += '_';
      ++i;
      leading = false;
      continue;
    }
    if (c == '/' || c < 0x20 || c == 0x7F || (leading && c == '.')) {
      name += '_';
    } else {
      name += static_cast<char>(c);
      leading = false;
    }
  }
  return name;
}

bool IsNamePath(const std::string& path) {
  if (path.empty() || path == "/") return false;
  std::vector<std::string> steps = Steps(path);
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = steps[i];
    if (step.empty() || step == "@") return false;
    if (step[0] == '@' && i + 1 != steps.size()) return false;
    if (step.find_first_of("[]()=<> \t\n\"'") != std::string::npos) return false;
  }
  return steps.size() >= 2 || steps[0][0] != '@';
}

std::string CombinedDocumentName(const MergeOptions& options) {
  return OutputFolderOf(options) + (options.output_name.empty() ? "merged" : options.output_name) +
         Extension(options.format);
}

namespace job {

std::string CutUtf8(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  // Back over continuation bytes to the start of the character cut in two.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

Ref<xml::Node> NodeAt(const Ref<xml::Node>& root, const Ref<xml::Node>& record,
                      const std::string& path) {
  std::vector<std::string> steps = Steps(path);
  const std::string record_name = record->baseName();
  size_t at = 0;
  if (steps.size() >= 2 && steps[0] == root->baseName() && steps[1] == record_name &&
      root->baseName() != record_name) {
    at = 1;  // a path from the root element
  }
  if (steps[at] != "*" && steps[at] != record_name) return Ref<xml::Node>();
  Ref<xml::Node> node = record;
  for (++at; at < steps.size(); ++at) {
    const std::string& step = steps[at];
    Ref<xml::Node> found;
    if (step[0] == '@') {
      Ref<xml::AttributeMap> attributes = node->attributes();
      const int32_t n = attributes.IsNothing() ? 0 : attributes->length();
      for (int32_t i = 0; i < n && found.IsNothing(); ++i) {
        Ref<xml::Node> attribute = attributes->item(i);
        if (attribute->baseName() == step.substr(1)) found = attribute;
      }
    } else {
      Ref<xml::NodeList> children = node->childNodes();
      const int32_t n = children->length();
      for (int32_t i = 0; i < n && found.IsNothing(); ++i) {
        Ref<xml::Node> child = children->item(i);
        if (child->nodeType() == xml::kElementNode && child->baseName() == step) found = child;
      }
    }
    if (found.IsNothing()) return found;
    node = found;
  }
  return node;
}

std::unique_ptr<const DocumentNames> DocumentNames::For(
    const MergeOptions& options, const std::shared_ptr<const xml::SharedData>& data, int64_t last) {
  if (options.format == MergeOptions::Format::kDoc && options.name_from.empty()) return nullptr;
  auto names = std::make_unique<DocumentNames>();
  names->folder_ = OutputFolderOf(options);
  names->prefix_ = options.output_name;
  names->extension_ = Extension(options.format);
  if (options.name_from.empty() || !IsNamePath(options.name_from)) return names;

  Ref<xml::Node> root;
  try {
    Ref<xml::Document> document = xml::OpenShared(data);
    document->load(options.data_path);
    root = document->documentElement();
  } catch (const Error&) {
    return names;  // the run reports the data
  }
  if (root.IsNothing()) return names;
  // The prefix's folder part, if any, is no part of the file name.
  const size_t slash = names->prefix_.rfind('/');
  const size_t prefix_bytes =
      slash == std::string::npos ? names->prefix_.size() : names->prefix_.size() - slash - 1;
  const size_t room =
      kMaxFileNameBytes - std::min(kMaxFileNameBytes, prefix_bytes + names->extension_.size());
  std::unordered_set<std::string> taken;
  Ref<xml::NodeList> records = root->childNodes();
  const int32_t n = records->length();
  const int64_t end = std::min<int64_t>(last, int64_t{kLastOrdinal} + 1);
  for (int32_t i = 0; i < n && static_cast<int64_t>(names->names_.size()) < end; ++i) {
    Ref<xml::Node> record = records->item(i);
    if (record->nodeType() != xml::kElementNode) continue;
    const int64_t ordinal = static_cast<int64_t>(names->names_.size()) + 1;
    Ref<xml::Node> node = NodeAt(root, record, options.name_from);
    std::string base = node.IsNothing() ? std::string() : NameFromText(node->text());
    if (base.empty()) base = std::to_string(ordinal);
    std::string name = CutUtf8(base, room);
    for (int64_t copy = 2; taken.count(name); ++copy) {
      const std::string suffix = "-" + std::to_string(copy);
      name = CutUtf8(base, room - std::min(room, suffix.size())) + suffix;
    }
    taken.insert(name);
    names->names_.push_back(std::move(name));
  }
  return names;
}

std::string DocumentNames::Name(int64_t ordinal) const {
  const size_t index = static_cast<size_t>(ordinal - 1);
  const std::string stem = index < names_.size() ? names_[index] : std::to_string(ordinal);
  return folder_ + prefix_ + stem + extension_;
}

}  // namespace job

}  // namespace corvane
