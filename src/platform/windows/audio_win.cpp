// Core Audio: the default render endpoint's volume object, opened and released inside one pinned COM
// task per scope.
#include <windows.h>
// The Core Audio headers need the types of windows.h.
#include <endpointvolume.h>
#include <mmdeviceapi.h>

#include "base/win/com_ptr.h"
#include "platform/audio.h"
#include "platform/windows/com_win.h"

namespace vantrel::platform {
namespace {

using base::win::ComPtr;

const GUID kClsidDeviceEnumerator = win::ToGUID(ComGUIDFromString("BCDE0395-E52F-467C-8E3D-C4579291692E"));
const GUID kIidDeviceEnumerator = win::ToGUID(ComGUIDFromString("A95664D2-9614-4F35-A746-DE8DB63617E6"));
const GUID kIidEndpointVolume = win::ToGUID(ComGUIDFromString("5CDF2C82-841E-4546-9722-0CF74078229A"));

// Borrows the pointer without adding a reference, so it must not outlive the ComPtr that
// WithEndpoint holds. Apart from GetMute's conversion, each call passes straight through and hands
// back the raw HRESULT.
class CoreAudioEndpoint : public VolumeEndpoint {
 public:
  explicit CoreAudioEndpoint(IAudioEndpointVolume* v) : v_(v) {}
  HResult GetMasterVolumeLevelScalar(float* level) override {
    return static_cast<HResult>(v_->GetMasterVolumeLevelScalar(level));
  }
  HResult SetMasterVolumeLevelScalar(float level) override {
    // The null event context means volume-change callbacks see GUID_NULL as the origin of this
    // change.
    return static_cast<HResult>(v_->SetMasterVolumeLevelScalar(level, nullptr));
  }
  HResult GetMute(bool* muted) override {
    // BOOL is a four-byte int and bool is smaller, so the system writes to a local first. On any
    // result but S_OK, *muted keeps its old value.
    BOOL m = FALSE;
    const HRESULT hr = v_->GetMute(&m);
    if (hr == S_OK) {
      *muted = m != FALSE;
    }
    return static_cast<HResult>(hr);
  }
  HResult SetMute(bool muted) override {
    return static_cast<HResult>(v_->SetMute(muted ? TRUE : FALSE, nullptr));
  }

 private:
  IAudioEndpointVolume* v_;
};

// The three opening steps; the enumerator and the device are released on every way out, only the
// volume object is handed back.
base::Result<ComPtr<IAudioEndpointVolume>> OpenEndpointVolume() {
  ComPtr<IMMDeviceEnumerator> enumerator;
  HRESULT hr = CoCreateInstance(kClsidDeviceEnumerator, nullptr, CLSCTX_ALL, kIidDeviceEnumerator,
                                enumerator.PutVoid());
  // Success is judged by the object alone; hr only supplies the code for the error.
  if (!enumerator) {
    return ComError("create device enumerator", static_cast<HResult>(hr));
  }
  ComPtr<IMMDevice> device;
  // Looked up afresh for each scope, so a changed default device is picked up by the next
  // WithEndpoint call.
  hr = enumerator->GetDefaultAudioEndpoint(eRender, eMultimedia, device.Put());
  if (hr != S_OK || !device) {
    return ComError("get default audio endpoint", static_cast<HResult>(hr));
  }
  ComPtr<IAudioEndpointVolume> volume;
  hr = device->Activate(kIidEndpointVolume, CLSCTX_ALL, nullptr, volume.PutVoid());
  if (hr != S_OK || !volume) {
    return ComError("activate endpoint volume", static_cast<HResult>(hr));
  }
  return volume;
}

class CoreAudioDevice : public AudioDevice {
 public:
  base::Status WithEndpoint(const std::function<base::Status(VolumeEndpoint&)>& fn) override {
    return RunPinnedCOMTask([&]() -> base::Status {
      // A failed opening step returns here and fn never runs. The volume is a local of the task,
      // so it is released on the task's thread before the task ends; fn must not keep the endpoint
      // reference.
      VT_ASSIGN_OR_RETURN(ComPtr<IAudioEndpointVolume> volume, OpenEndpointVolume());
      CoreAudioEndpoint ep(volume.Get());
      return fn(ep);
    });
  }
};

}  // namespace

// Construction touches no COM, so a missing audio device shows up only as an error from
// WithEndpoint.
std::unique_ptr<AudioDevice> NewSystemAudioDevice() { return std::make_unique<CoreAudioDevice>(); }

}  // namespace vantrel::platform
