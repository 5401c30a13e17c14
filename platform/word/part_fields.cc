#include "platform/word/part_fields.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "platform/word/package_opc.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

struct PartFields::Open {
  Shared<PartField> field;
  bool in_code = true;
  pugi::xml_node paragraph;
};

PartFields::PartFields(pugi::xml_node root) : root_(root), names_(root), q_(names_) {}

std::vector<Shared<PartField>> PartFields::Scan(pugi::xml_node within) {
  std::vector<Shared<PartField>> out;
  std::vector<Open> stack;
  if (names_.Classify(within) == Kind::kP) {
    ScanParagraph(within, &stack, &out);
  } else {
    ScanBlocks(within, &stack, &out);
  }
  return out;
}

void PartFields::ScanBlocks(pugi::xml_node node, std::vector<Open>* stack,
                            std::vector<Shared<PartField>>* out) {
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    switch (names_.Classify(c)) {
      case Kind::kP:
        ScanParagraph(c, stack, out);
        break;
      case Kind::kDel:
      case Kind::kMoveFrom:
        break;
      case Kind::kTxbxContent: {
        // A text box is a story of its own: a field of the text around it does not
        // continue inside it.
        std::vector<Open> own;
        ScanBlocks(c, &own, out);
        break;
      }
      default:
        ScanBlocks(c, stack, out);
    }
  }
}

void PartFields::ScanParagraph(pugi::xml_node p, std::vector<Open>* stack,
                               std::vector<Shared<PartField>>* out) {
  ScanInline(p, p, stack, out);
  // Text boxes anchored in the paragraph (in a drawing, its fallback picture, or
  // both): their paragraphs come after the paragraph's own text.
  struct Finder {
    PartFields* self;
    std::vector<Shared<PartField>>* out;
    void Visit(pugi::xml_node n) {
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (self->names_.Classify(c) == Kind::kTxbxContent) {
          std::vector<Open> own;
          self->ScanBlocks(c, &own, out);
        } else {
          Visit(c);
        }
      }
    }
  };
  Finder{this, out}.Visit(p);
}

void PartFields::ScanInline(pugi::xml_node parent, pugi::xml_node p, std::vector<Open>* stack,
                            std::vector<Shared<PartField>>* out) {
  // A closed field goes to the field that holds it, or out when it is outermost.
  auto place = [&](Shared<PartField> f) {
    if (Shared<PartField> seen = Known(f->begin)) {
      // The same field as before, as it stands now: an edit inside its code
      // (a nested field replaced) shows.
      *seen = std::move(*f);
      f = seen;
    } else {
      known_[f->begin.internal_object()] = f;
    }
    if (stack->empty()) {
      out->push_back(f);
    } else if (stack->back().in_code) {
      f->in_code = true;
      stack->back().field->code.push_back({std::string(), f});
    } else {
      stack->back().field->in_result.push_back(f);
    }
  };
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    switch (names_.Classify(c)) {
      case Kind::kR:
        for (pugi::xml_node rc = c.first_child(); rc; rc = rc.next_sibling()) {
          Kind k = names_.Classify(rc);
          if (k == Kind::kFldChar) {
            std::string_view type = rc.attribute(q_.fldCharType.c_str()).value();
            if (type == "begin") {
              auto f = MakeShared<PartField>();
              f->begin = rc;
              stack->push_back({f, true, p});
            } else if (type == "separate" && !stack->empty()) {
              stack->back().in_code = false;
              stack->back().field->separate = rc;
            } else if (type == "end" && !stack->empty()) {
              Open open = stack->back();
              stack->pop_back();
              open.field->end = rc;
              open.field->one_paragraph = open.paragraph == p;
              place(open.field);
            }
          } else if (k == Kind::kInstrText && !stack->empty() && stack->back().in_code) {
            std::vector<PartFieldPiece>& code = stack->back().field->code;
            if (code.empty() || code.back().field) code.push_back({});
            code.back().text += rc.text().get();
          }
        }
        break;
      case Kind::kFldSimple: {
        auto f = MakeShared<PartField>();
        f->simple = true;
        f->begin = c;
        f->code.push_back({c.attribute(q_.instr.c_str()).value(), nullptr});
        place(f);
        break;
      }
      case Kind::kDel:
      case Kind::kMoveFrom:
      case Kind::kP:
      case Kind::kTxbxContent:
        break;
      case Kind::kAlternateContent:
        // Alternatives of the same content: the first choice is the one read.
        for (pugi::xml_node a = c.first_child(); a; a = a.next_sibling()) {
          if (names_.Classify(a) == Kind::kChoice) {
            ScanInline(a, p, stack, out);
            break;
          }
        }
        break;
      default:
        ScanInline(c, p, stack, out);
    }
  }
}

Shared<PartField> PartFields::Known(pugi::xml_node begin) {
  auto it = known_.find(begin.internal_object());
  if (it == known_.end() || !it->second->alive) return nullptr;
  return it->second;
}

