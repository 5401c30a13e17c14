#include "platform/automation/registry_file.h"

#include <unordered_map>

#include "corvane/automation.h"
#include "platform/automation/error.h"

namespace corvane::automation {

namespace {

constexpr size_t kNone = std::string_view::npos;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool AtOrBelow(std::string_view path, std::string_view root) {
  return path.size() >= root.size() && SameName(path.substr(0, root.size()), root) &&
         (path.size() == root.size() || path[root.size()] == '\\');
}

// A carriage return counts as a blank: a line written with CR CR LF, or one
// whose blanks and CRs mix at its end, reads as the same line once written
// again with LF alone.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view TrimLeft(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A line break would end the line early and a NUL the string early: neither can
// be written in this format, so such a value is refused rather than mangled.
void CheckWritable(std::string_view what, std::string_view s) {
  if (s.find_first_of(std::string_view("\n\r\0", 3)) != kNone) {
    throw Error(E_INVALIDARG, std::string(what) +
                                  " cannot be written in a registry file: it "
                                  "holds a line break or a NUL character");
  }
}

void CheckPath(std::string_view path) {
  if (path.empty()) throw Error(E_INVALIDARG, "an empty key path cannot be written");
  CheckWritable("the key path '" + std::string(path) + "'", path);
}

void CheckKey(const RegistryKey& key) {
  CheckPath(key.path);
  for (const RegistryValue& v : key.values) {
    CheckWritable("a value name of " + key.path, v.name);
    if (v.text) CheckWritable("a value of " + key.path, *v.text);
  }
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Lower(c);
  return out;
}

void PutValue(RegistryKey& key, RegistryValue value) {
  for (RegistryValue& v : key.values) {
    if (SameName(v.name, value.name)) {
      v = std::move(value);
      return;
    }
  }
  key.values.push_back(std::move(value));
}

struct ParsedFile {
  std::vector<std::string> preamble;
  std::vector<RegistryKey> keys;
  std::vector<std::string> trailer;
};

class Parser {
 public:
  Parser(std::string_view text, std::string_view origin) : text_(text), origin_(origin) {}

  ParsedFile Run();

 private:
  [[noreturn]] void Fail(const std::string& reason) const {
    throw Error(REGDB_E_INVALIDVALUE,
                std::string(origin_) + ":" + std::to_string(line_no_) + ": " + reason);
  }

  bool NextLine(std::string_view* line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == kNone) end = text_.size();
    *line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_no_;
    if (!line->empty() && line->back() == '\r') line->remove_suffix(1);
    if (line->find('\0') != kNone) Fail("a NUL character");
    return true;
  }

  // Reads the "..." string at s[*i]; leaves *i after its closing quote.
  std::string Quoted(std::string_view s, size_t* i) const {
    std::string out;
    for (size_t k = *i + 1; k < s.size();) {
      size_t stop = s.find_first_of("\"\\", k);
      if (stop == kNone) break;
      out.append(s, k, stop - k);
      k = stop;
      if (s[k] == '"') {
        *i = k + 1;
        return out;
      }
      if (++k == s.size()) break;
      if (s[k] != '\\' && s[k] != '"') {
        Fail(std::string("the escape \\") + s[k] + " in a string (only \\\\ and \\\" are known)");
      }
      out += s[k++];
    }
    Fail("a string without its closing quote");
  }

  RegistryValue Value(std::string_view line);

  // Where each key (by its folded path) and each key's values (by folded name)
  // stand, so that a file is read in time linear in its size however many keys
  // it holds.
  size_t KeyAt(ParsedFile& parts, std::string_view path);
  void Put(ParsedFile& parts, size_t key, RegistryValue value);

  std::string_view text_;
  std::string_view origin_;
  size_t pos_ = 0;
  size_t line_no_ = 0;
  std::unordered_map<std::string, size_t> key_index_;
  // Values of keys that hold more than kFewValues: "<key>/<folded name>".
  std::unordered_map<std::string, size_t> value_index_;
  std::vector<bool> indexed_;
};

// A key holds a few values as a rule: those are looked up by a scan.
constexpr size_t kFewValues = 16;

std::string ValueSlot(size_t key, std::string_view name) {
  return std::to_string(key) + '/' + Folded(name);
}

size_t Parser::KeyAt(ParsedFile& parts, std::string_view path) {
  auto [at, added] = key_index_.try_emplace(Folded(path), parts.keys.size());
  if (added) {
    parts.keys.push_back(RegistryKey{{}, std::string(path), {}});
    indexed_.push_back(false);
  }
  return at->second;
}

void Parser::Put(ParsedFile& parts, size_t key, RegistryValue value) {
  std::vector<RegistryValue>& values = parts.keys[key].values;
  if (!indexed_[key]) {
    if (values.size() < kFewValues) {
      PutValue(parts.keys[key], std::move(value));
      return;
    }
    for (size_t v = 0; v < values.size(); ++v) {
      value_index_.emplace(ValueSlot(key, values[v].name), v);
    }
    indexed_[key] = true;
  }
  auto [at, added] = value_index_.try_emplace(ValueSlot(key, value.name), values.size());
  if (added) {
    values.push_back(std::move(value));
  } else {
    values[at->second] = std::move(value);
  }
}

RegistryValue Parser::Value(std::string_view line) {
  RegistryValue value;
  size_t i = 1;
  if (line[0] == '"') {
    i = 0;
    value.name = Quoted(line, &i);
  }
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size() || line[i] != '=') Fail("no '=' after the value's name");
  ++i;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i == line.size()) Fail("no value after '='");
  if (line[i] == '"') {
    value.text = Quoted(line, &i);
    if (i != line.size()) Fail("text after a string's closing quote");
    return value;
  }
  // Any other kind is kept as written, with the continuation lines that a
  // trailing backslash announces.
  value.raw = line;
  while (value.raw.back() == '\\') {
    std::string_view next;
    if (!NextLine(&next) || TrimRight(next).empty()) Fail("a value's continuation line is missing");
    value.raw += '\n';
    value.raw += TrimRight(next);
  }
  return value;
}

