/*
 * Tests the class registry's lookups: methods and properties are found by their English or
 * localized name with exact letter case, and a name shared by two entries resolves to the lower
 * number. Names are read back by number and language. Default values are added with one-based
 * parameter numbers but found by zero-based index. Registered class names are listed joined with
 * bars.
 */
#include <gtest/gtest.h>

#include "bridge/v8napi.h"

namespace {

// Only its address is needed for registration; no test in this file calls it.
bool Nothing(TV8UserObject&, V8Variant*, V8Variant*, int32_t, TV8AddInDefBaseEx*&) { return true; }

// Methods are numbered 0 to 5 in array order, each taking one parameter.
TClassReg SampleClass() {
  TClassReg Class;
  // Entry 2's English name equals entry 5's localized one: the scan order decides.
  const char16_t* Names[][2] = {{u"Open", u"Открыть"}, {u"Close", u"Закрыть"},  {u"Shared", u"Общий"},
                                {u"Pay", u"Оплатить"}, {u"Read", u"Прочитать"}, {u"Other", u"Shared"}};
  for (const auto& Name : Names) Class.AddFunc(Name[0], Name[1], &Nothing, 1);
  return Class;
}

}  // namespace

// "Shared" is entry 2's English name and entry 5's localized one, and the expected 2 is the lower
// number. Changed case in either language and the empty name all give -1.
TEST(ClassRegistry, MethodLookupFollowsTheScanOrderAndIsCaseSensitive) {
  const TClassReg Class = SampleClass();
  const struct {
    const char16_t* Name;
    int32_t Number;
  } Cases[] = {
      {u"Shared", 2}, {u"Открыть", 0}, {u"Close", 1}, {u"close", -1}, {u"ЗАКРЫТЬ", -1}, {u"", -1}, {u"Missing", -1},
  };
  for (const auto& Case : Cases) EXPECT_EQ(Class.FindMethod(Case.Name), Case.Number);
}

TEST(ClassRegistry, NamesByNumberAndLanguage) {
  const TClassReg Class = SampleClass();
  EXPECT_EQ(*Class.MethodName(3, 0), u"Pay");
  EXPECT_EQ(*Class.MethodName(3, 1), u"Оплатить");
  // A language index past 1 still yields the localized name, as index 2 shows.
  EXPECT_EQ(*Class.MethodName(3, 2), u"Оплатить");
  // Number 6 is one past the last of the six methods, and the result is null rather than an
  // exception.
  EXPECT_EQ(Class.MethodName(6, 0), nullptr);
  EXPECT_EQ(Class.MethodName(-1, 0), nullptr);
  // This class has no properties, so even number 0 has no name.
  EXPECT_EQ(Class.PropName(0, 0), nullptr);
}

TEST(ClassRegistry, PropertiesAreFoundByEitherName) {
  TClassReg Class;
  Class.AddProp(u"LogEnabled", u"ЛогВключен", true, true, nullptr);
  Class.AddProp(u"Status", u"Статус", true, false, nullptr);
  // Mode's localized name equals entry 1's English name, so "Status" must still resolve to 1, the
  // lower number.
  Class.AddProp(u"Mode", u"Status", true, false, nullptr);
  EXPECT_EQ(Class.FindProp(u"Статус"), 1);
  EXPECT_EQ(Class.FindProp(u"Status"), 1);
  EXPECT_EQ(Class.FindProp(u"Mode"), 2);
  EXPECT_EQ(Class.FindProp(u"LogEnabled"), 0);
  EXPECT_EQ(Class.FindProp(u"status"), -1);
  EXPECT_FALSE(Class.Prop(1)->IsWritable);
}

TEST(ClassRegistry, DefaultValuesCountParametersFromOne) {
  TClassReg Class = SampleClass();
  TDefParamList& Defaults = Class.MethList[0]->DefParams;
  EXPECT_EQ(Defaults.Find(0), nullptr);
  // Parameter number 2 is stored where Find(1) finds it, which is why Find(0) stays empty just
  // below.
  Defaults.AddInt(7, 2);
  ASSERT_NE(Defaults.Find(1), nullptr);
  EXPECT_EQ(Defaults.Find(1)->Value.vt, VTYPE_I4);
  EXPECT_EQ(Defaults.Find(1)->Value.lVal, 7);
  EXPECT_EQ(Defaults.Find(0), nullptr);
  // After AddInt, TempParam points at the value just stored.
  EXPECT_EQ(Defaults.TempParam, &Defaults.Find(1)->Value);

  Defaults.AddWString(u"abc", 1);
  Defaults.AddDouble(1.5, 3);
  Defaults.AddBool(true, 4);
  Defaults.AddDate(2.5, 5);
  Defaults.AddAString("xy", 6);
  EXPECT_EQ(std::u16string(Defaults.Find(0)->Value.vtRecWideString.pwstrVal), u"abc");
  // wstrLen counts UTF-16 units, 3 for "abc".
  EXPECT_EQ(Defaults.Find(0)->Value.vtRecWideString.wstrLen, 3u);
  EXPECT_EQ(Defaults.Find(2)->Value.vt, VTYPE_R8);
  EXPECT_EQ(Defaults.Find(3)->Value.vt, VTYPE_BOOL);
  EXPECT_EQ(Defaults.Find(4)->Value.vt, VTYPE_DATE);
  // The narrow string is stored with its byte count, 2 for "xy".
  EXPECT_EQ(Defaults.Find(5)->Value.vtRecString.strLen, 2u);
  // One value for each of the six Add calls, found at indexes 0 to 5.
  EXPECT_EQ(Defaults.ValueCount(), 6);
}

TEST(ClassRegistry, ClassNamesJoinRegisteredNamesWithBars) {
  TClassRegList List;
  EXPECT_EQ(List.ClassNames(), u"");
  // A null factory is accepted here because no object is created.
  List.RegisterClass(nullptr, u"ext_a", u"a_orvextx1c83n");
  EXPECT_EQ(List.ClassNames(), u"a_orvextx1c83n");
  List.RegisterClass(nullptr, u"ext_b", u"Second");
  EXPECT_EQ(List.ClassNames(), u"a_orvextx1c83n|Second");
  // FindClass matches the third argument of RegisterClass with exact case and returns the entry
  // that keeps the second argument.
  EXPECT_EQ(List.FindClass(u"Second")->RegisterExtensionAs, u"ext_b");
  EXPECT_EQ(List.FindClass(u"SECOND"), nullptr);
}
