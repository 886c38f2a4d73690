// A move-only owner of one COM interface pointer: Release on every way out. Use Put() to receive an
// interface from a call that writes an `T**`. Not thread-safe; COM's own threading rules apply to the
// pointer it holds (the system layer uses each pointer only on the task that created it).
#pragma once

#ifndef _WIN32
#error "base/win/com_ptr.h is for Windows builds only"
#endif

#include <objbase.h>
#include <unknwn.h>

#include <utility>

namespace vantrel::base::win {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes over a reference the caller already owns.
  explicit ComPtr(T* p) : p_(p) {}
  ~ComPtr() { Reset(); }

  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }

  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

  // Releases what is held and returns the slot for an out-parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  // The same slot typed as void**, for QueryInterface, CoCreateInstance and QueryService.
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }

  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) {
      p->Release();
    }
  }

 private:
  T* p_ = nullptr;
};

// Initialises COM on the calling thread for the holder's lifetime (apartment-threaded by default, as the
// shell's interfaces want; the system layer's pinned COM tasks ask for the multithreaded apartment).
// Ok() is false when CoInitializeEx failed; then nothing is undone.
class ComScope {
 public:
  explicit ComScope(DWORD coinit = COINIT_APARTMENTTHREADED) : hr_(::CoInitializeEx(nullptr, coinit)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) {
      ::CoUninitialize();
    }
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  bool Ok() const { return SUCCEEDED(hr_); }
  HRESULT Result() const { return hr_; }

 private:
  HRESULT hr_;
};

}  // namespace vantrel::base::win