ParsedFile Parser::Run() {
  ParsedFile parts;
  if (text_.starts_with("\xFF\xFE") || text_.starts_with("\xFE\xFF")) {
    line_no_ = 1;
    Fail("the file is UTF-16; only UTF-8 is read");
  }
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  std::vector<std::string> comments;
  size_t key = kNone;
  bool first = true;
  std::string_view raw;
  while (NextLine(&raw)) {
    std::string_view line = TrimRight(TrimLeft(raw));
    if (line.empty()) {
      // Comments set apart from the first key by a blank line speak of the
      // whole file; those right above a key or value speak of it.
      if (parts.keys.empty()) {
        parts.preamble.insert(parts.preamble.end(), comments.begin(), comments.end());
        comments.clear();
      }
      continue;
    }
    bool was_first = first;
    first = false;
    if (was_first && (line == kRegistryHeader || line == "REGEDIT4")) continue;
    if (line[0] == ';') {
      comments.emplace_back(line);
    } else if (line[0] == '[') {
      if (line.back() != ']') Fail("a key line without its closing ']'");
      std::string_view path = line.substr(1, line.size() - 2);
      if (path.empty()) Fail("a key line without a key");
      if (path[0] == '-') Fail("a key deletion ([-KEY]) has no place in a registry file");
      key = KeyAt(parts, path);
      std::vector<std::string>& above = parts.keys[key].comments;
      above.insert(above.end(), comments.begin(), comments.end());
      comments.clear();
    } else if (line[0] == '@' || line[0] == '"') {
      if (key == kNone) Fail("a value before any key");
      RegistryValue value = Value(line);
      value.comments = std::move(comments);
      comments.clear();
      Put(parts, key, std::move(value));
    } else {
      Fail("a line that is no key, value or comment");
    }
  }
  parts.trailer = std::move(comments);
  return parts;
}

}  // namespace

RegistryFile RegistryFile::Parse(std::string_view text, std::string_view origin) {
  ParsedFile parts = Parser(text, origin).Run();
  RegistryFile file;
  file.preamble_ = std::move(parts.preamble);
  file.keys_ = std::move(parts.keys);
  file.trailer_ = std::move(parts.trailer);
  return file;
}

std::string RegistryFile::Serialize() const {
  std::string out(kRegistryHeader);
  out += '\n';
  auto comments = [&out](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) out += line + '\n';
  };
  if (!preamble_.empty()) out += '\n';
  comments(preamble_);
  for (const RegistryKey& key : keys_) {
    out += '\n';
    comments(key.comments);
    out += '[' + key.path + "]\n";
    for (const RegistryValue& v : key.values) {
      comments(v.comments);
      if (v.text) {
        out += (v.name.empty() ? std::string("@") : Quote(v.name)) + '=' + Quote(*v.text) + '\n';
      } else {
        out += v.raw + '\n';
      }
    }
  }
  if (!trailer_.empty()) out += '\n';
  comments(trailer_);
  return out;
}

const RegistryKey* RegistryFile::FindKey(std::string_view path) const {
  for (const RegistryKey& key : keys_) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

RegistryKey* RegistryFile::FindMutableKey(std::string_view path) {
  return const_cast<RegistryKey*>(std::as_const(*this).FindKey(path));
}

std::optional<std::string> RegistryFile::GetString(std::string_view path,
                                                   std::string_view name) const {
  if (const RegistryKey* key = FindKey(path)) {
    for (const RegistryValue& v : key->values) {
      if (SameName(v.name, name)) return v.text;
    }
  }
  return std::nullopt;
}

void RegistryFile::SetString(std::string_view path, std::string_view name, std::string_view value) {
  RegistryKey checked{{}, std::string(path), {{{}, std::string(name), std::string(value), {}}}};
  CheckKey(checked);
  RegistryKey* key = FindMutableKey(path);
  if (!key) key = &keys_.emplace_back(RegistryKey{{}, std::string(path), {}});
  PutValue(*key, std::move(checked.values.front()));
}

bool RegistryFile::RemoveTrees(const std::vector<std::string>& roots) {
  size_t before = keys_.size();
  std::erase_if(keys_, [&roots](const RegistryKey& key) {
    for (const std::string& root : roots) {
      if (AtOrBelow(key.path, root)) return true;
    }
    return false;
  });
  return keys_.size() != before;
}

void RegistryFile::ReplaceTrees(const std::vector<std::string>& roots,
                                std::vector<RegistryKey> keys) {
  for (const RegistryKey& key : keys) {
    CheckKey(key);
    bool inside = false;
    for (const std::string& root : roots) inside = inside || AtOrBelow(key.path, root);
    if (!inside)
      throw Error(E_INVALIDARG, "the key " + key.path + " lies outside the trees replaced");
  }
  size_t at = 0;
  bool found = false;
  for (const RegistryKey& key : keys_) {
    bool ours = false;
    for (const std::string& root : roots) ours = ours || AtOrBelow(key.path, root);
    if (ours) {
      found = true;
      break;
    }
    ++at;
  }
  RemoveTrees(roots);
  if (!found) at = keys_.size();
  keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at),
               std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
}

}  // namespace corvane::automation