PartField::~PartField() {
  // A template can nest fields as deep as its main part is long; releasing them
  // through the members' own destructors would take a stack frame per level.
  // Fields nobody else holds give up their nested fields to this list instead.
  std::vector<Shared<PartField>> pending;
  auto take = [&pending](PartField& f) {
    for (PartFieldPiece& piece : f.code) {
      if (piece.field) pending.push_back(std::move(piece.field));
    }
    for (Shared<PartField>& inner : f.in_result) pending.push_back(std::move(inner));
  };
  take(*this);
  while (!pending.empty()) {
    Shared<PartField> f = std::move(pending.back());
    pending.pop_back();
    if (f && f.use_count() == 1) take(*f);
  }
}

void PartFields::Kill(PartField& field) {
  // Iterative for the same reason as ~PartField: nesting has no depth limit here.
  std::vector<PartField*> pending{&field};
  while (!pending.empty()) {
    PartField* f = pending.back();
    pending.pop_back();
    if (!f->alive) continue;
    f->alive = false;
    known_.erase(f->begin.internal_object());
    for (auto it = f->in_result.rbegin(); it != f->in_result.rend(); ++it) {
      pending.push_back(it->get());
    }
    for (auto it = f->code.rbegin(); it != f->code.rend(); ++it) {
      if (it->field) pending.push_back(it->field.get());
    }
  }
}

pugi::xml_node PartFields::ParagraphOf(pugi::xml_node n) const {
  for (; n; n = n.parent()) {
    if (names_.Classify(n) == Kind::kP) return n;
  }
  return pugi::xml_node();
}

pugi::xml_node PartFields::RunOf(pugi::xml_node mark) const {
  pugi::xml_node r = mark.parent();
  return names_.Classify(r) == Kind::kR ? r : pugi::xml_node();
}

namespace {

// The node after `n` in document order, not leaving `limit`, or empty.
pugi::xml_node NextInDocument(pugi::xml_node n, pugi::xml_node limit) {
  if (n.first_child()) return n.first_child();
  while (n && n != limit) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return pugi::xml_node();
}

// The node after `n` in document order that is not inside `n`.
pugi::xml_node NextAfter(pugi::xml_node n, pugi::xml_node limit) {
  while (n && n != limit) {
    if (n.next_sibling()) return n.next_sibling();
    n = n.parent();
  }
  return pugi::xml_node();
}

}  // namespace

pugi::xml_node PartFields::ResultProperties(const PartField& field) const {
  if (field.simple) {
    for (pugi::xml_node n = field.begin.first_child(); n; n = NextInDocument(n, field.begin)) {
      if (names_.Classify(n) == Kind::kR) return n.child(q_.rPr.c_str());
    }
    return pugi::xml_node();
  }
  pugi::xml_node begin_run = RunOf(field.begin);
  pugi::xml_node end_run = RunOf(field.end);
  // A result in the run of the separate or end mark is in the marks' formatting.
  if (field.separate && RunOf(field.separate) != end_run) {
    pugi::xml_node p = ParagraphOf(field.end);
    for (pugi::xml_node n = NextAfter(RunOf(field.separate), p); n && n != end_run;
         n = NextInDocument(n, p)) {
      if (names_.Classify(n) != Kind::kR) continue;
      for (pugi::xml_node rc = n.first_child(); rc; rc = rc.next_sibling()) {
        if (names_.Classify(rc) == Kind::kT) return n.child(q_.rPr.c_str());
      }
    }
  }
  return begin_run ? begin_run.child(q_.rPr.c_str()) : pugi::xml_node();
}

void PartFields::WriteText(pugi::xml_node run, const std::string& text, bool code) {
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    pugi::xml_node t = run.append_child(code ? q_.instrText.c_str() : q_.t.c_str());
    t.append_attribute("xml:space") = "preserve";
    t.text().set(pending.c_str());
    pending.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\t') {
      flush();
      run.append_child(q_.tab.c_str());
    } else if (c == '\n' || c == '\r' || c == '\v') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      flush();
      run.append_child(q_.br.c_str());
    } else if (c < 0x20) {
      // XML 1.0 cannot hold it.
    } else if (c == 0xEF && i + 2 < text.size() &&
               static_cast<unsigned char>(text[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(text[i + 2]) & 0xFE) == 0xBE) {
      i += 2;  // U+FFFE and U+FFFF, which XML cannot hold either
    } else {
      pending += static_cast<char>(c);
    }
  }
  flush();
}

