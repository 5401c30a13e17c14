// resources/corvane.idl against the member table the code dispatches through
// and the identities of corvane/automation.h: a member added, moved or renumbered
// on one side only fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "component/automation_members.h"
#include "corvane/automation.h"

#ifndef CORVANE_IDL_PATH
#error "CORVANE_IDL_PATH names resources/corvane.idl"
#endif

namespace corvane::automation {
namespace {

std::string Trim(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// Splits at the commas that stand outside brackets and parentheses.
std::vector<std::string> SplitTopLevel(const std::string& s) {
  std::vector<std::string> parts;
  std::string part;
  int depth = 0;
  for (char c : s) {
    if (c == '[' || c == '(') ++depth;
    if (c == ']' || c == ')') --depth;
    if (c == ',' && depth == 0) {
      parts.push_back(Trim(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!Trim(part).empty()) parts.push_back(Trim(part));
  return parts;
}

std::string GuidText(const GUID& g) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

struct Param {
  std::vector<std::string> attrs;
  std::string type;
  std::string name;
};

struct IdlMember {
  std::vector<std::string> attrs;
  std::string returns;
  std::string name;
  std::vector<Param> params;
};

class Idl {
 public:
  Idl() {
    std::ifstream in(CORVANE_IDL_PATH);
    std::stringstream all;
    all << in.rdbuf();
    text_ = all.str();
    // Line comments out; nothing else in the file uses "//". Preprocessor lines
    // out too: what widl is spared still counts.
    source_ = std::regex_replace(text_, std::regex("//[^\n]*"), "");
    source_ = std::regex_replace(source_, std::regex("\n\\s*#[^\n]*"), "\n");
    std::regex constant("const\\s+DISPID\\s+(\\w+)\\s*=\\s*(0x[0-9a-fA-F]+|[0-9]+)\\s*;");
    for (std::sregex_iterator it(source_.begin(), source_.end(), constant), end; it != end; ++it) {
      constants_[(*it)[1]] = static_cast<DISPID>(std::stoul((*it)[2], nullptr, 0));
    }
  }
  bool loaded() const { return !source_.empty(); }
  // The file as written, comments included.
  const std::string& text() const { return text_; }
  // The DISPID constants the IDL declares, by name.
  const std::map<std::string, DISPID>& constants() const { return constants_; }

  // The attributes in front of `header` (a regular expression for what follows
  // them, e.g. "interface\\s+_X\\s*:\\s*IDispatch") and the body in braces.
  bool Find(const std::string& header, std::vector<std::string>* attrs, std::string* body) const {
    std::smatch m;
    if (!std::regex_search(source_, m, std::regex("\\[([^\\]]*)\\]\\s*" + header + "\\s*\\{"))) {
      return false;
    }
    *attrs = SplitTopLevel(m[1]);
    const size_t open = m.position(0) + m.length(0);
    const size_t close = source_.find("};", open);
    if (close == std::string::npos) return false;
    *body = source_.substr(open, close - open);
    return true;
  }

  static std::vector<IdlMember> Members(const std::string& body) {
    std::vector<IdlMember> members;
    std::regex member("\\[([^\\]]*)\\]\\s*(\\w+)\\s+(\\w+)\\s*\\(([^)]*)\\)\\s*;");
    for (std::sregex_iterator it(body.begin(), body.end(), member), end; it != end; ++it) {
      IdlMember m{SplitTopLevel((*it)[1]), (*it)[2], (*it)[3], {}};
      for (const std::string& p : SplitTopLevel((*it)[4])) {
        std::smatch pm;
        EXPECT_TRUE(
            std::regex_match(p, pm, std::regex("\\[([^\\]]*)\\]\\s*(\\w+\\s*\\*?)\\s*(\\w+)")))
            << p;
        std::string type = pm[2];
        type.erase(std::remove(type.begin(), type.end(), ' '), type.end());
        m.params.push_back({SplitTopLevel(pm[1]), type, pm[3]});
      }
      members.push_back(m);
    }
    return members;
  }

 private:
  std::string text_;
  std::string source_;
  std::map<std::string, DISPID> constants_;
};

bool Has(const std::vector<std::string>& attrs, const std::string& a) {
  return std::find(attrs.begin(), attrs.end(), a) != attrs.end();
}

// The one id(...) among the attributes, as a number: written as one, or as
// the name of one of the IDL's constants, which must then be named as the C
// header names the DISPID.
DISPID IdOf(const Idl& idl, const std::vector<std::string>& attrs) {
  for (const std::string& a : attrs) {
    std::smatch m;
    if (std::regex_match(a, m, std::regex("id\\((0x[0-9a-fA-F]+|[0-9]+)\\)"))) {
      return static_cast<DISPID>(std::stoul(m[1], nullptr, 0));
    }
    if (std::regex_match(a, m, std::regex("id\\((\\w+)\\)"))) {
      auto it = idl.constants().find(m[1]);
      if (it != idl.constants().end()) return it->second;
      ADD_FAILURE() << "no constant " << m[1];
      return DISPID_UNKNOWN;
    }
  }
  ADD_FAILURE() << "no id";
  return DISPID_UNKNOWN;
}

TEST(IdlTest, DualInterfaceMatchesTheMemberTable) {
  Idl idl;
  ASSERT_TRUE(idl.loaded()) << CORVANE_IDL_PATH;
  std::vector<std::string> attrs;
  std::string body;
  ASSERT_TRUE(idl.Find("interface\\s+_MergeWordXML\\s*:\\s*IDispatch", &attrs, &body));
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(IID__MergeWordXML) + ")"));
  for (const char* a : {"dual", "hidden", "nonextensible", "oleautomation"}) {
    EXPECT_TRUE(Has(attrs, a)) << a;
  }

  const std::vector<IdlMember> members = Idl::Members(body);
  ASSERT_EQ(members.size(), std::size(kMembers));
  for (size_t i = 0; i < members.size(); ++i) {
    const IdlMember& m = members[i];
    const Member& ours = kMembers[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(ours.vtable_index, kFirstMemberIndex + static_cast<int>(i));
    EXPECT_EQ(m.name, ours.name);
    EXPECT_EQ(m.returns, "HRESULT");
    EXPECT_EQ(IdOf(idl, m.attrs), ours.dispid);
    const MemberKind kind = Has(m.attrs, "propput")   ? MemberKind::kPropertyPut
                            : Has(m.attrs, "propget") ? MemberKind::kPropertyGet
                                                      : MemberKind::kMethod;
    EXPECT_EQ(kind, ours.kind);
    if (kind == MemberKind::kPropertyGet) {
      // One [out, retval] pointer, of the type the put takes.
      ASSERT_EQ(m.params.size(), 1u);
      EXPECT_EQ(m.params[0].attrs, (std::vector<std::string>{"out", "retval"}));
      ASSERT_GT(i, 0u);
      EXPECT_EQ(m.params[0].type, members[i - 1].params.at(0).type);
      continue;
    }
    ASSERT_EQ(m.params.size(), static_cast<size_t>(ours.param_count));
    for (size_t p = 0; p < m.params.size(); ++p) {
      EXPECT_EQ(m.params[p].name, ours.params[p]);
      EXPECT_EQ(m.params[p].attrs, (std::vector<std::string>{"in", "out"}));
    }
  }
}

TEST(IdlTest, EventInterfaceClassAndLibrary) {
  Idl idl;
  ASSERT_TRUE(idl.loaded()) << CORVANE_IDL_PATH;
  std::vector<std::string> attrs;
  std::string body;

  ASSERT_TRUE(idl.Find("dispinterface\\s+__MergeWordXML", &attrs, &body));
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(DIID___MergeWordXML) + ")"));
  EXPECT_TRUE(Has(attrs, "hidden"));
  EXPECT_TRUE(Has(attrs, "nonextensible"));
  const std::vector<IdlMember> events = Idl::Members(body);
  ASSERT_EQ(events.size(), std::size(kEvents));
  for (size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].name, kEvents[i].name);
    EXPECT_EQ(events[i].returns, "void");
    EXPECT_EQ(IdOf(idl, events[i].attrs), kEvents[i].dispid);
    ASSERT_EQ(events[i].params.size(), 1u);
    EXPECT_EQ(events[i].params[0].name, kEvents[i].param);
    EXPECT_EQ(events[i].params[0].type, "VARIANT*");
    EXPECT_EQ(events[i].params[0].attrs, (std::vector<std::string>{"in", "out"}));
  }

