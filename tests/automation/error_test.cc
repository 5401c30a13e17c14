#include "platform/automation/error.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "platform/automation/checked.h"
#include "platform/automation/ref.h"

namespace corvane {
namespace {

int32_t NumberOf(void (*f)()) {
  try {
    f();
  } catch (const Error& e) {
    return e.number();
  }
  return 0;
}

TEST(Int16Test, RangeEdges) {
  struct Case {
    void (*f)();
    int32_t number;
  } cases[] = {
      {[] {
         Int16 i = 32767;
         (void)i;
       },
       0},
      {[] {
         Int16 i = 32767;
         ++i;
       },
       kErrOverflow},
      {[] {
         Int16 i = -32768;
         (void)i;
       },
       0},
      {[] {
         Int16 i = -32768;
         --i;
       },
       kErrOverflow},
      {[] {
         Int16 i(int64_t{32768});
         (void)i;
       },
       kErrOverflow},
      {[] {
         Int16 i = 100;
         i += 32667;
       },
       0},
      {[] {
         Int16 i = 100;
         i += 32668;
       },
       kErrOverflow},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberOf(c.f), c.number);
}

TEST(CheckedTest, ArrayAndObjectAccess) {
  EXPECT_EQ(NumberOf([] {
              std::vector<int> v(2);
              At(v, 2);
            }),
            kErrSubscript);
  EXPECT_EQ(NumberOf([] {
              std::vector<int> v(2);
              At(v, -1);
            }),
            kErrSubscript);
  EXPECT_EQ(NumberOf([] {
              std::vector<int> v(2);
              At(v, 1) = 3;
            }),
            0);
  EXPECT_EQ(NumberOf([] {
              Ref<std::string> r;
              (void)r->size();
            }),
            kErrObjectNotSet);
  EXPECT_EQ(NumberOf([] {
              std::vector<int> v(32769);
              UBound16(v);
            }),
            kErrOverflow);
}

TEST(ErrorTest, TrappedTextAndMapping) {
  EXPECT_EQ(FormatTrappedError("CleanDoc", Error(9, "Subscript out of range")),
            "Error in CleanDoc;9;Subscript out of range");
  EXPECT_EQ(FormatTrappedError("MergeXML", Error(-2147024809, "Bad")),
            "Error in MergeXML;-2147024809;Bad");
  try {
    throw std::bad_alloc();
  } catch (...) {
    EXPECT_EQ(CurrentExceptionAsError().number(), kErrOutOfMemory);
  }
  try {
    ThrowObjectNotSet();
  } catch (...) {
    Error e = CurrentExceptionAsError();
    EXPECT_EQ(e.number(), 91);
    EXPECT_EQ(e.description(), "Object variable not set");
  }
  EXPECT_EQ(DescriptionOf(6), "Overflow");
  EXPECT_EQ(DescriptionOf(9), "Subscript out of range");
}

}  // namespace
}  // namespace corvane
