// Win32 side of the COM plumbing: the binary GUID of a ComGUID, and ComCall for the interfaces the
// system does not declare (the shell's desktop manager), which are reached by method slot. Used only
// inside pinned COM tasks (platform/com.h), on the thread that created the object.
#pragma once

#include <objbase.h>

#include <cstring>

#include "platform/com.h"

namespace vantrel::platform::win {

inline GUID ToGUID(const ComGUID& g) {
  GUID out;
  static_assert(sizeof(out) == 16);
  out.Data1 = g.data1;
  out.Data2 = g.data2;
  out.Data3 = g.data3;
  std::memcpy(out.Data4, g.data4.data(), 8);
  return out;
}

inline ComGUID FromGUID(const GUID& g) {
  ComGUID out;
  out.data1 = g.Data1;
  out.data2 = g.Data2;
  out.data3 = g.Data3;
  std::memcpy(out.data4.data(), g.Data4, 8);
  return out;
}

// Calls entry `slot` of the object's method table with the object first and `args` after it, and
// returns the raw result. On x64 Windows there is one calling convention, so the slot's signature is
// given by the argument types alone; the caller must pass exactly the types the method declares.
template <typename... Args>
HResult ComCall(void* object, int slot, Args... args) {
  using Method = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
  void** table = *static_cast<void***>(object);
  return static_cast<HResult>(reinterpret_cast<Method>(table[slot])(object, args...));
}

}  // namespace vantrel::platform::win
