#include "platform/xml/xml_check.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "platform/automation/error.h"
#include "platform/automation/utf8.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace corvane::xml::internal {

namespace {

bool IsAllowedChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

std::string CodePoint(uint32_t c) {
  char text[16];
  snprintf(text, sizeof text, "U+%04X", c);
  return text;
}

bool Problem(InputProblem* problem, size_t offset, std::string message) {
  problem->message = std::move(message);
  problem->offset = offset;
  return false;
}

// The common case is long runs of printable ASCII: skip them sixteen bytes at a time.
const unsigned char* SkipPlainAscii(const unsigned char* p, const unsigned char* end) {
#ifdef __SSE2__
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compare: true for control characters and for every byte >= 0x80.
    __m128i special = _mm_cmplt_epi8(v, space);
    __m128i white = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)),
                                 _mm_cmpeq_epi8(v, cr));
    int mask = _mm_movemask_epi8(_mm_andnot_si128(white, special));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  return p;
}

bool CheckCharacters(const char* data, size_t size, InputProblem* problem) {
  const auto* begin = reinterpret_cast<const unsigned char*>(data);
  const auto* end = begin + size;
  const unsigned char* p = begin;
  while (p < end) {
    p = SkipPlainAscii(p, end);
    if (p >= end) break;
    unsigned b = *p;
    if (b < 0x80) {
      if (b < 0x20 && b != '\t' && b != '\n' && b != '\r') {
        return Problem(problem, p - begin, "character " + CodePoint(b) + " is not allowed in XML");
      }
      ++p;
      continue;
    }
    uint32_t c;
    size_t n = DecodeUtf8(p, end, &c);
    if (n == 0) {
      char hex[8];
      snprintf(hex, sizeof hex, "0x%02X", b);
      return Problem(problem, p - begin,
                     std::string("byte ") + hex + " is not valid UTF-8 (declare the encoding?)");
    }
    if (!IsAllowedChar(c)) {
      return Problem(problem, p - begin, "character " + CodePoint(c) + " is not allowed in XML");
    }
    p += n;
  }
  return true;
}

bool IsNameStart(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool IsNameChar(unsigned char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Whether the '&' at text[at] starts a reference the parser expands; if not, says why.
bool IsExpandedReference(std::string_view text, size_t at, std::string* why) {
  std::string_view rest = text.substr(at + 1);
  for (std::string_view known : {"amp;", "lt;", "gt;", "quot;", "apos;"}) {
    if (rest.starts_with(known)) return true;
  }
  if (rest.starts_with("#")) {
    bool hex = rest.starts_with("#x");
    size_t i = hex ? 2 : 1;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < rest.size() && rest[i] != ';'; ++i, ++digits) {
      char d = rest[i];
      uint32_t v;
      if (d >= '0' && d <= '9') {
        v = d - '0';
      } else if (hex && d >= 'a' && d <= 'f') {
        v = d - 'a' + 10;
      } else if (hex && d >= 'A' && d <= 'F') {
        v = d - 'A' + 10;
      } else {
        break;
      }
      value = value > 0x10FFFF ? value : value * (hex ? 16 : 10) + v;
    }
    if (digits == 0 || i >= rest.size() || rest[i] != ';') {
      *why = "malformed character reference";
      return false;
    }
    if (!IsAllowedChar(value)) {
      *why = "character reference '&" + std::string(rest.substr(0, i + 1)) +
             "' is not a character allowed in XML";
      return false;
    }
    return true;
  }
  size_t i = 0;
  if (i < rest.size() && IsNameStart(rest[i])) {
    while (i < rest.size() && IsNameChar(rest[i])) ++i;
    if (i < rest.size() && rest[i] == ';') {
      std::string name(rest.substr(0, i));
      bool declared = false;
      for (size_t d = text.find("<!ENTITY"); d != std::string_view::npos && !declared;
           d = text.find("<!ENTITY", d + 1)) {
        std::string_view decl = text.substr(d + 8, name.size() + 2);
        declared = decl.size() == name.size() + 2 && IsXmlSpace(decl.front()) &&
                   decl.substr(1, name.size()) == name && IsXmlSpace(decl.back());
      }
      *why = declared ? "entity '" + Excerpt(name) +
                            "' is declared in the DOCTYPE; such entities are "
                            "not expanded"
                      : "reference to undeclared entity '" + Excerpt(name) + "'";
      return false;
    }
  }
  *why = "'&' starts no entity or character reference (write &amp; for the character itself)";
  return false;
}

size_t SkipPast(std::string_view text, size_t from, std::string_view terminator) {
  size_t at = text.find(terminator, from);
  return at == std::string_view::npos ? text.size() : at + terminator.size();
}

// A markup declaration such as a DOCTYPE, with its internal subset in brackets.
size_t SkipDeclaration(std::string_view text, size_t i) {
  int brackets = 0;
  for (i += 2; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"' || c == '\'') {
      i = SkipPast(text, i + 1, std::string_view(&c, 1)) - 1;
    } else if (text.substr(i, 4) == "<!--") {
      i = SkipPast(text, i + 4, "-->") - 1;
    } else if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      return i + 1;
    }
  }
  return text.size();
}

