// The automation backend for Windows: late-bound IDispatch. A dispatch attaches
// to the instance registered as running for the identifier's class, else
// starts one; members are looked up by name at run time and invoked with
// VARIANT arguments; texts cross as BSTR (UTF-16) and come back as UTF-8
// without unpaired surrogates.
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "automation.h"
#include "utf16.h"

namespace ferrith::automation {
namespace {

// The unit-by-unit copy in wide and the pointer cast in narrow both depend on this.
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows texts are UTF-16");

std::wstring wide(std::string_view utf8) {
  const std::u16string u16 = utf8_to_utf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string narrow(const wchar_t* text, std::size_t length) {
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// A null BSTR stands for an empty string by convention. The length comes from the BSTR's own
// prefix, so embedded NUL characters do not cut the text short.
std::string narrow(BSTR text) { return text == nullptr ? std::string() : narrow(text, SysStringLen(text)); }

// The system's own text for `hr`, then the code itself.
std::string describe(HRESULT hr) {
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores the address of a buffer it allocates
  // here, which is why the pointer's own address is cast and LocalFree follows.
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = length != 0 ? narrow(buffer, length) : std::string();
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  char code[24];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  // 0x80020006 without a system text gives "error 0x80020006"; with one, the text comes first and
  // the code follows in brackets.
  return text.empty() ? std::string("error ") + code : text + " (" + code + ")";
}

[[noreturn]] void fail(HRESULT hr) { throw automation_error(describe(hr)); }

// The application's own description of a failed Invoke, when it gave one.
[[noreturn]] void fail(HRESULT hr, EXCEPINFO& info) {
  // Invoke fills the exception record only for this code; other failures are described from the
  // HRESULT alone.
  if (hr == DISP_E_EXCEPTION) {
    // A server may put off filling the record until asked, so this has to run before the
    // description is read.
    if (info.pfnDeferredFillIn != nullptr) info.pfnDeferredFillIn(&info);
    const std::string description = narrow(info.bstrDescription);
    // An scode of 0 carries no error code of its own, so the HRESULT of the call is reported
    // instead.
    const HRESULT code = info.scode != 0 ? info.scode : hr;
    // The caller of Invoke owns these three strings. They are freed after the description has been
    // copied and before either throw below.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    if (!description.empty()) {
      char text[24];
      std::snprintf(text, sizeof text, " (0x%08lX)", static_cast<unsigned long>(code));
      throw automation_error(description + text);
    }
    fail(code);
  }
  fail(hr);
}

// One reference to a COM interface, given up when destroyed.
template <typename T>
class com_ref {
 public:
  com_ref() = default;
  // Takes over a reference the caller already owns; no AddRef is made, so the one Release in the
  // destructor balances it.
  explicit com_ref(T* p) : p_(p) {}
  com_ref(const com_ref&) = delete;
  com_ref& operator=(const com_ref&) = delete;
  ~com_ref() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // For calls that store an already counted pointer. Use it only while the holder is empty,
  // because a reference held before would be overwritten without a Release.
  T** out() { return &p_; }
  // Hands the reference to the caller, who must then release it; the destructor finds null and
  // does nothing.
  T* release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// VARIANTs that are cleared when they go.
class variants {
 public:
  explicit variants(std::size_t n) : v_(n) {
    // Every slot starts as VT_EMPTY, so the destructor can clear them all even when filling
    // stopped halfway through an exception.
    for (VARIANT& v : v_) VariantInit(&v);
  }
  variants(const variants&) = delete;
  variants& operator=(const variants&) = delete;
  ~variants() {
    for (VARIANT& v : v_) VariantClear(&v);
  }
  VARIANT* data() { return v_.empty() ? nullptr : v_.data(); }
  VARIANT& operator[](std::size_t i) { return v_[i]; }

 private:
  std::vector<VARIANT> v_;
};

// Overwrites `out` without clearing it, so the slot must be initialised and hold nothing that
// needs freeing.
void to_variant(const argument& a, VARIANT& out) {
  if (const auto* b = std::get_if<bool>(&a)) {
    V_VT(&out) = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool cannot simply be cast.
    V_BOOL(&out) = *b ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (const auto* i = std::get_if<std::int64_t>(&a)) {
    // Values that fit use the common 32-bit automation integer: 3 travels as VT_I4, 3000000000 as
    // VT_I8.
    if (*i >= INT32_MIN && *i <= INT32_MAX) {
      V_VT(&out) = VT_I4;
      V_I4(&out) = static_cast<LONG>(*i);
    } else {
      V_VT(&out) = VT_I8;
      V_I8(&out) = *i;
    }
  } else if (const auto* d = std::get_if<double>(&a)) {
    V_VT(&out) = VT_R8;
    V_R8(&out) = *d;
  } else if (const auto* s = std::get_if<std::string>(&a)) {
    const std::wstring w = wide(*s);
    BSTR b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    // Thrown while the slot is still VT_EMPTY, so its clean-up has no string to free. Once stored,
    // the BSTR belongs to the VARIANT and VariantClear frees it.
    if (b == nullptr) throw std::bad_alloc();
    V_VT(&out) = VT_BSTR;
    V_BSTR(&out) = b;
  } else {
    V_VT(&out) = VT_EMPTY;
  }
}

value from_variant(VARIANT& v);

// An object with a reference of its own to the IDispatch behind `unknown`.
object_ptr object_from(IUnknown* unknown);

// Owns one reference to an IDispatch. Members are looked up by name on each use and no identifier
// is cached; enumerate alone skips the lookup, as its member has a fixed identifier.
class dispatch_object final : public object {
 public:
  explicit dispatch_object(IDispatch* d) : d_(d) {}

  value get(std::string_view property) override { return invoke(property, DISPATCH_PROPERTYGET, {}, {}); }

  void put(std::string_view property, const argument& new_value) override {
    const DISPID id = id_of(property);
    variants args(1);
    to_variant(new_value, args[0]);
    // Automation expects the new value of a property put as an argument named DISPID_PROPERTYPUT,
    // which is why one argument is passed and one is counted as named.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{args.data(), &named, 1, 1};
    EXCEPINFO info{};
    UINT bad_argument = 0;
    const HRESULT hr =
        d_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, &info, &bad_argument);
    if (FAILED(hr)) fail(hr, info);
  }

  value call(std::string_view method, std::span<const argument> positional,
             std::span<const named_argument> named) override {
    // As a method, or as a property with arguments: VB and script hosts ask both ways.
    return invoke(method, DISPATCH_METHOD | DISPATCH_PROPERTYGET, positional, named);
  }

  std::unique_ptr<enumerator> enumerate() override;

 private:
  DISPID id_of(std::string_view name) {
    // A mutable copy, since LPOLESTR points to non-const characters; it must outlive the lookup
    // that reads it.
    std::wstring w = wide(name);
    LPOLESTR names[] = {w.data()};
    DISPID id = DISPID_UNKNOWN;
    const HRESULT hr = d_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) fail(hr);
    return id;
  }

  value invoke(std::string_view member, WORD flags, std::span<const argument> positional,
               std::span<const named_argument> named) {
    // The member's name first, then the names of the named arguments: one lookup.
    std::vector<std::wstring> names;
    // The order matters: ids[0] becomes the member and the remaining identifiers line up with
    // `named`. One unknown name fails the whole lookup, so nothing is invoked.
    names.push_back(wide(member));
    for (const named_argument& n : named) names.push_back(wide(n.name));
    std::vector<LPOLESTR> name_pointers;
    for (std::wstring& n : names) name_pointers.push_back(n.data());
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    HRESULT hr = d_->GetIDsOfNames(IID_NULL, name_pointers.data(), static_cast<UINT>(names.size()),
                                   LOCALE_USER_DEFAULT, ids.data());
    if (FAILED(hr)) fail(hr);

    // rgvarg holds the named arguments first, then the positional ones last to first.
    const std::size_t count = named.size() + positional.size();
    variants args(count);
    for (std::size_t i = 0; i < named.size(); ++i) to_variant(named[i].value, args[i]);
    // With one named argument N and positional A, B the array becomes N, B, A: k = 0 puts B in
    // slot 1 and k = 1 puts A in slot 2.
    for (std::size_t k = 0; k < positional.size(); ++k)
      to_variant(positional[positional.size() - 1 - k], args[named.size() + k]);
    // Skips the member's own identifier, leaving one identifier for each named argument at the
    // front of args.
    std::vector<DISPID> named_ids(ids.begin() + 1, ids.end());
    DISPPARAMS params{args.data(), named_ids.empty() ? nullptr : named_ids.data(), static_cast<UINT>(count),
                      static_cast<UINT>(named_ids.size())};

    variants result(1);
    EXCEPINFO info{};
    UINT bad_argument = 0;
    hr = d_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result[0], &info, &bad_argument);
    if (FAILED(hr)) fail(hr, info);
    // The conversion copies texts and takes its own reference to an object, so the result may be
    // cleared on return.
    return from_variant(result[0]);
  }

  com_ref<IDispatch> d_;
};

// Walks a collection one member at a time, owning the reference to the COM enumerator. Each
// member's VARIANT is cleared once it has been converted.
class enum_variant final : public enumerator {
 public:
  explicit enum_variant(IEnumVARIANT* e) : e_(e) {}

