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

// The dual interface `header` (a regular expression for its name and base)
// against the member table's entries [first, first + count): `arguments` are
// the attributes of a method's or a put's parameters.
void ExpectDualInterface(const Idl& idl, const std::string& header, const IID& iid, size_t first,
                         size_t count, const std::vector<std::string>& arguments) {
  std::vector<std::string> attrs;
  std::string body;
  ASSERT_TRUE(idl.Find(header, &attrs, &body)) << header;
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(iid) + ")"));
  for (const char* a : {"dual", "hidden", "nonextensible", "oleautomation"}) {
    EXPECT_TRUE(Has(attrs, a)) << a;
  }

  const std::vector<IdlMember> members = Idl::Members(body);
  ASSERT_EQ(members.size(), count);
  for (size_t i = 0; i < members.size(); ++i) {
    const IdlMember& m = members[i];
    const Member& ours = kMembers[first + i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(ours.vtable_index, kFirstMemberIndex + static_cast<int>(first + i));
    EXPECT_EQ(m.name, ours.name);
    EXPECT_EQ(m.returns, "HRESULT");
    EXPECT_EQ(IdOf(idl, m.attrs), ours.dispid);
    const MemberKind kind = Has(m.attrs, "propput")   ? MemberKind::kPropertyPut
                            : Has(m.attrs, "propget") ? MemberKind::kPropertyGet
                                                      : MemberKind::kMethod;
    EXPECT_EQ(kind, ours.kind);
    if (kind == MemberKind::kPropertyGet) {
      // One [out, retval] pointer to the type the put takes.
      ASSERT_EQ(m.params.size(), 1u);
      EXPECT_EQ(m.params[0].attrs, (std::vector<std::string>{"out", "retval"}));
      ASSERT_GT(i, 0u);
      const std::string put = members[i - 1].params.at(0).type;
      EXPECT_EQ(m.params[0].type, put.ends_with("*") ? put : put + "*");
      continue;
    }
    // A method may return a value: one [out, retval] parameter after its own.
    std::vector<Param> params = m.params;
    if (kind == MemberKind::kMethod && !params.empty() &&
        params.back().attrs == std::vector<std::string>{"out", "retval"}) {
      params.pop_back();
    }
    ASSERT_EQ(params.size(), static_cast<size_t>(ours.param_count));
    for (size_t p = 0; p < params.size(); ++p) {
      EXPECT_EQ(params[p].name, ours.params[p]);
      EXPECT_EQ(params[p].attrs, arguments);
    }
  }
}

TEST(IdlTest, DualInterfacesMatchTheMemberTable) {
  Idl idl;
  ASSERT_TRUE(idl.loaded()) << CORVANE_IDL_PATH;
  {
    SCOPED_TRACE("_MergeWordXML");
    ExpectDualInterface(idl, "interface\\s+_MergeWordXML\\s*:\\s*IDispatch", IID__MergeWordXML, 0,
                        kMergeWordXMLMembers, {"in", "out"});
  }
  {
    SCOPED_TRACE("_MergeWordXML2");
    ExpectDualInterface(idl, "interface\\s+_MergeWordXML2\\s*:\\s*_MergeWordXML",
                        IID__MergeWordXML2, kMergeWordXMLMembers,
                        std::size(kMembers) - kMergeWordXMLMembers, {"in"});
  }
}

// The event interface `header` against `table`; `types` and `arguments` are
// what each parameter is declared as.
template <size_t N>
void ExpectEventInterface(const Idl& idl, const std::string& header, const IID& iid,
                          const EventMember (&table)[N], const std::vector<std::string>& types,
                          const std::vector<std::string>& arguments) {
  std::vector<std::string> attrs;
  std::string body;
  ASSERT_TRUE(idl.Find(header, &attrs, &body)) << header;
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(iid) + ")"));
  EXPECT_TRUE(Has(attrs, "hidden"));
  EXPECT_TRUE(Has(attrs, "nonextensible"));
  const std::vector<IdlMember> events = Idl::Members(body);
  ASSERT_EQ(events.size(), N);
  size_t param = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(events[i].name);
    EXPECT_EQ(events[i].name, table[i].name);
    EXPECT_EQ(events[i].returns, "void");
    EXPECT_EQ(IdOf(idl, events[i].attrs), table[i].dispid);
    ASSERT_EQ(events[i].params.size(), static_cast<size_t>(table[i].param_count));
    for (size_t p = 0; p < events[i].params.size(); ++p, ++param) {
      EXPECT_EQ(events[i].params[p].name, table[i].params[p]);
      EXPECT_EQ(events[i].params[p].type, types.at(param));
      EXPECT_EQ(events[i].params[p].attrs, arguments);
    }
  }
}

TEST(IdlTest, EventInterfacesClassAndLibrary) {
  Idl idl;
  ASSERT_TRUE(idl.loaded()) << CORVANE_IDL_PATH;
  std::vector<std::string> attrs;
  std::string body;

  ExpectEventInterface(idl, "dispinterface\\s+__MergeWordXML", DIID___MergeWordXML, kEvents,
                       {"VARIANT*"}, {"in", "out"});
  ExpectEventInterface(idl, "dispinterface\\s+__MergeWordXML2", DIID___MergeWordXML2, kEvents2,
                       {"long", "long", "BSTR"}, {"in"});

  ASSERT_TRUE(idl.Find("coclass\\s+MergeWordXML", &attrs, &body));
  EXPECT_TRUE(Has(attrs, "uuid(" + GuidText(CLSID_MergeWordXML) + ")"));
  std::string interfaces = std::regex_replace(body, std::regex("\\s+"), " ");
  EXPECT_EQ(Trim(interfaces),
            "[default] interface _MergeWordXML; interface _MergeWordXML2; "
            "[default, source] dispinterface __MergeWordXML; "
            "[source] dispinterface __MergeWordXML2;");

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
      CORVANE_ENTRY(DISPID_MergeWordXML2_FirstRecord),
      CORVANE_ENTRY(DISPID_MergeWordXML2_LastRecord),
      CORVANE_ENTRY(DISPID_MergeWordXML2_MaxDataSize),
      CORVANE_ENTRY(DISPID_MergeWordXML2_Language),
      CORVANE_ENTRY(DISPID_MergeWordXML2_Check),
      CORVANE_ENTRY(DISPID_MergeWordXML2_OutputFolder),
      CORVANE_ENTRY(DISPID_MergeWordXML2_RecordDone),
      CORVANE_ENTRY(DISPID_MergeWordXML2_DocumentSaved),
  };
#undef CORVANE_ENTRY
  EXPECT_EQ(idl.constants(), header);
  EXPECT_NE(idl.text().find("ProgID \"" CORVANE_PROGID_MergeWordXML "\""), std::string::npos);
}

}  // namespace
}  // namespace corvane::automation
