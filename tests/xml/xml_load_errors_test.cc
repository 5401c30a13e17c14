#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/automation/error.h"
#include "platform/xml/xml_dom.h"
#include "platform/xml/xml_read.h"
#include "tests/support/docx_builder.h"
#include "tests/support/parser_memory_budget.h"
#include "tests/xml/xml_test_util.h"

namespace corvane::xml {
namespace {

using test::WriteFile;

// A failed load returns false, leaves no document element and keeps a reason that
// starts with the path and the position.
void ExpectFailure(const std::string& path, const std::string& message, int32_t line,
                   int32_t column) {
  Ref<Document> doc = NewDocument();
  EXPECT_FALSE(doc->load(path));
  EXPECT_TRUE(doc->documentElement().IsNothing());
  const ParseError& error = doc->parseError();
  std::string where = line ? ":" + std::to_string(line) + ":" + std::to_string(column) : "";
  EXPECT_EQ(error.reason.substr(0, path.size() + where.size() + 2), path + where + ": ")
      << error.reason;
  EXPECT_NE(error.reason.find(message), std::string::npos) << error.reason;
  EXPECT_EQ(error.line, line) << error.reason;
  EXPECT_EQ(error.column, column) << error.reason;
}

std::string Nested(int depth) {
  std::string xml;
  for (int i = 0; i < depth; ++i) xml += "<e>\n";
  for (int i = 0; i < depth; ++i) xml += "</e>";
  return xml;
}

std::string EntityBomb() {
  std::string xml = "<?xml version='1.0'?>\n<!DOCTYPE r [\n <!ENTITY l0 'lol'>\n";
  for (int i = 1; i < 10; ++i) {
    std::string refs;
    for (int j = 0; j < 10; ++j) refs += "&l" + std::to_string(i - 1) + ";";
    xml += " <!ENTITY l" + std::to_string(i) + " '" + refs + "'>\n";
  }
  return xml + "]>\n<r>&l9;</r>\n";
}

TEST(XmlLoadErrorsTest, BadInputs) {
  const struct {
    std::string bytes;
    const char* message;
    int32_t line;
    int32_t column;
  } cases[] = {
      // Malformed or truncated markup.
      {"<a>\n  <b>x</a>", "end tag 'a' does not match", 2, 7},
      {"<r>\n<a><b>text</b>", "ends before every element is closed", 2, 15},
      {"<r>\n<a", "the file ends in the middle of markup", 2, 2},
      {"<a x='1", "the file ends in the middle of markup", 1, 7},
      {"<a x=1/>", "malformed attribute", 1, 6},
      {"<a><!-- x </a>", "malformed comment", 1, 8},
      {"<a/>\n<b/>", "more than one root element ('b')", 2, 1},
      {"<a/>tail", "text outside the root element", 1, 5},
      {"<a/>x", "text outside the root element", 1, 5},
      {"<a/><![CDATA[x]]>", "text outside the root element", 1, 14},
      {"<a x='1' y='2' x='3'/>", "attribute 'x' is repeated on element 'a'", 1, 1},
      {"<!-- nothing else -->\n", "no root element", 0, 0},
      {"  \n", "no root element", 0, 0},
      // Entities: only the predefined ones and character references are expanded.
      {"<a>\n fish &chips;</a>", "reference to undeclared entity 'chips'", 2, 7},
      {"<a v='&nbsp;'/>", "reference to undeclared entity 'nbsp'", 1, 7},
      {"<a>AT&T</a>", "'&' starts no entity or character reference", 1, 6},
      {"<a>&#1;</a>", "'&#1;' is not a character allowed in XML", 1, 4},
      {"<a>&#xZ;</a>", "malformed character reference", 1, 4},
      {"<!DOCTYPE a [<!ENTITY e 'x'>]><a>&e;</a>", "entity 'e' is declared in the DOCTYPE", 1, 34},
      {"<!DOCTYPE a [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><a>&e;</a>",
       "entity 'e' is declared in the DOCTYPE", 1, 58},
      {EntityBomb(), "entity 'l9' is declared in the DOCTYPE", 14, 4},
      // Bytes that are no text in the encoding, and characters XML does not allow.
      {"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", "byte 0x89 is not valid UTF-8", 1, 1},
      {"PK\x03\x04\x14\0\0\0", "character U+0003 is not allowed", 1, 3},
      {"<a>caf\xE9</a>", "byte 0xE9 is not valid UTF-8", 1, 7},
      {"<a>\n\xC3\xA9\xED\xA0\x80</a>", "byte 0xED is not valid UTF-8", 2, 2},
      {std::string("<a>x\0y</a>", 10), "character U+0000 is not allowed", 1, 5},
      {"<a>\xEF\xBF\xBF</a>", "character U+FFFF is not allowed", 1, 4},
      {"<?xml version='1.0' encoding='x-unknown'?><a/>", "encoding 'x-unknown' is not supported", 0,
       0},
      {"<?xml version='1.0' encoding='UTF-16'?><a/>", "declares encoding 'UTF-16'", 1, 1},
      {"<?xml version='1.0' encoding='us-ascii'?>\n<a>\xE9</a>",
       "byte 0xE9 is not a valid character in encoding us-ascii", 2, 4},
      {std::string("\xFF\xFE<\0a\0>\0\n\0\x00\xD8<\0", 14),
       "not a valid character in encoding UTF-16LE", 2, 1},
      {std::string("\xFF\xFE<\0a\0/\0>\0\n", 11), "ends in the middle of a character", 1, 5},
      {std::string("\xFF\xFE<\0a\0>\0\n\0<\0/\0b\0>\0", 18), "end tag 'b' does not match", 2, 1},
      // Nesting past the limit.
      {Nested(kMaxElementDepth + 1), "nested deeper than 256 levels", kMaxElementDepth + 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 60));
    ExpectFailure(WriteFile(c.bytes), c.message, c.line, c.column);
  }
}

TEST(XmlLoadErrorsTest, Files) {
  std::string dir = corvane::test::MakeTempDir("xml-files");
  ExpectFailure(dir + "/missing.xml", "file not found", 0, 0);
  ExpectFailure(dir + "/missing/data.xml", "file not found", 0, 0);
  ExpectFailure("", "file not found", 0, 0);
  ExpectFailure(dir, "is a folder, not a file", 0, 0);
  ExpectFailure("/dev/null", "the file is empty", 0, 0);
  ExpectFailure(WriteFile(""), "the file is empty", 0, 0);

  std::string locked = WriteFile("<a/>");
  chmod(locked.c_str(), 0);
  if (geteuid() != 0) ExpectFailure(locked, "cannot open the file: Permission denied", 0, 0);

  // A later good load clears the reason.
  Ref<Document> doc = NewDocument();
  EXPECT_FALSE(doc->load(dir));
  EXPECT_TRUE(doc->load(WriteFile("<a/>")));
  EXPECT_EQ(doc->parseError().reason, "");
  EXPECT_EQ(doc->parseError().line, 0);
  EXPECT_EQ(doc->documentElement()->baseName(), "a");
}

// Writes `chunk` into the FIFO at `path` until its reader goes away or `stop` is
// set; `once` writes it a single time.
void FeedFifo(const std::string& path, const std::string& chunk, bool once,
              const std::atomic<bool>* stop) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  do {
    if (write(fd, chunk.data(), chunk.size()) < 0) break;  // EPIPE: the reader is done
  } while (!once && !*stop);
  close(fd);
}

