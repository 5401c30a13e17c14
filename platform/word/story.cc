#include "platform/word/story.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>

#include "platform/word/story_walk.h"
#include "platform/word/word_errors.h"

namespace corvane::word {

Story::Story(const pugi::xml_document& source, const std::string& text, unsigned flags)
    : q_(names_) {
  if (!xml_.load_buffer(text.data(), text.size(), flags, pugi::encoding_utf8)) xml_.reset(source);
  pugi::xml_node root = xml_.document_element();
  names_ = Names(root);
  q_ = QNames(names_);
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (names_.Classify(c) == Kind::kBody) {
      body_ = c;
      break;
    }
  }
}

Story::~Story() = default;

void Story::Serialize(pugi::xml_writer& out) {
  WriteAddedField();
  for (pugi::xml_node c = xml_.first_child(); c; c = c.next_sibling()) {
    if (c == store_ || c == spare_) continue;
    c.print(out, "", pugi::format_raw, pugi::encoding_utf8);
  }
}

pugi::xml_node Story::OpenForWordMode() {
  if (fields_scanned_ || tables_scanned_ || added_) {
    ThrowWordError(kErrBadRange,
                   "The document's fields have been edited as merge fields already; its "
                   "stories cannot be merged in place as well");
  }
  Touch();
  return xml_.document_element();
}

pugi::xml_node Story::Store() {
  if (!store_) store_ = xml_.append_child("corvane-removed");
  return store_;
}

pugi::xml_node Story::SpareArea() {
  if (!spare_) spare_ = xml_.append_child("corvane-spare");
  return spare_;
}

pugi::xml_node Story::NewElement(Proto kind, pugi::xml_node parent, pugi::xml_node next) {
  if (!protos_made_) {
    protos_made_ = true;
    const std::string fld = "<" + q_.fldChar + " " + q_.fldCharType + "=\"";
    // The text elements hold a character of text as their own value, not as a
    // child, as the document's own text elements do (kStoryParseFlags): the text
    // every copy gets at once then takes its place, and needs no node of its own.
    const std::string text = "<" + q_.r + "/><" + q_.t + ">_</" + q_.t + "><" + q_.rPr + "/><" +
                             q_.noProof + "/><" + q_.instrText + " xml:space=\"preserve\">_</" +
                             q_.instrText + ">" + fld + "begin\"/>" + fld + "separate\"/>" + fld +
                             "end\"/>";
    pugi::xml_node holder = SpareArea().append_child("corvane-prototypes");
    holder.append_buffer(text.data(), text.size(), pugi::parse_minimal | pugi::parse_embed_pcdata,
                         pugi::encoding_utf8);
    int i = 0;
    for (pugi::xml_node c = holder.first_child(); c && i < kProtoKinds; c = c.next_sibling()) {
      protos_[i++] = c;
    }
    if (i < kProtoKinds) std::fill(std::begin(protos_), std::end(protos_), pugi::xml_node());
  }
  if (pugi::xml_node proto = protos_[kind]) {
    return next ? parent.insert_copy_before(proto, next) : parent.append_copy(proto);
  }
  // No prototypes (the parse ran out of memory): the element made from its name.
  static constexpr const char* kTypes[] = {"begin", "separate", "end"};
  const std::string* names[] = {&q_.r,         &q_.t,       &q_.rPr,     &q_.noProof,
                                &q_.instrText, &q_.fldChar, &q_.fldChar, &q_.fldChar};
  pugi::xml_node e = next ? parent.insert_child_before(names[kind]->c_str(), next)
                          : parent.append_child(names[kind]->c_str());
  if (kind == kProtoInstrText) e.append_attribute("xml:space") = "preserve";
  if (kind >= kProtoFldBegin) {
    e.append_attribute(q_.fldCharType.c_str()) = kTypes[kind - kProtoFldBegin];
  }
  return e;
}

pugi::xml_node Story::TakePlaceholder(pugi::xml_node parent, pugi::xml_node next) {
  if (!spare_points_.empty()) {
    pugi::xml_node ph = spare_points_.back();
    spare_points_.pop_back();
    return next ? parent.insert_move_before(ph, next) : parent.append_move(ph);
  }
  pugi::xml_node ph = next ? parent.insert_child_before(pugi::node_element, next)
                           : parent.append_child(pugi::node_element);
  ph.set_name(kPlaceholderName);
  return ph;
}

void Story::ReturnPlaceholder(pugi::xml_node ph) {
  SpareArea().append_move(ph);
  spare_points_.push_back(ph);
}

void Story::KeepFieldRun(pugi::xml_node run, SpareRun kind, pugi::xml_node rpr) {
  // Enough for the fields of a few rows; beyond that runs are removed as usual.
  constexpr size_t kMaxKept = 64;
  if (pins_ != 0 || kind == kSpareKinds || spare_runs_[kind].size() >= kMaxKept) {
    Remove(run);
    return;
  }
  ++removals_;
  Touch();
  if (rpr) run.remove_child(rpr);
  while (pugi::xml_attribute a = run.first_attribute()) run.remove_attribute(a);
  SpareArea().append_move(run);
  spare_runs_[kind].push_back(run);
}

pugi::xml_node Story::TakeFieldRun(SpareRun kind, pugi::xml_node parent, pugi::xml_node next) {
  std::vector<pugi::xml_node>& kept = spare_runs_[kind];
  if (kept.empty()) return pugi::xml_node();
  pugi::xml_node run = kept.back();
  kept.pop_back();
  return next ? parent.insert_move_before(run, next) : parent.append_move(run);
}

