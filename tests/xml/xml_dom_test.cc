#include "platform/xml/xml_dom.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/xml/xml_test_util.h"

namespace corvane::xml {
namespace {

using test::Dump;
using test::WriteFile;

Ref<Node> LoadRoot(const std::string& bytes) {
  Ref<Document> doc = NewDocument();
  doc->put_async(false);
  EXPECT_TRUE(doc->load(WriteFile(bytes))) << doc->parseError().reason;
  EXPECT_EQ(doc->parseError().reason, "");
  return doc->documentElement();
}

struct TreeCase {
  const char* name;
  std::string xml;
  std::string tree;
  std::string root_text;
};

TEST(XmlDomTest, TreesAndTexts) {
  const TreeCase cases[] = {
      // Element content and the white space rules.
      {"empty element", "<a/>", "a", ""},
      {"end tag", "<a></a>", "a", ""},
      {"text trimmed", "<a>\n  12 \t</a>", "a('12')", "12"},
      {"white space alone stays", "<a>   </a>", "a('')", ""},
      {"indentation dropped", "<r>\n  <b>1</b>\n  <c/>\n  <b> 2 </b>\n</r>\n", "r(b('1') c b('2'))",
       "1 2"},
      {"white space beside a comment", "<a> <!-- c --> </a>", "a(<!c>)", ""},
      {"mixed content", "<a>12 <u>kg</u> net</a>", "a('12' u('kg') 'net')", "12 kg net"},
      {"element first", "<a><u>kg</u>12</a>", "a(u('kg') '12')", "kg12"},
      {"nested text", "<r><a> x <b> y </b> z </a></r>", "r(a('x' b('y') 'z'))", "x  y  z"},
      {"line ends", "<a>x\r\ny\rz</a>", "a('x\ny\nz')", "x\ny\nz"},
      // Node kinds other than elements and text.
      {"CDATA", "<a><![CDATA[ <b>&amp; ]]></a>", "a(<[<b>&amp;]>)", "<b>&amp;"},
      {"CDATA after text", "<a>x<![CDATA[y]]>z</a>", "a('x' <[y]> 'z')", "xyz"},
      {"comment and PI", "<a><!--note--><?pi some data?>t</a>", "a(<!note> <?pi some data> 't')",
       "t"},
      // References.
      {"predefined and character references", "<a>&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#xe9;</a>",
       "a('<>&\"'AB\xC3\xA9')", "<>&\"'AB\xC3\xA9"},
      {"references in attributes", "<a v='&lt;1&#x20;&amp;'/>", "a[@v=<1 &]", ""},
      {"references inside comments and CDATA stay as written",
       "<a><!-- &nbsp; --><![CDATA[AT&T &x;]]></a>", "a(<!&nbsp;> <[AT&T &x;]>)", "AT&T &x;"},
      // Attributes: order kept, prefixes dropped, namespace declarations left out.
      {"attribute order", "<a z='1' b=\"2\" m='3'/>", "a[@z=1 @b=2 @m=3]", ""},
      {"attribute values", "<a e='' s='  ' t=' x y '/>", "a[@e= @s= @t=x y]", ""},
      {"attribute white space", "<a t='x\ty\nz'/>", "a[@t=x y z]", ""},
      {"namespaces",
       "<o:r xmlns:o='urn:o' xmlns='urn:d'><o:city o:code='69' plain='1'>Lyon</o:city></o:r>",
       "r(city[@code=69 @plain=1]('Lyon'))", "Lyon"},
      // The DOCTYPE is skipped, never read.
      {"DOCTYPE",
       "<?xml version='1.0'?><!DOCTYPE r SYSTEM 'http://invalid/r.dtd' [<!ELEMENT r ANY>]><r/>",
       "r", ""},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Node> root = LoadRoot(c.xml);
    ASSERT_FALSE(root.IsNothing());
    EXPECT_EQ(Dump(root), c.tree);
    EXPECT_EQ(root->text(), c.root_text);
  }
}

// Every encoding gives the same tree: "café €" needs more than ASCII in each.
TEST(XmlDomTest, Encodings) {
  const std::string expected = "a[@v=\xE2\x82\xAC](b('caf\xC3\xA9 \xE2\x82\xAC'))";
  auto utf16 = [](std::u16string_view text, bool big_endian, bool bom) {
    std::string bytes;
    if (bom) bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t u : text) {
      char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      bytes += big_endian ? std::string{hi, lo} : std::string{lo, hi};
    }
    return bytes;
  };
  auto utf32le = [](std::u32string_view text) {
    std::string bytes = std::string("\xFF\xFE\0\0", 4);
    for (char32_t u : text) {
      for (int i = 0; i < 4; ++i) bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
    }
    return bytes;
  };
  const std::u16string text16 = u"<a v='\u20AC'><b>caf\u00E9 \u20AC</b></a>";
  const std::u16string declared16 = u"<?xml version='1.0' encoding='UTF-16'?>\n" + text16;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", "<a v='\xE2\x82\xAC'><b>caf\xC3\xA9 \xE2\x82\xAC</b></a>"},
      {"UTF-8 with BOM and declaration",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?><a v='\xE2\x82\xAC'><b>caf\xC3\xA9 "
       "\xE2\x82\xAC</b></a>"},
      {"UTF-16LE with BOM", utf16(text16, false, true)},
      {"UTF-16BE with BOM", utf16(text16, true, true)},
      {"UTF-16LE without BOM", utf16(declared16, false, false)},
      {"UTF-16BE without BOM or declaration", utf16(text16, true, false)},
      {"UTF-32LE with BOM", utf32le(U"<a v='\u20AC'><b>caf\u00E9 \u20AC</b></a>")},
      {"windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a v='\x80'><b>caf\xE9 \x80</b></a>"},
      {"ISO-8859-15",
       "<?xml version='1.0' encoding='ISO-8859-15'?><a v='\xA4'><b>caf\xE9 \xA4</b></a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Node> root = LoadRoot(c.bytes);
    ASSERT_FALSE(root.IsNothing());
    EXPECT_EQ(Dump(root), expected);
  }
  // ISO-8859-1 has no euro sign.
  Ref<Node> latin1 = LoadRoot("<?xml version='1.0' encoding='ISO-8859-1'?>\n<a>caf\xE9 \xA4</a>");
  ASSERT_FALSE(latin1.IsNothing());
  EXPECT_EQ(Dump(latin1), "a('caf\xC3\xA9 \xC2\xA4')");
}

TEST(XmlDomTest, DocumentLevelAndLifetime) {
  Ref<Document> doc = NewDocument();
  EXPECT_TRUE(doc->documentElement().IsNothing());
  ASSERT_TRUE(
      doc->load(WriteFile("<?xml version='1.0'?>\n<!-- before -->\n<r><a/></r>\n<?after x?>\n")));
  Ref<Node> root = doc->documentElement();
  EXPECT_EQ(Dump(root->previousSibling()), "<!before>");
  EXPECT_EQ(Dump(root->nextSibling()), "<?after x>");

  // Nodes outlive the document and a failed reload: each keeps its tree.
  Ref<Node> a = root->childNodes()->item(0);
  EXPECT_FALSE(doc->load(WriteFile("<broken")));
  EXPECT_TRUE(doc->documentElement().IsNothing());
  doc.Release();
  EXPECT_EQ(Dump(root), "r(a)");
  EXPECT_EQ(a->baseName(), "a");
}

TEST(XmlDomTest, NestingUpToTheLimitLoads) {
  std::string xml;
  for (int i = 0; i < kMaxElementDepth; ++i) xml += "<e>";
  xml += "deep";
  for (int i = 0; i < kMaxElementDepth; ++i) xml += "</e>";
  Ref<Node> node = LoadRoot(xml);
  for (int level = 1; level < kMaxElementDepth; ++level) node = node->childNodes()->item(0);
  EXPECT_EQ(Dump(node), "e('deep')");
}

}  // namespace
}  // namespace corvane::xml