TEST(XmlLoadErrorsTest, SizeLimitForFilesPipesAndDevices) {
  signal(SIGPIPE, SIG_IGN);  // the writer learns through EPIPE that the load gave up
  const std::string doc = "<r><a>1</a></r>";
  const std::string endless = "<r>" + std::string(1 << 16, 'x');
  const struct {
    const char* what;
    std::string source;  // a path, or "fifo" for a pipe fed by a thread
    std::string fed;     // what the thread writes
    bool forever;
    uint64_t limit;
    const char* message;  // "" when the load succeeds
  } cases[] = {
      {"a file at the limit", WriteFile(doc), "", false, doc.size(), ""},
      {"a file past the limit", WriteFile(doc), "", false, doc.size() - 1,
       "the file holds 15 bytes, more than the 14 bytes a data file may have"},
      {"a pipe within the limit", "fifo", doc, false, doc.size(), ""},
      {"a pipe past the limit", "fifo", doc, false, 8,
       "the file is a FIFO (named pipe) that gives more than the 8 bytes a data file may have"},
      {"a pipe fed forever", "fifo", endless, true, 3u << 20,
       "the file is a FIFO (named pipe) that gives more than the 3 MiB a data file may have"},
      {"a device of NULs, refused at its first bytes", "/dev/zero", "", false, 64u << 10,
       "the file starts with NUL bytes, as no XML file does"},
      {"a device of random bytes that never ends", "/dev/urandom", "", false, 64u << 10,
       "the file is a character device that gives more than the 64 KiB a data file may have"},
      {"a device that is empty", "/dev/null", "", false, 1, "the file is empty"},
  };
  std::string dir = corvane::test::MakeTempDir("xml-limits");
  int fifos = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = c.source;
    std::thread writer;
    std::atomic<bool> stop{false};
    if (path == "fifo") {
      path = dir + "/pipe" + std::to_string(++fifos);
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
      writer = std::thread(FeedFifo, path, c.fed, !c.forever, &stop);
    }
    Ref<Document> document = NewDocument(c.limit);
    bool loaded = document->load(path);
    stop = true;
    if (writer.joinable()) writer.join();
    if (*c.message == '\0') {
      EXPECT_TRUE(loaded) << document->parseError().reason;
      EXPECT_EQ(document->documentElement()->baseName(), "r");
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_EQ(document->parseError().reason, path + ": " + c.message);
    }
  }
  EXPECT_EQ(internal::SizeText(kDefaultMaxDataSize), "2 GiB");
  EXPECT_EQ(internal::SizeText(1), "1 byte");
  EXPECT_EQ(internal::SizeText(1536), "1536 bytes");
}