bool Story::KeepResultProps(pugi::xml_node rpr) {
  constexpr size_t kMaxKept = 64;
  pugi::xml_node only = rpr.first_child();
  if (pins_ != 0 || !only || only.next_sibling() || rpr.first_attribute() ||
      spare_result_props_.size() >= kMaxKept || q_.noProof != only.name() ||
      only.first_attribute() || only.first_child() || *only.value()) {
    return false;
  }
  ++removals_;
  Touch();
  SpareArea().append_move(rpr);
  spare_result_props_.push_back(rpr);
  return true;
}

pugi::xml_node Story::TakeResultProps(pugi::xml_node run) {
  if (spare_result_props_.empty()) return pugi::xml_node();
  pugi::xml_node rpr = spare_result_props_.back();
  spare_result_props_.pop_back();
  return run.prepend_move(rpr);
}

void Story::Unpin() {
  if (--pins_ > 0 || !store_) return;
  while (pugi::xml_node c = store_.first_child()) store_.remove_child(c);
}

bool Story::IsAttached(pugi::xml_node n) const {
  // Removed nodes outlive their removal only in the store, while something is
  // pinned: with the store empty, every node a handle can hold is in the story.
  if (n && (!store_ || !store_.first_child())) return true;
  for (; n; n = n.parent()) {
    if (n == store_) return false;
    if (n.type() == pugi::node_document) return true;
  }
  return false;
}

void Story::Remove(pugi::xml_node n) {
  ++removals_;
  Touch();
  if (names_.Classify(n) != Kind::kR) FrameChanged();  // anything above a run may be a frame's
  if (pins_ > 0) {
    Store().append_move(n);
  } else {
    n.parent().remove_child(n);
  }
}

std::string Story::NewAnnotationId() {
  WriteAddedField();
  if (next_annotation_id_ < 0) {
    // Annotations of every kind are looked at, so the id is new whatever kind
    // shares its numbering with tracked changes.
    int64_t largest = -1;
    pugi::xml_node root = xml_.document_element();
    for (pugi::xml_node x = root; x; x = NextWithin(x, root)) {
      if (x.type() != pugi::node_element) continue;
      std::string_view value = x.attribute(q_.id.c_str()).value();
      int64_t id = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
      if (error == std::errc() && end == value.data() + value.size())
        largest = std::max(largest, id);
    }
    next_annotation_id_ = largest + 1;
  }
  return std::to_string(next_annotation_id_++);
}

void Story::DropOrphanCommentRanges(const std::vector<std::string>& ids) {
  WriteAddedField();
  if (ids.empty() || !body_) return;
  std::vector<std::string> orphans = ids;
  std::vector<pugi::xml_node> markers;
  const std::string range_start = names_.WName("commentRangeStart");
  const std::string range_end = names_.WName("commentRangeEnd");
  for (pugi::xml_node x = body_; x; x = NextWithin(x, body_)) {
    Kind k = names_.Classify(x);
    if (k == Kind::kCommentReference) {
      std::string_view id = x.attribute(q_.id.c_str()).value();
      orphans.erase(std::remove(orphans.begin(), orphans.end(), id), orphans.end());
    } else if (k == Kind::kMarker && (range_start == x.name() || range_end == x.name())) {
      markers.push_back(x);
    }
  }
  for (pugi::xml_node m : markers) {
    std::string_view id = m.attribute(q_.id.c_str()).value();
    if (std::find(orphans.begin(), orphans.end(), id) != orphans.end()) Remove(m);
  }
}

bool Story::DocOrderLess(pugi::xml_node a, pugi::xml_node b) const {
  if (a == b) return false;
  auto depth = [](pugi::xml_node n) {
    int d = 0;
    for (; n; n = n.parent()) ++d;
    return d;
  };
  int da = depth(a), db = depth(b);
  pugi::xml_node ca = a, cb = b;
  for (; da > db; --da) ca = ca.parent();
  for (; db > da; --db) cb = cb.parent();
  if (ca == cb) return ca == a;  // one is an ancestor of the other: it comes first
  while (ca.parent() != cb.parent()) {
    ca = ca.parent();
    cb = cb.parent();
  }
  // Siblings: look both ways from a at once, so the cost is their distance.
  for (pugi::xml_node fwd = ca.next_sibling(), bwd = ca.previous_sibling(); fwd || bwd;) {
    if (fwd == cb) return true;
    if (bwd == cb) return false;
    if (fwd) fwd = fwd.next_sibling();
    if (bwd) bwd = bwd.previous_sibling();
  }
  return false;
}

const PositionIndex& Story::Positions() {
  WriteAddedField();
  if (!positions_.IsCurrent(generation_)) positions_.Build(names_, body_, generation_);
  return positions_;
}

const std::vector<pugi::xml_node>& Story::Tables() {
  // The tables a placeholder stands in are the same tables once it is the runs.
  if (tables_scanned_) return tables_;
  WriteAddedField();
  tables_scanned_ = true;
  tables_.clear();
  // Top level only: look through block wrappers, never into tables.
  auto scan = [&](auto&& self, pugi::xml_node parent) -> void {
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
      switch (names_.Classify(c)) {
        case Kind::kTbl:
          tables_.push_back(c);
          break;
        case Kind::kSdt:
          self(self, ContentOf(names_, c, Kind::kSdtContent));
          break;
        case Kind::kCustomXml:
        case Kind::kIns:
        case Kind::kMoveTo:
          self(self, c);
          break;
        case Kind::kAlternateContent:
          self(self, ContentOf(names_, c, Kind::kChoice));
          break;
        default:
          break;
      }
    }
  };
  if (body_) scan(scan, body_);
  return tables_;
}

}  // namespace corvane::word
