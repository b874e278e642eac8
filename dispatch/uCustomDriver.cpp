/*
 * Backs every driver object: it reaches properties by name, records the outcome of each exported
 * call, and copies a class's export tables into the process-wide class registry. Property names
 * are folded to lower case once per export table into a sorted index. That index is built under a
 * mutex on the first look-up, and every property matching a name is served through the getter or
 * setter pointers in the table. An exported method's body runs in RunGuarded, whose endings
 * SetSuccessResult and SetExceptionResult fill the TResult that LastResult answers. RegisterDriver
 * registers the class before CompleteDriverRegistration stores the extension name and writes the
 * start banner.
 */
#include "dispatch/uCustomDriver.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "logging/Common.Log.h"
#include "logging/uVInfo.h"

namespace {

// Setting names come from the host's forms in either language: Latin and
// Cyrillic letters (Ё included) and the Latin-1 capitals fold to lower case.
char16_t FoldCase(char16_t C) noexcept {
  // Latin A to Z and U+00C0 to U+00DE move up by 0x20, skipping U+00D7, the multiplication sign.
  // The Cyrillic capitals from U+0410 also move up by 0x20, and those from U+0400 move up by 0x50,
  // so Ё (U+0401) becomes ё (U+0451).
  if ((C >= u'A' && C <= u'Z') || (C >= 0x00C0 && C <= 0x00DE && C != 0x00D7)) return static_cast<char16_t>(C + 0x20);
  if (C >= 0x0410 && C <= 0x042F) return static_cast<char16_t>(C + 0x20);
  if (C >= 0x0400 && C <= 0x040F) return static_cast<char16_t>(C + 0x50);
  return C;
}

std::u16string Folded(std::u16string_view Name) {
  std::u16string Text(Name);
  for (char16_t& C : Text) C = FoldCase(C);
  return Text;
}

// The properties of a class and its ancestors by their names folded once: a
// look-up by name is a binary search instead of a walk folding every entry.
class TFoldedPropNames {
public:
  explicit TFoldedPropNames(const TExportTable& Table) {
    std::size_t Order = 0;
    // Order numbers the properties in walk order, derived class first, and both names of a
    // property share that number.
    ForEachExport(Table, &TExportTable::Props, [&](const TExportProp& Prop) {
      FSorted.push_back({Folded(Prop.Name), Order, &Prop});
      FSorted.push_back({Folded(Prop.NameLoc), Order, &Prop});
      ++Order;
    });
    // Sorting by name and then by Order keeps the matches for one name in walk order, which
    // ForEachMatch relies on.
    std::sort(FSorted.begin(), FSorted.end(),
              [](const TEntry& A, const TEntry& B) { return std::tie(A.Name, A.Order) < std::tie(B.Name, B.Order); });
    // A property whose two names fold alike is still served once.
    const auto Same = [](const TEntry& A, const TEntry& B) { return A.Name == B.Name && A.Order == B.Order; };
    // Name "Port" and NameLoc "PORT" both fold to "port" with the same Order, so only one entry is
    // kept.
    FSorted.erase(std::unique(FSorted.begin(), FSorted.end(), Same), FSorted.end());
  }

  // Every property whose name in either language is Name ignoring case, in the
  // walk's order.
  template <class Visit>
  void ForEachMatch(std::u16string_view Name, Visit&& Visitor) const {
    const std::u16string Key = Folded(Name);
    const auto Before = [](const TEntry& Entry, std::u16string_view Text) {
      return std::u16string_view(Entry.Name) < Text;
    };
    // Equal names sit together after lower_bound, so a derived class's property and a base class's
    // property with the same name are both visited, the derived one first.
    for (auto At = std::lower_bound(FSorted.begin(), FSorted.end(), Key, Before);
         At != FSorted.end() && At->Name == Key; ++At)
      Visitor(*At->Prop);
  }

private:
  struct TEntry {
    std::u16string Name;
    std::size_t Order;
    const TExportProp* Prop;
  };
  std::vector<TEntry> FSorted;
};

// Built on a class's first look-up by name; components may live on several
// of the host's threads.
const TFoldedPropNames& FoldedPropNamesOf(const TExportTable& Table) {
  static std::mutex Guard;
  // Keyed by the table's address; entries are never erased, so the returned reference stays valid
  // after the lock is released.
  static std::map<const TExportTable*, std::unique_ptr<const TFoldedPropNames>> Built;
  // The lock also covers the build, so two threads asking first at the same time build only one
  // index.
  const std::lock_guard<std::mutex> Lock(Guard);
  auto& Names = Built[&Table];
  if (!Names) Names = std::make_unique<const TFoldedPropNames>(Table);
  return *Names;
}

std::u16string& ExtensionNameStorage() {
  // Written by CompleteDriverRegistration and read by ExtensionName.
  static std::u16string Name;
  return Name;
}

}  // namespace