  std::optional<value> next() override {
    variants member(1);
    ULONG fetched = 0;
    const HRESULT hr = e_->Next(1, &member[0], &fetched);
    if (FAILED(hr)) fail(hr);
    // S_FALSE is a success code that FAILED does not catch; here it means that no further member
    // was delivered.
    if (hr == S_FALSE || fetched == 0) return std::nullopt;
    return from_variant(member[0]);
  }

 private:
  com_ref<IEnumVARIANT> e_;
};

std::unique_ptr<enumerator> dispatch_object::enumerate() {
  // The enumerator is asked for by the reserved DISPID_NEWENUM, so no name is looked up and no
  // arguments are passed.
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  variants result(1);
  EXCEPINFO info{};
  UINT bad_argument = 0;
  const HRESULT hr = d_->Invoke(DISPID_NEWENUM, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                &none, &result[0], &info, &bad_argument);
  if (FAILED(hr)) fail(hr, info);
  // Borrowed from result, which still owns the reference; members gets its own through
  // QueryInterface before result is cleared. It stays null for a result of another type as well as
  // for a null pointer.
  IUnknown* unknown = nullptr;
  if (V_VT(&result[0]) == VT_UNKNOWN) unknown = V_UNKNOWN(&result[0]);
  if (V_VT(&result[0]) == VT_DISPATCH) unknown = V_DISPATCH(&result[0]);
  if (unknown == nullptr) throw automation_error("the collection gave no enumerator");
  com_ref<IEnumVARIANT> members;
  const HRESULT qhr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(members.out()));
  if (FAILED(qhr)) fail(qhr);
  return std::make_unique<enum_variant>(members.release());
}

object_ptr object_from(IUnknown* unknown) {
  com_ref<IDispatch> d;
  // QueryInterface adds a reference that the new object takes over, so the caller's pointer keeps
  // its own and is still released by its owner.
  const HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(d.out()));
  if (FAILED(hr)) fail(hr);
  return std::make_unique<dispatch_object>(d.release());
}

