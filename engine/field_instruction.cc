#include "engine/field_instruction.h"

#include <cctype>
#include <optional>

namespace corvane {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Word reads typographic quotes in codes as it reads plain ones: templates typed
// with smart quotes on keep their switches.
constexpr std::string_view kOpenCurly = "\u201C";
constexpr std::string_view kCloseCurly = "\u201D";

size_t QuoteAt(std::string_view code, size_t i) {
  if (code[i] == '"') return 1;
  if (code.substr(i, kOpenCurly.size()) == kOpenCurly) return kOpenCurly.size();
  if (code.substr(i, kCloseCurly.size()) == kCloseCurly) return kCloseCurly.size();
  return 0;
}

struct Word {
  std::string text;
  FieldArgumentSpan span;
};

class Reader {
 public:
  explicit Reader(std::string_view code) : code_(code) {}

  bool AtEnd() {
    while (pos_ < code_.size() && IsBlank(code_[pos_])) ++pos_;
    return pos_ >= code_.size();
  }
  bool AtSwitch() { return !AtEnd() && code_[pos_] == '\\'; }
  bool unterminated() const { return unterminated_; }

  // The switch at the reader, past its backslash and name; the name is 0 for a
  // backslash that ends the code.
  char ReadSwitchName() {
    ++pos_;
    if (pos_ >= code_.size()) return 0;
    const char name = code_[pos_];
    // A multi-byte character after the backslash names no switch we know; keep
    // it whole in the name's stead so the next word starts on a boundary.
    if (static_cast<unsigned char>(name) >= 0x80) {
      ++pos_;
      while (pos_ < code_.size() && (static_cast<unsigned char>(code_[pos_]) & 0xC0) == 0x80)
        ++pos_;
      return '?';
    }
    ++pos_;
    return static_cast<char>(std::tolower(static_cast<unsigned char>(name)));
  }

  // Whether a switch's argument is written onto its name (another switch written
  // on is no argument: "\m\v").
  bool Glued() const { return pos_ < code_.size() && !IsBlank(code_[pos_]) && code_[pos_] != '\\'; }

  // The next word or quoted text; the caller has checked AtEnd() or Glued().
  Word ReadWord() {
    Word word;
    word.span.begin = pos_;
    if (size_t q = QuoteAt(code_, pos_)) {
      ReadQuoted(q, word);
    } else if (code_[pos_] == '<' && code_.find('>', pos_) != std::string_view::npos) {
      const size_t close = code_.find('>', pos_);
      word.text.assign(code_.substr(pos_, close + 1 - pos_));
      pos_ = close + 1;
      // Whatever follows the path without a blank still belongs to the word.
      ReadBare(word);
    } else {
      ReadBare(word);
    }
    word.span.end = pos_;
    return word;
  }

 private:
  void ReadBare(Word& word) {
    while (pos_ < code_.size() && !IsBlank(code_[pos_]) && QuoteAt(code_, pos_) == 0) {
      word.text.push_back(code_[pos_++]);
    }
  }

  void ReadQuoted(size_t open, Word& word) {
    word.span.quoted = true;
    pos_ += open;
    while (pos_ < code_.size()) {
      const char c = code_[pos_];
      if (c == '\\' && pos_ + 1 < code_.size() &&
          (code_[pos_ + 1] == '"' || code_[pos_ + 1] == '\\')) {
        word.text.push_back(code_[pos_ + 1]);
        pos_ += 2;
        continue;
      }
      if (size_t q = QuoteAt(code_, pos_)) {
        pos_ += q;
        return;
      }
      word.text.push_back(c);
      ++pos_;
    }
    unterminated_ = true;
  }

  std::string_view code_;
  size_t pos_ = 0;
  bool unterminated_ = false;
};

bool TakesArgument(char name) {
  switch (name) {
    case 'm':
    case 'v':
    case 'h':
    case 'u':
    case 'z':
    case 'w':
    case 'x':
    case 'n':
    case '!':
      return false;
    default:
      return true;
  }
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

FieldInstruction ParseFieldInstruction(std::string_view code) {
  FieldInstruction result;
  Reader reader(code);
  bool first = true;
  while (!reader.AtEnd()) {
    if (reader.AtSwitch()) {
      FieldSwitch field_switch{reader.ReadSwitchName(), {}};
      if (field_switch.name == 0) break;
      if (TakesArgument(field_switch.name) &&
          (reader.Glued() || (!reader.AtEnd() && !reader.AtSwitch()))) {
        field_switch.argument = reader.ReadWord().text;
      }
      result.switches.push_back(std::move(field_switch));
      first = false;
      continue;
    }
    Word word = reader.ReadWord();
    if (first) {
      first = false;
      if (!word.span.quoted && word.text.size() > 1 && word.text[0] == '=') {
        // "=4+5": the formula's type and its first word.
        result.type = "=";
        word.text.erase(0, 1);
        word.span.begin += 1;
      } else {
        result.type = word.span.quoted ? word.text : Upper(word.text);
        continue;
      }
    }
    result.arguments.push_back(std::move(word.text));
    result.argument_spans.push_back(word.span);
  }
  result.unterminated_quote = reader.unterminated();
  return result;
}

}  // namespace corvane