// ---------------------------------------------------------------------------
void TResult::Clear() {
  ErrorCode = kErrorCodeSuccess;
  ErrorDescription.clear();
  // LogLoss is left alone here; SetSuccessResult assigns it after clearing.
  BoolResult = true;
}

void TResult::SetError(std::u16string_view ADescription, int32_t AErrorCode) {
  ErrorCode = AErrorCode;
  ErrorDescription = ADescription;
  BoolResult = false;
}

std::u16string TResult::DescriptionText() const {
  if (LogLoss.empty()) return ErrorDescription;
  std::u16string Text = ErrorDescription;
  if (!Text.empty()) Text += u" ";
  // Description "Timeout" with loss "x" gives "Timeout (log lines were lost: x)"; an empty
  // description gives the parenthesis alone.
  return Text + u"(log lines were lost: " + LogLoss + u")";
}

int32_t TResult::GetIntResult() const noexcept {
  if (BoolResult) return kErrorCodeSuccess;
  // A failure recorded with code 0 still reports a code other than success.
  return ErrorCode != kErrorCodeSuccess ? ErrorCode : kErrorCodeFailure;
}

std::u16string ValueKindToStr(TValueKind Kind) {
  switch (Kind) {
    case TValueKind::vkString: return u"String";
    case TValueKind::vkNumber: return u"Number";
    case TValueKind::vkBoolean: return u"Boolean";
    case TValueKind::vkUnknown: return u"Unknown";
  }
  // Reached only for a value outside the four named ones, such as one cast from a number.
  throw Exception(std::u16string(u"Enum value unacceptable"));
}

// ---------------------------------------------------------------------------
TCustomDriver::TCustomDriver() { FLastResult.Clear(); }

TCustomDriver::~TCustomDriver() = default;

const TExportTable& TCustomDriver::Exports() {
  // The root table is empty, and its null Base ends ForEachExport's walk.
  static const TExportTable Table{};
  return Table;
}

void TCustomDriver::SetSuccessResult(V8Variant* RetValue) {
  FLastResult.Clear();
  FLastResult.LogLoss = TakeLogLossReason();
  // With a null RetValue only the recorded result changes.
  if (RetValue) V8SetBool(*RetValue, true);
}

void TCustomDriver::SetExceptionResult(std::u16string_view Message, V8Variant* RetValue, int32_t AErrorCode) {
  FLastResult.SetError(Message, AErrorCode);
  if (RetValue) V8SetBool(*RetValue, false);
  // The message is logged as an error, so every failure ending writes a log line.
  WriteLog(u"Exception", FLastResult.ErrorDescription, TLogLevel::llError);
  FLastResult.LogLoss = TakeLogLossReason();
}

void TCustomDriver::SetExceptionResult(const Exception& E, V8Variant* RetValue, int32_t AErrorCode) {
  SetExceptionResult(E.Message(), RetValue, AErrorCode);
}

void TCustomDriver::SetTextParam(V8Variant& Param, std::u16string_view Text) {
  exports::WriteTextValue(*this, Param, Text);
}

void TCustomDriver::SetTextParamOrEmpty(V8Variant& Param, std::u16string_view Text) noexcept {
  // A failed copy has already left the parameter as an empty wide string, so the second call only
  // rewrites that.
  if (!V8SetWString(Param, Text)) V8SetEmptyWString(Param);
}

bool TCustomDriver::PropertyGetSet(std::u16string_view PropName, V8Variant& propValue, bool Get) {
  return Get ? AccessProperty(PropName, &propValue, nullptr) : AccessProperty(PropName, nullptr, &propValue);
}

bool TCustomDriver::PropertySet(std::u16string_view PropName, const V8Variant& propValue) {
  return AccessProperty(PropName, nullptr, &propValue);
}

