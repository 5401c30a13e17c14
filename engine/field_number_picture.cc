#include "engine/field_number_picture.h"

#include <optional>
#include <string>
#include <vector>

#include "engine/field_number.h"
#include "engine/utf8_text.h"
#include "resources/locale_formats.h"

namespace corvane {

namespace {

enum class Item { kZero, kHash, kX, kRadix, kGroup, kMinus, kPlus, kLiteral, kNumbered };

struct PictureItem {
  Item kind;
  std::string text;  // kLiteral's text
};

struct Section {
  std::vector<PictureItem> items;
  bool has_sign = false;
  // A grouping symbol right of the point, or one between digit places that has
  // fewer than three places after it: a picture written with another language's
  // signs ("0.00" read by German settings has no decimal places).
  bool foreign_separators = false;
};

bool IsPlace(Item kind) { return kind == Item::kZero || kind == Item::kHash || kind == Item::kX; }

bool IsSpaceLike(std::string_view s) { return s == " " || s == "\u00A0" || s == "\u202F"; }

class PictureReader {
 public:
  PictureReader(std::string_view picture, const resources::LocaleFormats& locale)
      : picture_(picture), locale_(locale) {}

  std::vector<Section> Read() {
    std::vector<Section> sections(1);
    bool seen_radix = false;
    for (size_t i = 0; i < picture_.size();) {
      Section& section = sections.back();
      const char c = picture_[i];
      if (c == ';') {
        sections.emplace_back();
        seen_radix = false;
        ++i;
      } else if (c == '\'' || c == '`') {
        // 'text' is written as it is; `name` would number by a sequence.
        size_t close = picture_.find(c, i + 1);
        if (close == std::string_view::npos) close = picture_.size();
        section.items.push_back({c == '\'' ? Item::kLiteral : Item::kNumbered,
                                 std::string(picture_.substr(i + 1, close - i - 1))});
        i = close + 1;
      } else if (c == '0' || c == '#' || c == 'x') {
        section.items.push_back({c == '0' ? Item::kZero : c == '#' ? Item::kHash : Item::kX, {}});
        ++i;
      } else if (c == '-' || c == '+') {
        section.items.push_back({c == '-' ? Item::kMinus : Item::kPlus, {}});
        section.has_sign = true;
        ++i;
      } else {
        const size_t n = Utf8CharLength(picture_, i);
        const std::string_view ch = picture_.substr(i, n);
        i += n;
        if (ch == locale_.decimal && !seen_radix) {
          seen_radix = true;
          section.items.push_back({Item::kRadix, {}});
        } else if (IsGroup(ch, section, i)) {
          if (seen_radix) {
            section.foreign_separators = true;
            section.items.push_back({Item::kLiteral, std::string(ch)});
          } else {
            section.items.push_back({Item::kGroup, {}});
          }
        } else {
          section.items.push_back({Item::kLiteral, std::string(ch)});
        }
      }
    }
    for (Section& section : sections) MarkShortGroups(section);
    return sections;
  }

 private:
  static void MarkShortGroups(Section& section) {
    const std::vector<PictureItem>& items = section.items;
    for (size_t i = 1; i < items.size(); ++i) {
      if (items[i].kind != Item::kGroup || !IsPlace(items[i - 1].kind)) continue;
      size_t places = 0;
      for (size_t k = i + 1; k < items.size() && items[k].kind != Item::kRadix; ++k) {
        if (items[k].kind == Item::kGroup) break;
        if (IsPlace(items[k].kind)) ++places;
      }
      if (places < 3) section.foreign_separators = true;
    }
  }

  // Whether `ch`, just read (the picture goes on at `next`), groups thousands.
  bool IsGroup(std::string_view ch, const Section& section, size_t next) const {
    if (ch == locale_.decimal) return false;
    if (ch == locale_.thousands) return !IsSpaceLike(ch) || BetweenPlaces(section, next);
    // Languages that group with a space or an apostrophe still read a comma as
    // grouping when it is not their decimal sign: it cannot mean anything else.
    if (ch == "," && locale_.thousands != ".") return true;
    return IsSpaceLike(ch) && IsSpaceLike(locale_.thousands) && BetweenPlaces(section, next);
  }

  bool BetweenPlaces(const Section& section, size_t next) const {
    return !section.items.empty() && IsPlace(section.items.back().kind) && next < picture_.size() &&
           (picture_[next] == '0' || picture_[next] == '#' || picture_[next] == 'x');
  }

  std::string_view picture_;
  const resources::LocaleFormats& locale_;
};

class SectionWriter {
 public:
  SectionWriter(const Section& section, const resources::LocaleFormats& locale)
      : section_(section), locale_(locale) {}