void PartFields::Replace(PartField& field, const std::string& text) {
  if (!field.alive) {
    ThrowWordError(kErrObjectDeleted, "The field is no longer in the document");
  }
  if (field.simple) {
    pugi::xml_node rpr = ResultProperties(field);
    if (!text.empty()) {
      pugi::xml_node run = field.begin.parent().insert_child_before(q_.r.c_str(), field.begin);
      if (rpr) run.append_copy(rpr);
      WriteText(run, text, field.in_code);
    }
    Kill(field);
    field.begin.parent().remove_child(field.begin);
    changed_ = true;
    return;
  }
  pugi::xml_node begin_run = RunOf(field.begin);
  pugi::xml_node end_run = RunOf(field.end);
  pugi::xml_node p = ParagraphOf(field.begin);
  if (!field.one_paragraph || !begin_run || !end_run || !p || ParagraphOf(field.end) != p) {
    ThrowWordError(kErrBadRange,
                   "The field spans paragraphs; only a field within one paragraph can be "
                   "replaced by its result");
  }
  // Text before the begin mark or after the end mark in the same run stays, in a
  // run of its own with the same formatting.
  auto split_off = [&](pugi::xml_node run, pugi::xml_node from, pugi::xml_node to, bool before) {
    pugi::xml_node rpr = run.child(q_.rPr.c_str());
    pugi::xml_node part;
    for (pugi::xml_node c = from; c && c != to;) {
      pugi::xml_node next = c.next_sibling();
      if (c != rpr) {
        if (!part) {
          part = before ? run.parent().insert_child_before(q_.r.c_str(), run)
                        : run.parent().insert_child_after(q_.r.c_str(), run);
          if (rpr) part.append_copy(rpr);
        }
        part.append_move(c);
      }
      c = next;
    }
  };
  split_off(begin_run, begin_run.first_child(), field.begin, true);
  split_off(end_run, field.end.next_sibling(), pugi::xml_node(), false);

  pugi::xml_node rpr = ResultProperties(field);
  pugi::xml_node run;
  if (!text.empty()) {
    run = begin_run.parent().insert_child_before(q_.r.c_str(), begin_run);
    if (rpr) run.append_copy(rpr);
    WriteText(run, text, field.in_code);
  }
  // The ancestors of the end run up to the paragraph: a node among them holds the
  // end of what goes, and is entered rather than removed.
  std::unordered_set<pugi::xml_node_struct*> holds_end;
  for (pugi::xml_node n = end_run; n && n != p; n = n.parent()) {
    holds_end.insert(n.internal_object());
  }
  std::vector<pugi::xml_node> doomed;
  for (pugi::xml_node n = begin_run; n;) {
    if (n == end_run) {
      doomed.push_back(n);
      break;
    }
    if (holds_end.count(n.internal_object())) {
      n = n.first_child();
      continue;
    }
    // Bookmarks and other paired markers between the marks stay where they are.
    if (names_.Classify(n) != Kind::kMarker) doomed.push_back(n);
    n = NextAfter(n, p);
  }
  Kill(field);
  for (pugi::xml_node n : doomed) n.parent().remove_child(n);
  changed_ = true;
}

pugi::xml_node PartFields::RowOf(const PartField& field) const {
  for (pugi::xml_node n = field.begin.parent(); n; n = n.parent()) {
    Kind k = names_.Classify(n);
    if (k == Kind::kTr) return n;
    if (k == Kind::kTxbxContent) break;  // a text box's tables are its own
  }
  return pugi::xml_node();
}

pugi::xml_node PartFields::TableOf(pugi::xml_node tr) const {
  for (pugi::xml_node n = tr.parent(); n; n = n.parent()) {
    if (names_.Classify(n) == Kind::kTbl) return n;
  }
  return pugi::xml_node();
}

uint32_t PartFields::NextDrawingId() {
  if (next_drawing_id_ == 0) {
    uint32_t max = 0;
    for (pugi::xml_node n = root_; n; n = NextInDocument(n, root_)) {
      if (n.type() == pugi::node_element && opc::LocalName(n.name()) == "docPr") {
        uint32_t id = static_cast<uint32_t>(std::strtoul(n.attribute("id").value(), nullptr, 10));
        if (id > max) max = id;
      }
    }
    next_drawing_id_ = max + 1;
  }
  return next_drawing_id_++;
}

pugi::xml_node PartFields::CopyRowBelow(pugi::xml_node tr) {
  pugi::xml_node copy = tr.parent().insert_copy_after(tr, tr);
  std::vector<pugi::xml_node> drop;
  for (pugi::xml_node n = copy; n; n = NextInDocument(n, copy)) {
    if (n.type() != pugi::node_element) continue;
    std::string_view local = opc::LocalName(n.name());
    Kind k = names_.Classify(n);
    if ((k == Kind::kMarker && (local == "bookmarkStart" || local == "bookmarkEnd" ||
                                local == "commentRangeStart" || local == "commentRangeEnd")) ||
        k == Kind::kCommentReference) {
      drop.push_back(n);
      continue;
    }
    if (local == "docPr") {
      n.attribute("id").set_value(std::to_string(NextDrawingId()).c_str());
    }
    if (!names_.para_id().empty()) n.remove_attribute(names_.para_id().c_str());
    if (!names_.text_id().empty()) n.remove_attribute(names_.text_id().c_str());
  }
  for (pugi::xml_node n : drop) n.parent().remove_child(n);
  changed_ = true;
  return copy;
}

}  // namespace corvane::word
