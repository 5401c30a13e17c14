// The --json writer: any bytes give a valid document, nesting and commas included.
#include "authoring/json_writer.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace corvane::authoring {
namespace {

TEST(JsonWriterTest, EscapesWhatJsonCannotHoldAsItStands) {
  const struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tline\ncr\r", "\"tab\\tline\\ncr\\r\""},
      {std::string("nul\0bell\a", 9), "\"nul\\u0000bell\\u0007\""},
      {"Z\xC3\xBCrich \xE2\x80\x9C\xF0\x9F\x98\x80",
       "\"Z\xC3\xBCrich \xE2\x80\x9C\xF0\x9F\x98\x80\""},
      {"latin1 \xFC", "\"latin1 \\ufffd\""},         // not UTF-8
      {"cut \xE2\x80", "\"cut \\ufffd\\ufffd\""},    // a sequence cut short
      {"over \xC0\xAF", "\"over \\ufffd\\ufffd\""},  // an overlong form
      {"surrogate \xED\xA0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.in), c.out) << c.in;
}

TEST(JsonWriterTest, WritesNestedContainersWithCommasAndIndents) {
  std::ostringstream out;
  JsonWriter json(out);
  json.BeginObject();
  json.Member("n", int64_t{-3});
  json.Key("empty");
  json.BeginArray();
  json.EndArray();
  json.Key("list");
  json.BeginArray();
  json.Bool(true);
  json.BeginObject();
  json.Member("k", "v");
  json.EndObject();
  json.EndArray();
  json.EndObject();
  json.Finish();
  EXPECT_EQ(out.str(),
            "{\n  \"n\": -3,\n  \"empty\": [],\n  \"list\": [\n    true,\n    {\n      \"k\": "
            "\"v\"\n    }\n  ]\n}\n");
}

}  // namespace
}  // namespace corvane::authoring
