#include "tests/support/faulty_xml.h"

#include <memory>

namespace corvane::test {

namespace {

template <class W, class T>
Ref<T> Wrap(Ref<T> inner, FaultPlan* plan) {
  if (inner.IsNothing()) return inner;
  return Ref<T>(MakeShared<W>(std::move(inner), plan));
}

class FaultyNode : public xml::Node {
 public:
  FaultyNode(Ref<xml::Node> inner, FaultPlan* plan) : inner_(std::move(inner)), plan_(plan) {}
  int32_t nodeType() override {
    Enter("Node.nodeType");
    return inner_->nodeType();
  }
  std::string baseName() override {
    Enter("Node.baseName");
    return inner_->baseName();
  }
  Ref<xml::NodeList> childNodes() override;
  bool hasChildNodes() override {
    Enter("Node.hasChildNodes");
    return inner_->hasChildNodes();
  }
  std::string text() override {
    Enter("Node.text");
    return inner_->text();
  }
  Ref<xml::AttributeMap> attributes() override;
  Ref<xml::Node> previousSibling() override {
    Enter("Node.previousSibling");
    return Wrap<FaultyNode>(inner_->previousSibling(), plan_);
  }
  Ref<xml::Node> nextSibling() override {
    Enter("Node.nextSibling");
    return Wrap<FaultyNode>(inner_->nextSibling(), plan_);
  }

 private:
  void Enter(std::string_view op) {
    std::string name;
    try {
      name = inner_->baseName();
    } catch (...) {
    }
    plan_->Enter(op, name);
  }

  Ref<xml::Node> inner_;
  FaultPlan* plan_;
};

class FaultyNodeList : public xml::NodeList {
 public:
  FaultyNodeList(Ref<xml::NodeList> inner, FaultPlan* plan)
      : inner_(std::move(inner)), plan_(plan) {}
  int32_t length() override {
    plan_->Enter("NodeList.length");
    return inner_->length();
  }
  Ref<xml::Node> item(int32_t index) override {
    plan_->Enter("NodeList.item", std::to_string(index));
    return Wrap<FaultyNode>(inner_->item(index), plan_);
  }

 private:
  Ref<xml::NodeList> inner_;
  FaultPlan* plan_;
};

class FaultyAttributeMap : public xml::AttributeMap {
 public:
  FaultyAttributeMap(Ref<xml::AttributeMap> inner, FaultPlan* plan)
      : inner_(std::move(inner)), plan_(plan) {}
  int32_t length() override {
    plan_->Enter("AttributeMap.length");
    return inner_->length();
  }
  Ref<xml::Node> item(int32_t index) override {
    plan_->Enter("AttributeMap.item", std::to_string(index));
    return Wrap<FaultyNode>(inner_->item(index), plan_);
  }

 private:
  Ref<xml::AttributeMap> inner_;
  FaultPlan* plan_;
};

Ref<xml::NodeList> FaultyNode::childNodes() {
  Enter("Node.childNodes");
  return Wrap<FaultyNodeList>(inner_->childNodes(), plan_);
}

Ref<xml::AttributeMap> FaultyNode::attributes() {
  Enter("Node.attributes");
  return Wrap<FaultyAttributeMap>(inner_->attributes(), plan_);
}

class FaultyXmlDocument : public xml::Document {
 public:
  FaultyXmlDocument(Ref<xml::Document> inner, FaultPlan* plan)
      : inner_(std::move(inner)), plan_(plan) {}
  void put_async(bool value) override {
    plan_->Enter("XmlDocument.put_async", value ? "true" : "false");
    inner_->put_async(value);
  }
  bool load(const std::string& path) override {
    plan_->Enter("XmlDocument.load", path);
    return inner_->load(path);
  }
  Ref<xml::Node> documentElement() override {
    plan_->Enter("XmlDocument.documentElement");
    return Wrap<FaultyNode>(inner_->documentElement(), plan_);
  }
  const xml::ParseError& parseError() const override { return inner_->parseError(); }

 private:
  Ref<xml::Document> inner_;
  FaultPlan* plan_;
};

}  // namespace

Ref<xml::Document> WrapXmlDocument(Ref<xml::Document> doc, FaultPlan* plan) {
  return Wrap<FaultyXmlDocument>(std::move(doc), plan);
}

}  // namespace corvane::test
