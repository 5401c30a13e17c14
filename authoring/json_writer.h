// A small JSON writer for the command's --json output: one document, indented by
// two blanks, keys in the order written, strings escaped so that any bytes give
// valid JSON (bytes that are not UTF-8 become U+FFFD).
#ifndef CORVANE_AUTHORING_JSON_WRITER_H_
#define CORVANE_AUTHORING_JSON_WRITER_H_

#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace corvane::authoring {

class JsonWriter {
 public:
  explicit JsonWriter(std::ostream& out) : out_(out) {}

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The key of the next value, inside an object.
  void Key(std::string_view key);
  void String(std::string_view value);
  void Int(int64_t value);
  void Bool(bool value);

  // Key and value in one call.
  void Member(std::string_view key, std::string_view value) {
    Key(key);
    String(value);
  }
  void Member(std::string_view key, const char* value) {
    Key(key);
    String(value);
  }
  void Member(std::string_view key, int64_t value) {
    Key(key);
    Int(value);
  }
  void Member(std::string_view key, int32_t value) {
    Key(key);
    Int(value);
  }
  void Member(std::string_view key, bool value) {
    Key(key);
    Bool(value);
  }

  // Ends the document with a line feed.
  void Finish() { out_ << '\n'; }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void BeforeValue();
  void NewLine();

  std::ostream& out_;
  std::vector<bool> has_items_;  // per open container: an item was written
  bool after_key_ = false;
};

// `text` as a JSON string literal, quotes included.
std::string JsonString(std::string_view text);

}  // namespace corvane::authoring

#endif  // CORVANE_AUTHORING_JSON_WRITER_H_
