/*
 * Tests the component bridge against a fake host whose memory manager records every block and
 * whose connection records every reported error. The fixture registers a driver class with four
 * functions and one property, creates the component, and initialises it through the interface
 * tables found at pointer slots 0 to 2. TearDown destroys the component and checks that every host
 * block was freed and that no free was bad. The tests cover name queries, range checks, error
 * reporting, allocation-free calls, defaults, locale and Done, each destructor slot, and failed
 * creation. A replaced global operator new counts heap allocations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bridge/v8napi.h"
#include "logging/Common.Log.h"
#include "platform/Exception.h"
#include "tests/bridge/FakeHost.h"

// Counts heap allocations while a test asks for it.
namespace {
// Switched on only around the single call under measurement.
std::atomic<bool> CountingHeap{false};
std::atomic<int> HeapAllocations{0};
}  // namespace

// Counts every allocation in the process while the flag is on. A size of 0 asks for 1 byte so that
// a null from malloc means only failure.
void* operator new(std::size_t Size) {
  if (CountingHeap) ++HeapAllocations;
  if (void* Block = std::malloc(Size == 0 ? 1 : Size)) return Block;
  throw std::bad_alloc();
}
// Frees with std::free to pair with the malloc in operator new.
void operator delete(void* Block) noexcept { std::free(Block); }
void operator delete(void* Block, std::size_t) noexcept { std::free(Block); }

namespace {

// SetUp resets both counters. Destroyed counts driver destructions and Runs counts function bodies
// that actually ran.
struct TestDriver : TV8UserObject {
  static inline int Destroyed = 0;
  static inline int Runs = 0;
  ~TestDriver() override { ++Destroyed; }
};

// The output parameter is written only when at least one parameter is given, as in
// AProcedureCallOfAFunction.
bool Echo(TV8UserObject& Self, V8Variant* Ret, V8Variant* Params, int32_t Count, TV8AddInDefBaseEx*&) {
  ++TestDriver::Runs;
  Self.V8SetWString(*Ret, u"done");
  if (Count > 0) Self.V8SetInt(Params[0], 5);
  return true;
}

bool ReturnTrue(TV8UserObject& Self, V8Variant* Ret, V8Variant*, int32_t, TV8AddInDefBaseEx*&) {
  ++TestDriver::Runs;
  Self.V8SetBool(*Ret, true);
  return true;
}

// Adds nothing to Runs, so only OutputWithoutText counts in the failure test.
bool Fail(TV8UserObject&, V8Variant*, V8Variant*, int32_t, TV8AddInDefBaseEx*&) {
  throw Exception(std::u16string(u"Сбой"));
}

// Leaves an output of a type the bridge rejects, so a call that succeeded still ends as a failure.
bool OutputWithoutText(TV8UserObject&, V8Variant* Ret, V8Variant* Params, int32_t, TV8AddInDefBaseEx*&) {
  ++TestDriver::Runs;
  Ret->vt = VTYPE_EMPTY;
  Params[0].vt = VTYPE_R4;
  return true;
}

// Reads give 1 and every write throws.
bool RefuseWrite(TV8UserObject& Self, const TPropReg&, V8Variant* Value, bool Get, TV8AddInDefBaseEx*&) {
  if (!Get) throw Exception(std::u16string(u"Property is read only"));
  Self.V8SetInt(*Value, 1);
  return true;
}

// The index of each interface pointer in ComponentObject, as Interface uses it.
enum Table { InitDone = 0, LanguageExtender = 1, Locale = 2 };

class ComponentTest : public ::testing::Test {
protected:
  // Methods are numbered in the order they are added: Echo 0, ReturnTrue 1, Fail 2,
  // OutputWithoutText 3. The last AddFunc argument is what GetNParams reports, for example 2 for
  // ReturnTrue.
  void SetUp() override {
    TestDriver::Destroyed = 0;
    TestDriver::Runs = 0;
    Class.UserClass = [] { return std::unique_ptr<TV8UserObject>(new TestDriver); };
    Class.RegisterExtensionAs = u"a_orvextx1c83n";
    Class.AddFunc(u"Echo", u"Эхо", &Echo, 1);
    Class.AddFunc(u"ReturnTrue", u"ВернутьИстину", &ReturnTrue, 2);
    Class.AddFunc(u"Fail", u"Сбой", &Fail, 0);
    Class.AddFunc(u"OutputWithoutText", u"ВыходБезТекста", &OutputWithoutText, 1);
    Class.AddProp(u"Value", u"Значение", true, true, &RefuseWrite);
    Class.MethList[0]->DefParams.AddWString(u"def", 1);
    Component = CreateComponentObject(Class);
    ASSERT_NE(Component, nullptr);
    // Init comes before setMemManager. An ASSERT failure here skips the test body.
    ASSERT_TRUE(InitDoneOps().Init(Interface(InitDone), static_cast<TV8AddInDefBaseEx*>(&Connection)));
    ASSERT_TRUE(InitDoneOps().setMemManager(Interface(InitDone), static_cast<TV8MemoryManager*>(&Memory)));
  }
  void TearDown() override {
    DestroyComponentObject(Component);
    // Catches any host copy that the bridge handed over or made and never released.
    EXPECT_TRUE(Memory.Live.empty()) << "host blocks left allocated";
    EXPECT_EQ(Memory.BadFrees, 0);
  }

  // The slot's address is the interface's self pointer, and the slot itself holds the pointer to
  // its table.
  void* Interface(Table T) { return reinterpret_cast<void**>(Component) + T; }
  template <class Ops>
  const Ops& OpsOf(Table T) {
    return **static_cast<const Ops* const*>(Interface(T));
  }
  const TInitDoneOps& InitDoneOps() { return OpsOf<TInitDoneOps>(InitDone); }
  const TLanguageExtenderOps& Ext() { return OpsOf<TLanguageExtenderOps>(LanguageExtender); }
  void* ExtSelf() { return Interface(LanguageExtender); }

  // An unknown name gives -1, which CallAsFunc refuses, as NumbersOutsideTheCounts checks.
  bool CallFunc(const char16_t* Name, V8Variant& Ret, V8Variant* Params, HostLong Count) {
    return Ext().CallAsFunc(ExtSelf(), Ext().FindMethod(ExtSelf(), Name), &Ret, Params, Count);
  }
  void Release(V8Variant& V) { V8ClearVar(&Memory, V); }

  TClassReg Class;
  ComponentObject* Component = nullptr;
  CountingMemoryManager Memory;
  RecordingConnection Connection;
};

}  // namespace

TEST_F(ComponentTest, AnswersTheInitDoneAndExtensionQueries) {
  // Init must already have run.
  EXPECT_EQ(InitDoneOps().GetInfo(Interface(InitDone)), 2000);
  V8Char* Name = nullptr;
  ASSERT_TRUE(Ext().RegisterExtensionAs(ExtSelf(), &Name));
  EXPECT_EQ(std::u16string(Name), u"a_orvextx1c83n");
  // 14 characters plus the terminator make 15 char16_t, or 30 bytes.
  EXPECT_EQ(Memory.AllocSizes.back(), 30u);
  V8FreeMemory(&Memory, Name);

  const V8Char* English = Ext().GetMethodName(ExtSelf(), 1, 0);
  const V8Char* Russian = Ext().GetMethodName(ExtSelf(), 1, 1);
  EXPECT_EQ(std::u16string(English), u"ReturnTrue");
  EXPECT_EQ(std::u16string(Russian), u"ВернутьИстину");
  V8FreeMemory(&Memory, const_cast<V8Char*>(English));
  V8FreeMemory(&Memory, const_cast<V8Char*>(Russian));
  EXPECT_EQ(Ext().GetNParams(ExtSelf(), 1), 2);
  EXPECT_TRUE(Ext().HasRetVal(ExtSelf(), 1));

  // From here on every host allocation fails.
  Memory.Refuse = true;
  EXPECT_EQ(Ext().GetPropName(ExtSelf(), 0, 0), nullptr);
  // Name is set to a non-null value first, to see that the bridge writes nullptr into it.
  Name = reinterpret_cast<V8Char*>(&Name);
  EXPECT_TRUE(Ext().RegisterExtensionAs(ExtSelf(), &Name)) << "true even without a copy";
  EXPECT_EQ(Name, nullptr);
}

TEST_F(ComponentTest, NumbersOutsideTheCountsAreRefused) {
  V8Variant Value{};
  // -1 is below the range, 5 is past the four methods and the one property, and 1 << 20 is far
  // past them.
  for (const HostLong Number : {HostLong{-1}, HostLong{5}, HostLong{1} << 20}) {
    EXPECT_FALSE(Ext().CallAsFunc(ExtSelf(), Number, &Value, nullptr, 0));
    EXPECT_FALSE(Ext().CallAsProc(ExtSelf(), Number, nullptr, 0));
    EXPECT_FALSE(Ext().GetPropVal(ExtSelf(), Number, &Value));
    EXPECT_FALSE(Ext().SetPropVal(ExtSelf(), Number, &Value));
    EXPECT_FALSE(Ext().IsPropReadable(ExtSelf(), Number));
    EXPECT_FALSE(Ext().IsPropWritable(ExtSelf(), Number));
    EXPECT_FALSE(Ext().HasRetVal(ExtSelf(), Number));
    EXPECT_EQ(Ext().GetNParams(ExtSelf(), Number), 0);
    EXPECT_EQ(Ext().GetMethodName(ExtSelf(), Number, 0), nullptr);
    EXPECT_EQ(Ext().GetPropName(ExtSelf(), Number, 1), nullptr);
    EXPECT_FALSE(Ext().GetParamDefValue(ExtSelf(), Number, 0, &Value));
  }
  EXPECT_EQ(Ext().FindMethod(ExtSelf(), nullptr), -1);
  EXPECT_EQ(Ext().FindProp(ExtSelf(), nullptr), -1);
  // Refusing a number reports no error to the host.
  EXPECT_TRUE(Connection.Errors.empty());
}

// Method 0 is Echo. Its "done" result exists only inside the call, and TearDown's empty Live check
// proves it was freed.
TEST_F(ComponentTest, AProcedureCallOfAFunctionReleasesItsScratchResult) {
  V8Variant Param{};
  ASSERT_TRUE(Ext().CallAsProc(ExtSelf(), 0, &Param, 1));
  EXPECT_EQ(TestDriver::Runs, 1);
  EXPECT_EQ(Param.vt, VTYPE_I4);
  EXPECT_EQ(Param.lVal, 5);
}

TEST_F(ComponentTest, FailuresReachTheHostThroughAddError) {
  V8Variant Ret{};
  EXPECT_FALSE(CallFunc(u"Fail", Ret, nullptr, 0));
  ASSERT_EQ(Connection.Errors.size(), 1u);
  EXPECT_EQ(Connection.Errors[0].Code, 1006u);
  EXPECT_EQ(Connection.Errors[0].Source, u"Внешняя компонента");
  EXPECT_EQ(Connection.Errors[0].Description, u"Сбой");
  // Compared after a cast to signed, so the status is a negative HostLong.
  EXPECT_EQ(Connection.Errors[0].Status, static_cast<HostLong>(static_cast<int32_t>(0x80004005u)));

  V8Variant Value{};
  EXPECT_FALSE(Ext().SetPropVal(ExtSelf(), 0, &Value));
  ASSERT_EQ(Connection.Errors.size(), 2u);
  EXPECT_EQ(Connection.Errors[1].Description, u"Property is read only");
  EXPECT_TRUE(Ext().GetPropVal(ExtSelf(), 0, &Value));
  EXPECT_EQ(Value.lVal, 1);

  // An output value without a text form turns a completed call into a failure.
  V8Variant Param{};
  EXPECT_FALSE(CallFunc(u"OutputWithoutText", Ret, &Param, 1));
  // Only OutputWithoutText's body ran: Fail and the property handler do not count.
  EXPECT_EQ(TestDriver::Runs, 1);
  ASSERT_EQ(Connection.Errors.size(), 3u);
  EXPECT_EQ(Connection.Errors[2].Description, u"Unsupported data type - VTYPE_R4");
}

TEST_F(ComponentTest, WithLoggingOffACallAllocatesOnlyWhatItHandsToTheHost) {
  // With logging off, no text is formatted for a log.
  SetLogMode(TLogMode::lmOff);
  static char16_t Text[] = u"host text";
  V8Variant Params[2]{};
  Params[0].vt = VTYPE_I4;
  Params[1].vt = VTYPE_PWSTR;
  Params[1].vtRecWideString.pwstrVal = Text;
  Params[1].vtRecWideString.wstrLen = 9;
  V8Variant Ret{};
  const HostLong Number = Ext().FindMethod(ExtSelf(), u"ReturnTrue");
  HeapAllocations = 0;
  CountingHeap = true;
  // ReturnTrue's bool result needs no host memory, so zero heap allocations means the parameters,
  // host text included, were read in place.
  const bool Ok = Ext().CallAsFunc(ExtSelf(), Number, &Ret, Params, 2);
  CountingHeap = false;
  EXPECT_TRUE(Ok);
  EXPECT_EQ(HeapAllocations, 0);
  EXPECT_EQ(Ret.vt, VTYPE_BOOL);
}

TEST_F(ComponentTest, StringDefaultsAreHandedOverAsHostCopies) {
  V8Variant Value{};
  ASSERT_TRUE(Ext().GetParamDefValue(ExtSelf(), 0, 0, &Value));
  EXPECT_EQ(V8AsWString(Value), u"def");
  // The default is a host copy in the recorded blocks, and Release frees it before TearDown
  // checks.
  EXPECT_EQ(Memory.Live.count(Value.vtRecWideString.pwstrVal), 1u);
  Release(Value);
  // Only parameter 0 of method 0 has a default.
  EXPECT_FALSE(Ext().GetParamDefValue(ExtSelf(), 0, 1, &Value));
  EXPECT_FALSE(Ext().GetParamDefValue(ExtSelf(), 1, 0, &Value));
}

TEST_F(ComponentTest, LocaleAndDoneLeaveTheComponentWorking) {
  OpsOf<TLocaleOps>(Locale).SetLocale(Interface(Locale), u"ru_RU");
  InitDoneOps().Done(Interface(InitDone));
  V8Variant Ret{};
  // The Russian name finds Echo even after Done.
  EXPECT_TRUE(CallFunc(u"Эхо", Ret, nullptr, 0));
  EXPECT_EQ(V8AsWString(Ret), u"done");
  Release(Ret);
  // Driver[0] holds the user object, which keeps the locale text it was given.
  EXPECT_EQ(static_cast<TV8UserObject*>(Component->Driver[0])->locale, u"ru_RU");
}

// Other hosts delete a component through the destructor slot of whichever
// interface they hold; the driver object must die once and the memory be freed.
TEST(ComponentDestructorSlots, EachTableDestroysTheComponentOnce) {
  TClassReg Class;
  Class.UserClass = [] { return std::unique_ptr<TV8UserObject>(new TestDriver); };
  // Each of the three interface tables is tried on a fresh component.
  for (const int Index : {0, 1, 2}) {
    TestDriver::Destroyed = 0;
    ComponentObject* Component = CreateComponentObject(Class);
    ASSERT_NE(Component, nullptr);
    void* Self = reinterpret_cast<void**>(Component) + Index;
    const auto& Slots = **static_cast<const V8DestructorSlots* const*>(Self);
#if V8_MSVC_ABI
    // On this ABI flag 0 destroys without freeing and returns Self, and flag 1 then frees. The
    // second call must not run the driver's destructor again.
    EXPECT_EQ(Slots.DeletingDestructor(Self, 0), Self);
    EXPECT_EQ(TestDriver::Destroyed, 1);
    Slots.DeletingDestructor(Self, 1);
#else
    // The complete destructor destroys, and the deleting one that follows must not destroy the
    // driver a second time.
    Slots.CompleteDestructor(Self);
    EXPECT_EQ(TestDriver::Destroyed, 1);
    Slots.DeletingDestructor(Self);
#endif
    EXPECT_EQ(TestDriver::Destroyed, 1) << "table " << Index;
  }
}

TEST(ComponentCreation, AFailingConstructorCreatesNothing) {
  TClassReg Class;
  // Both a throwing factory and no factory at all must give nullptr.
  Class.UserClass = []() -> std::unique_ptr<TV8UserObject> { throw Exception(std::string_view("no device")); };
  EXPECT_EQ(CreateComponentObject(Class), nullptr);
  Class.UserClass = nullptr;
  EXPECT_EQ(CreateComponentObject(Class), nullptr);
}