// Reduces the many VARIANT types to empty, bool, 64-bit integer, double, text or object. What no
// case covers is tried as text, and an error naming the type number is thrown when that fails.
value from_variant(VARIANT& v) {
  variants plain(1);
  VARIANT* p = &v;
  // The by-reference flag is part of the type number, so without this step no case below would
  // match. VariantCopyInd follows the pointer and yields a plain copy.
  if ((V_VT(&v) & VT_BYREF) != 0) {
    const HRESULT hr = VariantCopyInd(&plain[0], &v);
    if (FAILED(hr)) fail(hr);
    p = &plain[0];
  }
  switch (V_VT(p)) {
    case VT_EMPTY:
    case VT_NULL:
      return std::monostate{};
    case VT_BOOL:
      return V_BOOL(p) != VARIANT_FALSE;
    case VT_I1:
    case VT_I2:
    case VT_I4:
    case VT_I8:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
    case VT_UINT: {
      // One conversion serves every integer width and sign. An unsigned value above the signed
      // 64-bit maximum fails it and throws rather than wrapping.
      variants as_i8(1);
      const HRESULT hr = VariantChangeType(&as_i8[0], p, 0, VT_I8);
      if (FAILED(hr)) fail(hr);
      return static_cast<std::int64_t>(V_I8(&as_i8[0]));
    }
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_DATE: {
      // Currency and decimal values become doubles and may lose digits. A date becomes its day
      // count from 30 December 1899, so noon on the 31st gives 1.5.
      variants as_r8(1);
      const HRESULT hr = VariantChangeType(&as_r8[0], p, 0, VT_R8);
      if (FAILED(hr)) fail(hr);
      return V_R8(&as_r8[0]);
    }
    case VT_BSTR:
      return narrow(V_BSTR(p));
    case VT_DISPATCH:
      if (V_DISPATCH(p) == nullptr) return std::monostate{};
      return object_from(V_DISPATCH(p));
    case VT_UNKNOWN:
      if (V_UNKNOWN(p) == nullptr) return std::monostate{};
      return object_from(V_UNKNOWN(p));
    default:
      break;
  }
  variants as_text(1);
  const HRESULT hr = VariantChangeType(&as_text[0], p, 0, VT_BSTR);
  if (FAILED(hr)) throw automation_error("a value of an unsupported kind (" + std::to_string(V_VT(p)) + ")");
  return narrow(V_BSTR(&as_text[0]));
}