// Every matching property is served, not only the first: a name may be one
// property's identifier and another's Russian name.
bool TCustomDriver::AccessProperty(std::u16string_view PropName, V8Variant* ReadInto, const V8Variant* WriteFrom) {
  bool Found = false;
  FoldedPropNamesOf(ObjectExports()).ForEachMatch(PropName, [&](const TExportProp& Prop) {
    // On a read, each match writes into the same record, so the value left is the one written by
    // the last match in walk order; on a write, every match receives the value.
    ServeProperty(Prop, PropName, ReadInto, WriteFrom);
    Found = true;
  });
  // Lookup ignores letter case through the folded index, and no match at all raises instead of
  // returning false.
  if (!Found) throw Exception(u"Property not found: " + std::u16string(PropName));
  return true;
}

void TCustomDriver::ServeProperty(const TExportProp& Prop, std::u16string_view PropName, V8Variant* ReadInto,
                                  const V8Variant* WriteFrom) {
  if (ReadInto) {
    // A read ignores ReadOnly; only writes are checked.
    Prop.Read(*this, *ReadInto);
    return;
  }
  // A property without a setter is refused even when ReadOnly is false.
  if (Prop.ReadOnly || !Prop.Write) exports::RaisePropertyReadOnly(PropName);
  Prop.Write(*this, *WriteFrom);
}

TClassReg& TCustomDriver::RegisterExports(TV8UserClass Factory, const TExportTable& Table,
                                          std::u16string_view AExtension) {
  // The walk puts a derived class's members before its base's, so where names repeat, TNameNumbers
  // keeps the derived entry's number.
  TClassReg& Entry = ClassRegistry().RegisterClass(Factory, AExtension, AExtension);
  ForEachExport(Table, &TExportTable::Methods, [&](const TExportMethod& Method) {
    // Every method is registered as a function, and the table's log marks are copied onto the
    // registry entry.
    Entry.AddFunc(Method.Name, Method.NameLoc, Method.Execute, Method.ParamCount).Marks = Method.Marks;
  });
  ForEachExport(Table, &TExportTable::Props, [&](const TExportProp& Prop) {
    // Properties are always readable from the host; whether one is writable follows ReadOnly.
    Entry.AddProp(Prop.Name, Prop.NameLoc, true, !Prop.ReadOnly, Prop.HostAccess);
  });
  return Entry;
}

void TCustomDriver::CompleteDriverRegistration(std::u16string_view AExtension) {
  ExtensionNameStorage() = AExtension;
  SetLogComponentName(AExtension);
  WriteStartBanner();
}

const std::u16string& TCustomDriver::ExtensionName() { return ExtensionNameStorage(); }

// ---------------------------------------------------------------------------
void RaiseTooFewParameters(int32_t Expected, int32_t Passed) {
  // A method that reads 3 parameters, called with 1, gives "Too few parameters: the method reads
  // 3, the call passed 1".
  throw Exception(FormatText(u"Too few parameters: the method reads %s, the call passed %s",
                             {IntToText(Expected), IntToText(Passed)}));
}

std::u16string ModuleFileName() { return GetModuleFilePath(); }

std::u16string ModuleVersionText(std::u16string_view FileName) {
  if (FileName.empty()) {
    // Every new component object shows the library's version: formatted once.
    static const std::u16string OwnVersion = ModuleVersionText(GetModuleVersion());
    return OwnVersion;
  }
  // Another file's version is read again on every call.
  return ModuleVersionText(ReadModuleVersion(std::u16string(FileName)));
}

namespace exports {

void RaisePropertyTypeUnacceptable() { throw Exception(std::u16string(u"Property type unacceptable")); }

void RaiseValueTypeUnacceptable() { throw Exception(std::u16string(u"Value type unacceptable")); }

void RaisePropertyReadOnly(std::u16string_view PropName) {
  throw Exception(u"Property is read-only: " + std::u16string(PropName));
}

void RaiseNoValueFor(const TPropReg& Prop) { throw Exception(u"No value for property " + Prop.PropName); }

void RaiseMarkBeyondParameters() { throw Exception(std::u16string(u"A marked parameter is beyond the method's")); }

void RaiseMethodNotExported() { throw Exception(std::u16string(u"The method is not in the export table")); }

void RaiseLayoutBeyondParameters() { throw Exception(std::u16string(u"A layout's parameter is beyond the method's")); }

void WriteTextValue(TCustomDriver& Self, V8Variant& Value, std::u16string_view Text) {
  // Unlike SetTextParamOrEmpty, a refusal here fails the call by raising.
  if (!Self.V8SetWString(Value, Text)) throw Exception(std::u16string(u"The host gave no memory for a text"));
}

}  // namespace exports
