// The process-wide registry of exported classes, their methods, properties and
// parameter defaults.
#include <algorithm>
#include <cstring>

#include "bridge/v8napi.h"

// ---------------------------------------------------------------------------
TDefParamList::TStoredValue& TDefParamList::AddStored(int32_t Num) {
  // Each entry lives behind its own unique_ptr, so TempParam and the pointers into the entry's
  // strings that AddWString and AddAString store stay valid while Values grows.
  TStoredValue& Entry = *Values.emplace_back(std::make_unique<TStoredValue>());
  // The record is zeroed before its type is set, so any member a writer leaves untouched reads as
  // zero.
  std::memset(&Entry.Param.Value, 0, sizeof(Entry.Param.Value));
  // Num arrives counted from 1 and is stored counted from 0: AddInt(5, 3) stores Num 2, and Find
  // must be asked for 2.
  Entry.Param.Num = Num - 1;
  // TempParam points at the value added last.
  TempParam = &Entry.Param.Value;
  return Entry;
}

V8Variant* TDefParamList::AddParam(int32_t Num) { return &AddStored(Num).Param.Value; }

namespace {
// Sets the type code and the single member that holds a fixed-size value; these kinds need no
// stored copy in the entry.
template <class T>
void StorePlain(V8Variant& Value, uint16_t Type, T V8Variant::*Member, T V) {
  Value.vt = Type;
  Value.*Member = V;
}
}  // namespace

void TDefParamList::AddInt(int32_t V, int32_t ParamNum) {
  StorePlain(*AddParam(ParamNum), VTYPE_I4, &V8Variant::lVal, V);
}

void TDefParamList::AddDouble(double V, int32_t ParamNum) {
  StorePlain(*AddParam(ParamNum), VTYPE_R8, &V8Variant::dblVal, V);
}

void TDefParamList::AddBool(bool V, int32_t ParamNum) {
  StorePlain(*AddParam(ParamNum), VTYPE_BOOL, &V8Variant::bVal, V);
}

void TDefParamList::AddDate(double V, int32_t ParamNum) {
  StorePlain(*AddParam(ParamNum), VTYPE_DATE, &V8Variant::date, V);
}

void TDefParamList::AddWString(std::u16string_view V, int32_t ParamNum) {
  TStoredValue& Entry = AddStored(ParamNum);
  std::u16string& Text = Entry.WideText;
  // The text is copied into the entry and the record points at that copy, so the caller's view may
  // end before the default is used; wstrLen counts characters without the terminator
  // std::u16string keeps after them.
  Text = V;
  V8Variant* Value = &Entry.Param.Value;
  Value->vt = VTYPE_PWSTR;
  Value->vtRecWideString.pwstrVal = Text.data();
  Value->vtRecWideString.wstrLen = static_cast<uint32_t>(Text.size());
}

void TDefParamList::AddAString(std::string_view V, int32_t ParamNum) {
  TStoredValue& Entry = AddStored(ParamNum);
  std::string& Text = Entry.NarrowText;
  // As in AddWString, the record points at the entry's own copy, and strLen excludes the
  // terminator.
  Text = V;
  V8Variant* Value = &Entry.Param.Value;
  Value->vt = VTYPE_PSTR;
  Value->vtRecString.pstrVal = Text.data();
  Value->vtRecString.strLen = static_cast<uint32_t>(Text.size());
}