// Pairs each thread's COM set-up with its undoing and turns a programmatic identifier into an
// application object plus the key under which runs share it.
class windows_backend final : public backend {
 public:
  bool initialise_thread() noexcept override {
    // S_FALSE (already initialised) must be paired too; RPC_E_CHANGED_MODE means
    // the thread already has COM in another model, which serves as well and is
    // not ours to undo.
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // False tells the caller to skip uninitialise_thread; an unpaired CoUninitialize would undo an
    // initialisation that belongs to someone else.
    return SUCCEEDED(hr);
  }

  void uninitialise_thread() noexcept override { CoUninitialize(); }

  dispatched dispatch(std::string_view programmatic_identifier) override {
    const std::wstring id = wide(programmatic_identifier);
    CLSID clsid{};
    HRESULT hr = CLSIDFromProgID(id.c_str(), &clsid);
    if (FAILED(hr)) fail(hr);

    dispatched result;
    com_ref<IUnknown> running;
    // A failure here is no error: it commonly means that nothing is registered as running, and the
    // code goes on to start an instance.
    if (SUCCEEDED(GetActiveObject(clsid, nullptr, running.out())) && running.get() != nullptr) {
      result.application = object_from(running.get());
      result.started = false;
    } else {
      com_ref<IDispatch> created;
      // Asks for IDispatch directly, so the created pointer needs no further query and its
      // reference moves straight into the object.
      hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                            reinterpret_cast<void**>(created.out()));
      if (FAILED(hr)) fail(hr);
      result.application = std::make_unique<dispatch_object>(created.release());
      result.started = true;
    }
    // The class names the instance: a class has one running instance in the
    // table of running objects, the one a later dispatch attaches to.
    wchar_t text[64];
    const int length = StringFromGUID2(clsid, text, 64);
    // The returned length counts the terminating NUL: a braced GUID gives 39, of which 38
    // characters are kept. A length of 0 would give an empty key.
    result.instance_key = narrow(text, length > 0 ? static_cast<std::size_t>(length - 1) : 0);
    return result;
  }
};

}  // namespace

backend& platform_backend() {
  static windows_backend instance;
  return instance;
}

}  // namespace ferrith::automation