  ASSERT_TRUE(idl.Find("coclass\\s+MergeWordXML", &attrs, &body));
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(CLSID_MergeWordXML) + ")"));
  std::string interfaces = std::regex_replace(body, std::regex("\\s+"), " ");
  EXPECT_EQ(Trim(interfaces),
            "[default] interface _MergeWordXML; [default, source] dispinterface __MergeWordXML;");

  ASSERT_TRUE(idl.Find("library\\s+Corvane", &attrs, &body));
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(LIBID_Corvane) + ")"));
  EXPECT_TRUE(Has(attrs, "version(1.0)"));
  EXPECT_TRUE(Has(attrs, "lcid(0x0409)"));
}

// widl writes the IDL's constants into its C header: they are the DISPIDs of
// ours, name for name, so that a client of either header reads the same.
TEST(IdlTest, ConstantsAreTheHeadersDispidsAndTheProgIdIsNamed) {
  Idl idl;
  ASSERT_TRUE(idl.loaded()) << CORVANE_IDL_PATH;
#define CORVANE_ENTRY(name) \
  { #name, name }
  const std::map<std::string, DISPID> header = {
      CORVANE_ENTRY(DISPID_MergeWordXML_ExecuteMergeXML),
      CORVANE_ENTRY(DISPID_MergeWordXML_CancelMerge),
      CORVANE_ENTRY(DISPID_MergeWordXML_saveAuto),
      CORVANE_ENTRY(DISPID_MergeWordXML_OutputFileName),
      CORVANE_ENTRY(DISPID_MergeWordXML_displayEmptyFields),
      CORVANE_ENTRY(DISPID_MergeWordXML_ExecutionError),
  };
#undef CORVANE_ENTRY
  EXPECT_EQ(idl.constants(), header);
  EXPECT_NE(idl.text().find("ProgID \"" CORVANE_PROGID_MergeWordXML "\""), std::string::npos);
}

}  // namespace
}  // namespace corvane::automation
