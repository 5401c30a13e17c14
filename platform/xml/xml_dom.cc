// The pugixml-backed document: load = read the file in one go, convert it to UTF-8
// when needed, check what the parser lets through, parse in place, check the tree.
#include "platform/xml/xml_dom.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/xml/xml_check.h"
#include "platform/xml/xml_nodes.h"
#include "platform/xml/xml_read.h"

namespace corvane::xml {

namespace {

using internal::Buffer;
using internal::InputProblem;

const char* ParserMessage(pugi::xml_parse_status status) {
  switch (status) {
    case pugi::status_out_of_memory:
      return "out of memory";
    case pugi::status_unrecognized_tag:
      return "unrecognized markup after '<'";
    case pugi::status_bad_pi:
      return "malformed processing instruction or XML declaration";
    case pugi::status_bad_comment:
      return "malformed comment";
    case pugi::status_bad_cdata:
      return "malformed CDATA section";
    case pugi::status_bad_doctype:
      return "malformed DOCTYPE";
    case pugi::status_bad_pcdata:
      return "malformed text";
    case pugi::status_bad_start_element:
      return "malformed start tag";
    case pugi::status_bad_attribute:
      return "malformed attribute";
    case pugi::status_bad_end_element:
      return "malformed end tag";
    case pugi::status_end_element_mismatch:
      return "end tag does not match the open element";
    default:
      return "cannot parse the file";
  }
}

// The file as the parser saw it, read again: parsing in place rewrites the text, so
// positions are worked out on a fresh copy. False when that copy cannot be made.
// A pipe gives its data once: its problems are told without a position.
bool ReadAgain(const std::string& path, uint64_t max_size, Buffer* text) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  InputProblem ignored;
  return internal::ReadWholeFile(path, max_size, text, &ignored) &&
         internal::ConvertToUtf8(text, &ignored);
}

void LocateInFile(const std::string& path, uint64_t max_size, InputProblem* problem) {
  Buffer text;
  if (ReadAgain(path, max_size, &text)) internal::Locate(text.data(), text.size(), problem);
}

void ExplainParseFailure(const std::string& path, uint64_t max_size,
                         const pugi::xml_parse_result& result, InputProblem* problem) {
  problem->message = ParserMessage(result.status);
  problem->offset = static_cast<size_t>(result.offset);
  // Out of memory has no position worth another copy of the file.
  if (result.status == pugi::status_out_of_memory) return;
  Buffer text;
  if (!ReadAgain(path, max_size, &text)) return;
  std::string_view view(text.data(), text.size());
  size_t at = problem->offset;
  if (result.status == pugi::status_end_element_mismatch) {
    // pugixml reports a mismatch at the end tag's name, and an input that ends with
    // elements still open somewhere near its end.
    if (at >= 2 && at <= view.size() && view.substr(at - 2, 2) == "</") {
      size_t end = view.find_first_of(" \t\r\n>", at);
      std::string name(view.substr(at, end == std::string_view::npos ? end : end - at));
      problem->message = "end tag '" + Excerpt(name) + "' does not match the open element";
      problem->offset = at - 2;
    } else {
      problem->message = "the file ends before every element is closed";
      problem->offset = view.size();
    }
  } else if (result.status != pugi::status_out_of_memory && at <= view.size() &&
             view.find('>', at) == std::string_view::npos) {
    problem->message = "the file ends in the middle of markup";
  }
  internal::Locate(text.data(), text.size(), problem);
}

// pugixml parses a fragment-like sequence of top-level nodes without complaint; a
// document has one root element and no text beside it. Deep nesting and repeated
// attributes are checked in the same pass.
class TreeChecker : public pugi::xml_tree_walker {
 public:
  explicit TreeChecker(InputProblem* problem) : problem_(problem) {}

  bool CheckTopLevel(const pugi::xml_document& doc) {
    int roots = 0;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
      if (n.type() == pugi::node_element && ++roots > 1) {
        return Fail(n, "more than one root element ('" + Excerpt(n.name()) + "')");
      }
      if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
        return Fail(n, "text outside the root element");
      }
    }
    return true;
  }

  bool for_each(pugi::xml_node& node) override {
    if (node.type() != pugi::node_element) return true;
    // depth() counts from 0 at the root element.
    if (depth() >= kMaxElementDepth) {
      return Fail(node,
                  "elements nested deeper than " + std::to_string(kMaxElementDepth) + " levels");
    }
    pugi::xml_attribute first = node.first_attribute();
    if (first && first.next_attribute()) return CheckAttributeNames(node);
    return true;
  }

 private:
  bool CheckAttributeNames(pugi::xml_node element) {
    names_.clear();
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) {
      names_.push_back(a.name());
    }
    std::sort(names_.begin(), names_.end(),
              [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    for (size_t i = 1; i < names_.size(); ++i) {
      if (strcmp(names_[i - 1], names_[i]) == 0) {
        return Fail(element, "attribute '" + Excerpt(names_[i]) + "' is repeated on element '" +
                                 Excerpt(element.name()) + "'");
      }
    }
    return true;
  }

  bool Fail(pugi::xml_node node, std::string message) {
    problem_->message = std::move(message);
    // Nodes point into the parsed buffer; an element's name follows its '<'.
    ptrdiff_t at = node.offset_debug();
    if (at > 0 && node.type() == pugi::node_element) --at;
    problem_->offset = at >= 0 ? static_cast<size_t>(at) : InputProblem::kNoOffset;
    return false;
  }

  InputProblem* problem_;
  std::vector<const char*> names_;
};

