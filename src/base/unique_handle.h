// A move-only owner of one system handle. One template serves every kind: a traits type names the
// handle type, its empty value and the call that releases it (the Win32 kinds are in
// base/win/unique_handle.h, the POSIX descriptor in base/posix/unique_fd.h). Owned by whoever holds the
// object; the object itself is not thread-safe, the handle it holds may be used from any thread the
// handle kind allows.
#pragma once

#include <utility>

namespace vantrel::base {

template <typename Traits>
class UniqueHandle {
 public:
  using Type = typename Traits::Type;

  UniqueHandle() = default;
  explicit UniqueHandle(Type h) : h_(h) {}
  ~UniqueHandle() { Reset(); }

  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  UniqueHandle(UniqueHandle&& other) noexcept : h_(other.Release()) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      Reset(other.Release());
    }
    return *this;
  }

  Type Get() const { return h_; }
  bool Valid() const { return h_ != Traits::Invalid(); }
  explicit operator bool() const { return Valid(); }

  // Gives up ownership without releasing.
  Type Release() { return std::exchange(h_, Traits::Invalid()); }

  void Reset(Type h = Traits::Invalid()) {
    Type old = std::exchange(h_, h);
    if (old != Traits::Invalid()) {
      Traits::Close(old);
    }
  }

 private:
  Type h_ = Traits::Invalid();
};

}  // namespace vantrel::base
