// The field AddField leaves unwritten: added to the collection with a placeholder
// where its runs go, given its code, and either replaced as a whole by plain text
// without its runs ever being written, or written the first time anything else
// needs the tree.
#include <algorithm>
#include <string>
#include <utility>

#include "platform/word/range_ops.h"
#include "platform/word/story.h"
#include "platform/word/story_edit.h"

namespace corvane::word {

Shared<FieldRec> Story::AddUnwritten(pugi::xml_node at, const std::string& name,
                                     pugi::xml_node rpr) {
  auto f = MakeShared<FieldRec>();
  f->code = " MERGEFIELD " + name + " ";  // what the written runs hold
  std::string kept_name = name;
  ReadKey(*f);
  // Its runs will stand right before the placeholder, so the placeholder's
  // place among the other fields' marks is theirs.
  const auto& members = collection_.members();
  auto pos = std::partition_point(members.begin(), members.end(), [&](const Shared<FieldRec>& m) {
    return DocOrderLess(m->first_mark(), at);
  });
  f->unwritten = at;
  f->serial = next_serial_++;
  collection_.InsertAt(static_cast<size_t>(pos - members.begin()), f);
  // The formatting is a copy the editor would drop when it ends.
  added_rpr_ = rpr ? SpareArea().append_move(rpr) : pugi::xml_node();
  added_name_ = std::move(kept_name);
  added_ = f;
  Touch();
  return f;
}

void Story::WriteAddedField() {
  if (!added_) return;
  Shared<FieldRec> f = std::move(added_);  // leaves added_ empty
  pugi::xml_node at = f->unwritten;
  pugi::xml_node rpr = added_rpr_;
  added_rpr_ = pugi::xml_node();
  // The runs are written as AddField would have written them, then the code it
  // was given since goes in as SetCode puts it: the same tree as if the runs had
  // been there all along.
  std::string code = std::move(f->code);
  {
    StoryEditor ed(*this);
    ed.WriteFieldRuns(at, added_name_, rpr, *f);
  }
  f->unwritten = pugi::xml_node();
  RegisterMarks(f);
  ReturnPlaceholder(at);
  if (rpr) rpr.parent().remove_child(rpr);
  if (code != f->code) {
    SetCode(*f, code);
  } else {
    f->code = std::move(code);
  }
  Touch();
}

bool Story::ReplaceUnwritten(const std::string& text, Extent* out) {
  // The written field's runs would have been taken apart the same way: the
  // result run kept as the text's run, formatted as the field was without
  // noProof, the other runs removed. That needs no handle held outside (which
  // must see removed runs as removed) and a paragraph around the runs.
  if (pins_ != 0 || !(text.empty() || IsPlainText(text))) return false;
  pugi::xml_node at = added_->unwritten;
  pugi::xml_node parent = at.parent();
  pugi::xml_node p = parent;
  while (p && names_.Classify(p) != Kind::kP) p = p.parent();
  if (!p) return false;

  pugi::xml_node rpr = added_rpr_;
  added_rpr_ = pugi::xml_node();
  if (text.empty()) {
    *out = PointExtent(parent, at.next_sibling());
  } else {
    pugi::xml_node run = NewElement(kProtoR, parent, at);
    if (rpr) {
      RemoveChildren(names_, rpr, {"noProof"});
      if (rpr.first_child()) {
        run.append_move(rpr);
        rpr = pugi::xml_node();
      }
    }
    SetTextNode(NewElement(kProtoT, run, pugi::xml_node()), text, false);
    *out = NodesExtent(run, run);
  }
  if (rpr) rpr.parent().remove_child(rpr);
  Shared<FieldRec> f = std::move(added_);
  KillField(f.get());
  f->unwritten = pugi::xml_node();
  ReturnPlaceholder(at);
  Touch();
  return true;
}

}  // namespace corvane::word
