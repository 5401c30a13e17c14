// The story's field registry: the scan that finds the fields of the main story,
// the table from field marks to their fields, and reading and rewriting a
// field's code.
#include <string>
#include <string_view>
#include <vector>

#include "platform/word/field_collection.h"
#include "platform/word/story.h"
#include "platform/word/story_walk.h"

namespace corvane::word {

// Pairs field marks with a stack, so that nested fields and fields whose
// instruction text is split over many runs come out right.
class FieldScanner : public NullVisitor {
 public:
  explicit FieldScanner(Story& story)
      : story_(story),
        fld_type_(story.names().WName("fldCharType")),
        instr_(story.names().WName("instr")) {}

  void Leaf(pugi::xml_node n, Kind k) {
    if (k == Kind::kInstrText) {
      if (!stack_.empty() && stack_.back().in_code) stack_.back().field->code += n.child_value();
      return;
    }
    if (k != Kind::kFldChar) return;
    std::string_view type = n.attribute(fld_type_.c_str()).value();
    if (type == "begin") {
      auto f = New();
      f->begin = n;
      stack_.push_back({f, true});
    } else if (stack_.empty() || stack_.back().field->is_simple()) {
      return;  // a stray mark: not part of any field we can pair
    } else if (type == "separate") {
      if (stack_.back().in_code) {
        stack_.back().field->sep = n;
        stack_.back().in_code = false;
      }
    } else if (type == "end") {
      stack_.back().field->end = n;
      stack_.back().field->alive = true;
      stack_.pop_back();
    }
  }

  void SimpleBegin(pugi::xml_node n) {
    auto f = New();
    f->simple = n;
    f->code = n.attribute(instr_.c_str()).value();
    stack_.push_back({f, false});
  }

  void SimpleEnd(pugi::xml_node n) {
    // Complex fields begun inside the simple one and never ended there are dropped.
    while (!stack_.empty() && stack_.back().field->simple != n) stack_.pop_back();
    if (stack_.empty()) return;
    stack_.back().field->alive = true;
    stack_.pop_back();
  }

  // Every complete field, in the order of their begin marks.
  std::vector<Shared<FieldRec>>& fields() { return fields_; }

 private:
  struct Open {
    Shared<FieldRec> field;
    bool in_code;
  };

  Shared<FieldRec> New() {
    auto f = MakeShared<FieldRec>();
    f->alive = false;  // until its end is seen
    f->serial = story_.next_serial_++;
    if (!stack_.empty()) {
      f->parent = stack_.back().field;
      f->in_parent_code = stack_.back().in_code;
    }
    fields_.push_back(f);
    return f;
  }