  std::string Write(const FieldNumber& magnitude, bool negative, bool auto_minus) {
    Measure();
    const FieldNumber rounded = RoundFieldNumber(magnitude, fraction_places_);
    const bool zero = rounded.IsZero();
    negative = negative && !zero;
    integer_ = rounded.IntegerDigits();
    if (x_keep_ && integer_.size() > *x_keep_) integer_.erase(0, integer_.size() - *x_keep_);
    fraction_ = rounded.FractionDigits(fraction_places_);
    DropTrailingHashZeros();

    // The automatic minus is no text before the number: leading # places stay
    // silent after it, as they do without it.
    if (auto_minus && negative) out_ = "-";
    lead_ = out_.size();
    size_t integer_index = 0, fraction_index = 0;
    bool after_radix = false;
    for (const PictureItem& item : section_.items) {
      switch (item.kind) {
        case Item::kZero:
        case Item::kHash:
        case Item::kX:
          if (after_radix) {
            if (fraction_index < fraction_.size()) out_.push_back(fraction_[fraction_index]);
            ++fraction_index;
          } else {
            WriteIntegerPlace(item.kind, integer_index++);
          }
          break;
        case Item::kRadix:
          if (integer_places_ == 0) WriteDigits(integer_, integer_.size());
          after_radix = true;
          if (fraction_places_ > 0 && fraction_.empty()) break;  // every place was a dropped #
          out_.append(locale_.decimal);
          break;
        case Item::kGroup:
          break;
        case Item::kMinus:
          out_.append(negative ? "-" : " ");
          break;
        case Item::kPlus:
          out_.append(zero ? " " : (negative ? "-" : "+"));
          break;
        case Item::kLiteral:
          out_.append(item.text);
          break;
        case Item::kNumbered:
          break;
      }
    }
    return out_;
  }

 private:
  void Measure() {
    bool after_radix = false;
    for (const PictureItem& item : section_.items) {
      if (item.kind == Item::kRadix) after_radix = true;
      if (item.kind == Item::kGroup) grouping_ = true;
      if (!IsPlace(item.kind)) continue;
      if (after_radix) {
        fraction_kinds_.push_back(item.kind);
      } else {
        if (item.kind == Item::kX && !x_keep_) x_at_ = integer_places_;
        ++integer_places_;
      }
    }
    fraction_places_ = fraction_kinds_.size();
    if (x_at_) x_keep_ = integer_places_ - *x_at_;
  }

  // A # right of the point shows no trailing zero.
  void DropTrailingHashZeros() {
    size_t n = fraction_.size();
    while (n > 0 && fraction_kinds_[n - 1] == Item::kHash && fraction_[n - 1] == '0') --n;
    fraction_.resize(n);
  }

  // Writes the first `count` of the integer's digits, with separators where
  // their places from the units call for one.
  void WriteDigits(const std::string& digits, size_t count) {
    for (size_t k = 0; k < count; ++k) WriteDigit(digits[k], digits.size() - 1 - k);
  }

  void WriteDigit(char digit, size_t position) {
    out_.push_back(digit);
    if (grouping_ && position > 0 && position % 3 == 0) out_.append(locale_.thousands);
  }

  void WriteIntegerPlace(Item kind, size_t index) {
    const size_t position = integer_places_ - 1 - index;
    // The first place takes every digit that has no place of its own, unless an
    // x drops them.
    if (index == 0 && !x_keep_ && integer_.size() > integer_places_) {
      WriteDigits(integer_, integer_.size() - integer_places_);
    }
    if (position < integer_.size()) {
      WriteDigit(integer_[integer_.size() - 1 - position], position);
    } else if (kind == Item::kZero) {
      WriteDigit('0', position);
    } else if (out_.size() > lead_) {
      out_.push_back(' ');
    }
  }

  const Section& section_;
  const resources::LocaleFormats& locale_;
  size_t integer_places_ = 0;
  size_t fraction_places_ = 0;
  std::vector<Item> fraction_kinds_;
  std::optional<size_t> x_at_;
  std::optional<size_t> x_keep_;
  bool grouping_ = false;
  std::string integer_;
  std::string fraction_;
  std::string out_;
  size_t lead_ = 0;
};

std::string Quoted(std::string_view picture) { return "\\# \"" + std::string(picture) + "\""; }

}  // namespace

FormattedResult FormatNumberPicture(std::string_view value, std::string_view picture,
                                    LanguageId language) {
  FormattedResult result;
  const std::optional<FieldNumber> number = ReadFieldNumber(value);
  if (!number) {
    result.text = std::string(value);
    result.problems.push_back(Quoted(picture) + ": \"" + std::string(value) + "\" is not a number");
    return result;
  }
  const resources::LocaleFormats& locale = resources::FormatsFor(language);
  const std::vector<Section> sections = PictureReader(picture, locale).Read();

  const Section* section = &sections[0];
  if (number->negative && sections.size() > 1) {
    section = &sections[1];
  } else if (number->IsZero() && sections.size() > 2) {
    section = &sections[2];
  }
  FieldNumber magnitude = *number;
  magnitude.negative = false;
  const bool auto_minus = section == &sections[0] && !section->has_sign;
  result.text = SectionWriter(*section, locale).Write(magnitude, number->negative, auto_minus);

  for (const PictureItem& item : section->items) {
    if (item.kind == Item::kNumbered) {
      result.problems.push_back(Quoted(picture) + ": the numbered item `" + item.text +
                                "` is not supported and is left out");
    }
  }
  if (section->foreign_separators) {
    result.problems.push_back(Quoted(picture) +
                              ": its thousands separators do not group by three; the picture "
                              "may be written for another language");
  }
  return result;
}

}  // namespace corvane
