#include "engine/field_lookup.h"

#include <gtest/gtest.h>

#include "platform/automation/error.h"
#include "platform/word/field_code.h"
#include "tests/support/docx_builder.h"

namespace corvane::engine {
namespace {

class FieldLookupTest : public ::testing::Test {
 protected:
  // A document whose fields have the given codes, in this order.
  Ref<word::MailMergeFields> FieldsOf(const std::vector<std::string>& codes) {
    std::string body;
    for (const std::string& code : codes) body += test::Para(test::ComplexField(code, "f"));
    std::string path = test::MakeTempDir("lookup") + "/t.dotx";
    test::WriteTemplate(path, body);
    doc_ = app_->Documents()->Add(path, false);
    return doc_->MailMerge()->Fields();
  }
  static std::string CodeOf(const Ref<word::MailMergeField>& field) {
    return field.IsNothing() ? "<none>" : field->Code()->Text();
  }
  static int32_t ErrorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }

  Ref<word::Application> app_ = word::NewApplication();
  Ref<word::Document> doc_;
};

TEST_F(FieldLookupTest, GivesWhatAScanOverEveryCodeGives) {
  auto fields = FieldsOf({" MERGEFIELD A &lt;p&gt; ", " MERGEFIELD B &lt;q&gt; ", "MERGEFIELD x",
                          " MERGEFIELD B &lt;p&gt; "});
  EXPECT_EQ(CodeOf(FirstFieldNamed(fields, "B", "q", true)), " MERGEFIELD B <q> ");
  EXPECT_EQ(CodeOf(FirstFieldNamed(fields, "B", "", false)), " MERGEFIELD B <q> ");
  // The scan reaches the code with two items before any match: error 9.
  EXPECT_EQ(ErrorOf([&] { FirstFieldNamed(fields, "A", "q", true); }), kErrSubscript);
  EXPECT_EQ(ErrorOf([&] { FirstFieldNamed(fields, "B", "p", true); }), kErrSubscript);
  EXPECT_EQ(ErrorOf([&] { FirstFieldNamed(fields, "C", "", false); }), kErrSubscript);
}

TEST_F(FieldLookupTest, AnUnreadablePathStopsOnlyAScanThatReadsPaths) {
  // "<" past position 32767 of the code: its path cannot be read.
  std::string far = " MERGEFIELD Far " + std::string(33000, 'x') + "&lt;p&gt; ";
  auto fields = FieldsOf({far, " MERGEFIELD Near &lt;p&gt; "});
  EXPECT_EQ(ErrorOf([&] { FirstFieldNamed(fields, "Near", "p", true); }), kErrOverflow);
  EXPECT_EQ(CodeOf(FirstFieldNamed(fields, "Near", "", false)), " MERGEFIELD Near <p> ");
  EXPECT_EQ(word::FieldNameOf(CodeOf(FirstFieldNamed(fields, "Far", "", false))), "Far");
  EXPECT_EQ(CodeOf(FirstFieldNamed(fields, "Zed", "", false)), "<none>");
}

}  // namespace
}  // namespace corvane::engine