class DomDocument final : public Document {
 public:
  explicit DomDocument(uint64_t max_size) : max_size_(max_size) {}
  explicit DomDocument(std::shared_ptr<const SharedData> shared);

  void put_async(bool) override {}

  bool load(const std::string& path) override;
  bool LoadFile(const std::string& path) {
    tree_.reset();
    error_ = ParseError();
    InputProblem problem;
    try {
      if (Load(path, &problem)) return true;
    } catch (const std::bad_alloc&) {
      problem = InputProblem{"out of memory"};
    } catch (const std::exception& e) {
      problem = InputProblem{e.what()};
    } catch (...) {
      problem = InputProblem{"unexpected failure"};
    }
    tree_.reset();
    error_.line = problem.line;
    error_.column = problem.column;
    error_.reason = path;
    if (problem.line > 0) {
      error_.reason += ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column);
    }
    error_.reason += ": " + problem.message;
    return false;
  }

  Ref<Node> documentElement() override {
    if (!tree_) return nullptr;
    return internal::WrapNode(tree_, tree_->document_element());
  }

  const ParseError& parseError() const override { return error_; }

  const internal::Tree& tree() const { return tree_; }

 private:
  bool Load(const std::string& path, InputProblem* problem) {
    Buffer buffer;
    if (!internal::ReadWholeFile(path, max_size_, &buffer, problem) ||
        !internal::ConvertToUtf8(&buffer, problem)) {
      return false;
    }
    if (!internal::CheckText(buffer.data(), buffer.size(), problem)) {
      internal::Locate(buffer.data(), buffer.size(), problem);
      return false;
    }
    // In fragment mode pugixml loses the input's last character when it is text
    // (a well-formed file ends with '>' and white space), so that case is kept here.
    size_t last = buffer.size();
    while (last > 0 && internal::IsXmlSpace(buffer.data()[last - 1])) --last;
    bool ends_with_text = last > 0 && buffer.data()[last - 1] != '>';

    auto tree = MakeShared<pugi::xml_document>();
    size_t size = buffer.size();
    // The tree owns the buffer from here on, whatever the outcome.
    pugi::xml_parse_result result = tree->load_buffer_inplace_own(
        buffer.Release(), size, internal::kParseOptions, pugi::encoding_utf8);
    if (!result) {
      tree.reset();
      ExplainParseFailure(path, max_size_, result, problem);
      return false;
    }
    TreeChecker checker(problem);
    if (!checker.CheckTopLevel(*tree) || !tree->traverse(checker)) {
      tree.reset();
      if (problem->offset != InputProblem::kNoOffset) LocateInFile(path, max_size_, problem);
      return false;
    }
    if (ends_with_text) {
      problem->message = "text outside the root element";
      problem->offset = last - 1;
      LocateInFile(path, max_size_, problem);
      return false;
    }
    if (!tree->document_element()) {
      problem->message = "no root element";
      return false;
    }
    tree_ = std::move(tree);
    return true;
  }

  const uint64_t max_size_;
  Shared<const pugi::xml_document> tree_;  // null unless a load succeeded
  ParseError error_;
  std::shared_ptr<const SharedData> shared_;  // the file loaded once, when given
};

}  // namespace

struct SharedData {
  std::string path;
  uint64_t max_size = kDefaultMaxDataSize;
  // Made and released by one thread; the threads' documents hold the tree
  // through counters of their own, and this object through an atomic one.
  internal::Tree tree;
  ParseError error;
};

DomDocument::DomDocument(std::shared_ptr<const SharedData> shared)
    : max_size_(shared->max_size), shared_(std::move(shared)) {}

bool DomDocument::load(const std::string& path) {
  if (shared_ == nullptr || path != shared_->path) return LoadFile(path);
  error_ = shared_->error;
  tree_.reset();
  if (shared_->tree == nullptr) return false;
  // A counter of this thread's own over the shared tree, which keeps the shared
  // data alive until this thread's last node is gone.
  tree_ = internal::Tree(shared_->tree.get(), [keep = shared_](const pugi::xml_document*) {});
  return true;
}

Ref<Document> NewDocument(uint64_t max_size) { return MakeRef<DomDocument>(max_size); }

std::shared_ptr<const SharedData> LoadShared(const std::string& path, uint64_t max_size) {
  auto data = std::make_shared<SharedData>();
  data->path = path;
  data->max_size = max_size;
  DomDocument loader(max_size);
  loader.LoadFile(path);
  data->tree = loader.tree();
  data->error = loader.parseError();
  return data;
}

Ref<Document> OpenShared(std::shared_ptr<const SharedData> data) {
  return MakeRef<DomDocument>(std::move(data));
}

}  // namespace corvane::xml
