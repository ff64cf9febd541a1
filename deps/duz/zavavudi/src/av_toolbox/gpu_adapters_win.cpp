// Windows: adapters from DXGI, feature levels from Direct3D 11. Built only on
// Windows.
#include <d3d11.h>
#include <dxgi.h>
#include <windows.h>

#include <string>

#include "gpu_adapters.h"
#include "llog/llog.h"

namespace cor {
namespace platform {
namespace {

std::string ToMultiByte(const wchar_t* text) {
  char buf[128] = {0};
  // The size passed is one less than the zeroed buffer, so the last byte stays zero and the text
  // is terminated even when it is cut.
  WideCharToMultiByte(CP_ACP, 0, text, -1, buf, sizeof(buf) - 1, nullptr, nullptr);
  return buf;
}

// Uses up one reference to the adapter on both the success and the failure path, so a caller that
// goes on using the adapter must add one first. On failure, info is left unchanged.
bool DescribeAdapter(IDXGIAdapter* adapter, int index, GPUDeviceInfo* info) {
  DXGI_ADAPTER_DESC desc;
  HRESULT hr = adapter->GetDesc(&desc);
  if (FAILED(hr)) {
    LLOG(VERBOSE) << "IDXGIAdapter::GetDesc " << index << " failed " << hr;
    adapter->Release();
    return false;
  }
  info->index = index;
  info->description = ToMultiByte(desc.Description);
  info->vendor_id = desc.VendorId;
  info->device_id = desc.DeviceId;
  // Bytes become mebibytes: 536870912 gives 512.
  info->dedicated_memory_mb = desc.DedicatedVideoMemory / 1024.0 / 1024.0;
  info->shared_memory_mb = desc.SharedSystemMemory / 1024.0 / 1024.0;
  adapter->Release();
  return true;
}

}  // namespace

// Walks the adapters by index and stops at the first that can't be fetched or described or, with
// only_with_output, has no output. Those collected before are still returned.
std::vector<GPUDeviceInfo> EnumerateGpuAdapters(bool only_with_output) {
  std::vector<GPUDeviceInfo> out;
  IDXGIFactory* factory = nullptr;
  HRESULT hr = CreateDXGIFactory(__uuidof(IDXGIFactory), reinterpret_cast<void**>(&factory));
  if (FAILED(hr) || !factory) {
    LLOG(VERBOSE) << "CreateDXGIFactory failed " << hr;
    return out;
  }
  // Ordered from lowest to highest, as the probe below stops at the first failure and keeps the
  // last level that worked: if 11_0 and 11_1 succeed and 12_0 fails, 11_1 is stored.
  const D3D_FEATURE_LEVEL levels[] = {D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_11_1,
                                      D3D_FEATURE_LEVEL_12_0, D3D_FEATURE_LEVEL_12_1};
  for (UINT i = 0; i < 4; ++i) {
    IDXGIAdapter* adapter = nullptr;
    if (FAILED(factory->EnumAdapters(i, &adapter)) || !adapter) break;
    IDXGIOutput* output = nullptr;
    if (only_with_output && FAILED(adapter->EnumOutputs(0, &output))) {
      adapter->Release();
      break;
    }
    GPUDeviceInfo info;
    adapter->AddRef();  // DescribeAdapter releases one reference
    if (!DescribeAdapter(adapter, static_cast<int>(i), &info)) {
      if (output) output->Release();
      adapter->Release();
      break;
    }
    for (D3D_FEATURE_LEVEL level : levels) {
      ID3D11Device* device = nullptr;
      // Naming an adapter requires the UNKNOWN driver type; Direct3D rejects the call otherwise.
      // Offering a single level makes success mean that exactly this level is available.
      hr = D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, &level, 1, 7, &device,
                             nullptr, nullptr);
      if (FAILED(hr)) {
        LLOG(INFO) << "Adapter " << i << " check D3D feature level: "
                   << D3DFeatureLevelName(static_cast<int>(level)) << " failed, hr " << hr;
        break;
      }
      info.d3d_feature_level = static_cast<int>(level);
      // The device served only as a probe, so it is released before the next level is tried.
      device->Release();
    }
    if (i == 0 && info.vendor_id == kVendorAMD) info.amf_caps = QueryAmfCodecCaps();
    out.push_back(info);
    // The output is null unless only_with_output requested it.
    if (output) output->Release();
    adapter->Release();
  }
  factory->Release();
  return out;
}

// The AMF runtime needs a binding of its own (factory, context, components
// and their caps); until one is part of the tree the list stays empty, which
// the decoder choice treats as "no AMD decoding".
std::vector<AMFCodecCap> QueryAmfCodecCaps() {
  LLOG(VERBOSE) << "AMF::InitFactory failed " << "AMF_NOT_SUPPORTED";
  return {};
}

}  // namespace platform
}  // namespace cor