TEST(XmlLoadErrorsTest, RunningOutOfMemorySaysSo) {
  std::string xml = "<r>";
  for (int i = 0; i < 20000; ++i) xml += "<e>" + std::to_string(i) + "</e>";
  xml += "</r>";
  std::string path = WriteFile(xml);
  // Too little for the file itself, and enough for the file but not its tree.
  for (size_t budget : {xml.size() / 2, xml.size() + 4096}) {
    SCOPED_TRACE(budget);
    Ref<Document> doc = NewDocument();
    bool loaded;
    {
      corvane::test::ParserMemoryBudget limit(budget);
      loaded = doc->load(path);
    }
    EXPECT_FALSE(loaded);
    EXPECT_EQ(doc->parseError().reason, path + ": out of memory");
  }
  Ref<Document> doc = NewDocument();
  EXPECT_TRUE(doc->load(path)) << doc->parseError().reason;
}

TEST(XmlLoadErrorsTest, LongInputIsQuotedCutShort) {
  const std::string name(100000, 'n');
  const std::string cut = std::string(kExcerptChars, 'n') + "\xE2\x80\xA6";
  const std::string cases[] = {
      "<r><" + name + ">x</" + name + "x></r>",
      "<r/><" + name + "/>",
      "<r>&" + name + ";</r>",
      "<r " + name + "='1' " + name + "='2'/>",
      "<?xml version='1.0' encoding='" + name + "'?><r/>",
  };
  for (const std::string& xml : cases) {
    std::string path = WriteFile(xml);
    Ref<Document> doc = NewDocument();
    EXPECT_FALSE(doc->load(path));
    const std::string& reason = doc->parseError().reason;
    SCOPED_TRACE(reason.substr(0, 400));
    EXPECT_NE(reason.find(cut), std::string::npos);
    EXPECT_LT(reason.size(), path.size() + 2 * cut.size() + 100);
  }
}

}  // namespace
}  // namespace corvane::xml