// Num here is counted from 0, as stored; a number with no default gives null, and with two
// defaults for one number the one added first is found.
const TDefParamList::TDefParamValue* TDefParamList::Find(int32_t Num) const noexcept {
  for (const auto& Entry : Values) {
    if (Entry->Param.Num == Num) return &Entry->Param;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
namespace {

// The comparator lower_bound needs; it orders a stored entry before a searched name, and FSorted
// is kept sorted by name through Add.
bool NameBefore(const std::pair<std::u16string, int32_t>& Entry, std::u16string_view Name) noexcept {
  return std::u16string_view(Entry.first) < Name;
}

template <class Entry>
const Entry* EntryAt(const std::vector<std::unique_ptr<Entry>>& List, int64_t Number) noexcept {
  // A negative number, or one at or past the end, gives null instead of reading outside the list;
  // the host passes the number as 64 bits.
  if (Number < 0 || static_cast<uint64_t>(Number) >= List.size()) return nullptr;
  return List[static_cast<std::size_t>(Number)].get();
}

}  // namespace

void TNameNumbers::Add(std::u16string_view Name, int32_t Number) {
  const auto At = std::lower_bound(FSorted.begin(), FSorted.end(), Name, NameBefore);
  // A name already present keeps its first number, and a later Add with the same name is ignored.
  if (At != FSorted.end() && At->first == Name) return;
  FSorted.emplace(At, std::u16string(Name), Number);
}

int32_t TNameNumbers::Find(std::u16string_view Name) const noexcept {
  const auto At = std::lower_bound(FSorted.begin(), FSorted.end(), Name, NameBefore);
  // -1 means no such name; the match is exact, letter case included.
  return At != FSorted.end() && At->first == Name ? At->second : -1;
}

TMethReg& TClassReg::AddMethod(std::u16string_view MethName, std::u16string_view MethNameLoc, bool IsFunction,
                               TV8CallAsFunc Func, TV8CallAsProc Proc, int32_t ParamCount) {
  auto Entry = std::make_unique<TMethReg>();
  Entry->MethName = MethName;
  Entry->MethNameLoc = MethNameLoc;
  Entry->IsFunction = IsFunction;
  Entry->ParamCount = ParamCount;
  Entry->ExecuteFunc = Func;
  Entry->ExecuteProc = Proc;
  MethList.push_back(std::move(Entry));
  // The new method's number is its index, MethCount() - 1. The Russian name is entered before the
  // English one; if the two are equal, or either already names an earlier method, that name keeps
  // the earlier number.
  FMethodNumbers.Add(MethNameLoc, MethCount() - 1);
  FMethodNumbers.Add(MethName, MethCount() - 1);
  return *MethList.back();
}

TMethReg& TClassReg::AddFunc(std::u16string_view MethName, std::u16string_view MethNameLoc, TV8CallAsFunc ExecuteProc,
                             int32_t ParamCount) {
  // A function carries only Func; Proc stays null.
  return AddMethod(MethName, MethNameLoc, true, ExecuteProc, nullptr, ParamCount);
}

TMethReg& TClassReg::AddProc(std::u16string_view MethName, std::u16string_view MethNameLoc, TV8CallAsProc ExecuteProc,
                             int32_t ParamCount) {
  // A procedure carries only Proc, with IsFunction false and Func null.
  return AddMethod(MethName, MethNameLoc, false, nullptr, ExecuteProc, ParamCount);
}

TPropReg& TClassReg::AddProp(std::u16string_view PropName, std::u16string_view PropNameLoc, bool IsReadable,
                             bool IsWritable, TV8PropertyGetSet PropGetSet) {
  auto Entry = std::make_unique<TPropReg>();
  Entry->PropName = PropName;
  Entry->PropNameLoc = PropNameLoc;
  Entry->IsReadable = IsReadable;
  Entry->IsWritable = IsWritable;
  Entry->PropGetSet = PropGetSet;
  PropList.push_back(std::move(Entry));
  // Names are entered as in AddMethod: a name taken earlier keeps its earlier property number.
  FPropNumbers.Add(PropNameLoc, PropCount() - 1);
  FPropNumbers.Add(PropName, PropCount() - 1);
  return *PropList.back();
}

const TMethReg* TClassReg::Method(int64_t Number) const noexcept { return EntryAt(MethList, Number); }

const TPropReg* TClassReg::Prop(int64_t Number) const noexcept { return EntryAt(PropList, Number); }

const std::u16string* TClassReg::MethodName(int64_t Number, int64_t Language) const noexcept {
  const TMethReg* Entry = Method(Number);
  if (!Entry) return nullptr;
  // Language 0 picks the English name; any other value picks the Russian one.
  return Language == 0 ? &Entry->MethName : &Entry->MethNameLoc;
}

const std::u16string* TClassReg::PropName(int64_t Number, int64_t Language) const noexcept {
  const TPropReg* Entry = Prop(Number);
  if (!Entry) return nullptr;
  return Language == 0 ? &Entry->PropName : &Entry->PropNameLoc;
}

// ---------------------------------------------------------------------------
TClassReg& TClassRegList::RegisterClass(TV8UserClass UserClass, std::u16string_view RegisterExtensionAs,
                                        std::u16string_view NatApiClassName) {
  auto Entry = std::make_unique<TClassReg>();
  Entry->UserClass = UserClass;
  Entry->RegisterExtensionAs = RegisterExtensionAs;
  Entry->NatApiClassName = NatApiClassName;
  ClassList.push_back(std::move(Entry));
  // The class names are joined with '|': registering A then B leaves "A|B", with no separator
  // before the first.
  if (!FClassNames.empty()) FClassNames += u'|';
  FClassNames += NatApiClassName;
  return *ClassList.back();
}

const TClassReg* TClassRegList::FindClass(std::u16string_view NatApiClassName) const noexcept {
  // A linear walk with exact comparison; the class registered first under a name is the one found.
  for (const auto& Entry : ClassList) {
    if (Entry->NatApiClassName == NatApiClassName) return Entry.get();
  }
  return nullptr;
}

TClassRegList& ClassRegistry() {
  // Created on the first call, which C++ makes thread-safe, and shared by the whole process.
  static TClassRegList Registry;
  return Registry;
}