// The slow path, taken only when some '&' is not an expanded reference: it may still
// sit where references are not recognised (comments, CDATA, instructions, DOCTYPE).
bool CheckReferencesInContext(std::string_view text, InputProblem* problem) {
  std::string why;
  size_t i = 0;
  while (i < text.size()) {
    size_t next = text.find_first_of("&<", i);
    if (next == std::string_view::npos) break;
    i = next;
    if (text[i] == '&') {
      if (!IsExpandedReference(text, i, &why)) return Problem(problem, i, why);
      ++i;
    } else if (text.substr(i, 4) == "<!--") {
      i = SkipPast(text, i + 4, "-->");
    } else if (text.substr(i, 9) == "<![CDATA[") {
      i = SkipPast(text, i + 9, "]]>");
    } else if (text.substr(i, 2) == "<?") {
      i = SkipPast(text, i + 2, "?>");
    } else if (text.substr(i, 2) == "<!") {
      i = SkipDeclaration(text, i);
    } else {
      // A tag: references count inside quoted attribute values.
      for (++i; i < text.size() && text[i] != '>'; ++i) {
        char quote = text[i];
        if (quote != '"' && quote != '\'') continue;
        for (++i; i < text.size() && text[i] != quote; ++i) {
          if (text[i] == '&' && !IsExpandedReference(text, i, &why)) {
            return Problem(problem, i, why);
          }
        }
      }
    }
  }
  return true;
}

}  // namespace

bool CheckText(const char* data, size_t size, InputProblem* problem) {
  if (!CheckCharacters(data, size, problem)) return false;
  std::string_view text(data, size);
  std::string why;
  for (const char* p = data; (p = static_cast<const char*>(memchr(p, '&', data + size - p))); ++p) {
    if (!IsExpandedReference(text, p - data, &why)) return CheckReferencesInContext(text, problem);
  }
  return true;
}

void Locate(const char* data, size_t size, InputProblem* problem) {
  size_t offset = problem->offset < size ? problem->offset : size;
  // An offset inside a character means that character.
  while (offset > 0 && offset < size && (static_cast<unsigned char>(data[offset]) & 0xC0) == 0x80) {
    --offset;
  }
  size_t line_start = 0;
  int64_t line = 1;
  for (size_t i = 0; i < offset; ++i) {
    // CR LF, LF and a lone CR each end a line.
    if (data[i] == '\n' || (data[i] == '\r' && (i + 1 >= size || data[i + 1] != '\n'))) {
      ++line;
      line_start = i + 1;
    }
  }
  if (line_start == 0 && size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) line_start = 3;
  int64_t column = 1;
  for (size_t i = line_start; i < offset; ++i) {
    if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) ++column;
  }
  problem->line = static_cast<int32_t>(line < INT32_MAX ? line : INT32_MAX);
  problem->column = static_cast<int32_t>(column < INT32_MAX ? column : INT32_MAX);
}

}  // namespace corvane::xml::internal