  Story& story_;
  std::string fld_type_, instr_;
  std::vector<Open> stack_;
  std::vector<Shared<FieldRec>> fields_;
};

FieldCollection& Story::MergeFields() {
  if (!fields_scanned_) ScanFields();
  return collection_;
}

void Story::ScanFields() {
  fields_scanned_ = true;
  if (!body_) return;
  FieldScanner scanner(*this);
  StoryWalker<FieldScanner>(names_, scanner).Blocks(body_);
  for (auto& f : scanner.fields()) {
    if (!f->alive) continue;  // never closed: not a field
    RegisterField(f);
    if (f->merge) collection_.Append(f);
  }
}

void Story::RegisterField(const Shared<FieldRec>& f) {
  RegisterMarks(f);
  ReadKey(*f);
}

void Story::RegisterMarks(const Shared<FieldRec>& f) {
  marks_.Set(f->first_mark().internal_object(), f);
  if (f->sep) marks_.Set(f->sep.internal_object(), f);
  if (f->end) marks_.Set(f->end.internal_object(), f);
}

void Story::ReadKey(FieldRec& f) {
  f.merge = IsMergeFieldCode(f.code);
  if (f.merge) f.key = ParseFieldKey(f.code);
}

void Story::KillField(FieldRec* f) {
  if (!f->alive) return;
  f->alive = false;
  collection_.Remove(f);
  // The table may hold the last reference: keep it until the marks are gone.
  Shared<FieldRec> keep = f->shared_from_this();
  if (f->unwritten) return;  // no marks yet
  marks_.Erase(f->first_mark().internal_object());
  if (f->sep) marks_.Erase(f->sep.internal_object());
  if (f->end) marks_.Erase(f->end.internal_object());
}

FieldRec* Story::FieldAtMark(pugi::xml_node mark) const {
  return marks_.Find(mark.internal_object());
}

// The instruction-text nodes of a complex field's own code, in order: those of
// fields nested in the code belong to them.
std::vector<pugi::xml_node> Story::OwnInstrTexts(const FieldRec& f) const {
  std::vector<pugi::xml_node> instr;
  // The usual layout, as fields are written: the begin mark ends its run, the
  // next run holds the code alone, the run after it starts with the separator.
  if (f.sep && !f.begin.next_sibling()) {
    pugi::xml_node code_run = f.begin.parent().next_sibling();
    pugi::xml_node code = code_run.last_child();
    pugi::xml_node before = code.previous_sibling();
    pugi::xml_node sep_first = f.sep.previous_sibling();
    if (code && code_run.next_sibling() == f.sep.parent() &&
        names_.Classify(code) == Kind::kInstrText && names_.Classify(code_run) == Kind::kR &&
        (!before || (!before.previous_sibling() && names_.Classify(before) == Kind::kRPr)) &&
        (!sep_first ||
         (!sep_first.previous_sibling() && names_.Classify(sep_first) == Kind::kRPr))) {
      instr.push_back(code);
      return instr;
    }
  }
  // Only the marks the scan paired open and close nested fields, and marks and
  // instruction texts are leaves to it: a w:fldChar inside a w:instrText marks
  // nothing, so the code read here is the code the scan read.
  int depth = 0;
  pugi::xml_node n = NextInOrder(f.begin);
  while (n && n != f.sep && n != f.end) {
    Kind k = names_.Classify(n);
    if (k == Kind::kFldChar) {
      const FieldRec* nested = FieldAtMark(n);
      if (nested && nested != &f && n == nested->begin) ++depth;
      if (nested && nested != &f && n == nested->end) --depth;
    } else if (k == Kind::kInstrText && depth == 0) {
      instr.push_back(n);
    }
    if (k == Kind::kFldChar || k == Kind::kInstrText) {
      while (n && !n.next_sibling()) n = n.parent();
      if (n) n = n.next_sibling();
    } else {
      n = NextInOrder(n);
    }
  }
  return instr;
}

std::string Story::CollectCode(const FieldRec& f) const {
  if (f.is_simple()) return f.simple.attribute(q_.instr.c_str()).value();
  std::string code;
  for (pugi::xml_node n : OwnInstrTexts(f)) code += n.child_value();
  return code;
}

void Story::RecomputeCode(FieldRec* f) {
  if (f == nullptr || !f->alive) return;
  f->code = CollectCode(*f);
  if (f->merge) collection_.Rekey(f);
}

// The code into the field's own nodes: the instr attribute of a simple field, the
// first instruction text of a complex one (the others removed).
void Story::WriteCode(FieldRec& f, const std::string& code) {
  if (f.is_simple()) {
    pugi::xml_attribute a = f.simple.attribute(q_.instr.c_str());
    if (!a) a = f.simple.append_attribute(q_.instr.c_str());
    a.set_value(code.c_str());
  } else {
    // The instruction text of this field alone: nested fields keep theirs.
    std::vector<pugi::xml_node> instr = OwnInstrTexts(f);
    pugi::xml_node keep;
    if (instr.empty()) {
      keep = f.begin.parent().insert_child_after(q_.instrText.c_str(), f.begin);
    } else {
      keep = instr[0];
      for (size_t i = 1; i < instr.size(); ++i) {
        pugi::xml_node run = instr[i].parent();
        run.remove_child(instr[i]);
        if (names_.Classify(run) == Kind::kR && !run.find_child([this](pugi::xml_node c) {
              return names_.Classify(c) != Kind::kRPr;
            })) {
          run.parent().remove_child(run);
        }
      }
    }
    if (!keep.attribute("xml:space")) keep.append_attribute("xml:space") = "preserve";
    keep.text().set(code.c_str());
  }
}

void Story::SetCode(FieldRec& f, const std::string& code) {
  // An unwritten field's runs take its code when they are written.
  if (!f.unwritten) {
    WriteAddedField();
    WriteCode(f, code);
  }
  f.code = code;
  if (f.in_collection) {
    if (IsMergeFieldCode(code)) {
      collection_.Rekey(&f);
    } else {
      f.merge = false;
      collection_.Remove(&f);
    }
  }
  Touch();
}

}  // namespace corvane::word
