/*
 * Plays the host's side of an importer plug-in: it loads the library, sends selectors to its one
 * entry point and hands it a parameter record that leads to tables of plain C functions. Those
 * functions reach the host through one shared pointer, which the constructor and Call set.
 * Handles, pointers and frames belong to the host and are looked up by address, so an unknown one
 * is refused or counted and never dereferenced. Counters record what the plug-in did with memory,
 * suites and frames. Load has to succeed before Call can reach the plug-in.
 */
#include "importer_host/importer_host.h"

#include <algorithm>
#include <cstdlib>

#include "knifebase/DynamicLibrary.h"
#include "knifebase/Encoding.h"

namespace importer_host {
namespace {

using namespace importer_api;

// The table functions get no context argument, so this is how they find their host. The host
// constructed or called last wins. While it is null, the functions that need a host answer null, 0
// or an error.
ImporterHost* g_current = nullptr;

// The host's function tables, every slot filled. Positions are what the
// plug-in relies on.
Handle NewHandleFn(int32_t size) { return g_current ? g_current->OnNewHandle(size) : nullptr; }
Handle NewHandleClearFn(int32_t size) { return g_current ? g_current->NewHandle(size) : nullptr; }
void DisposeHandleFn(Handle h) {
  if (g_current) g_current->OnDisposeHandle(h);
}
int16_t SetHandleSizeFn(Handle h, int32_t size) { return g_current ? g_current->OnSetHandleSize(h, size) : -1; }
int32_t GetHandleSizeFn(Handle h) { return g_current ? g_current->OnGetHandleSize(h) : 0; }
char* NewPtrFn(int32_t size) { return g_current ? g_current->OnNewPtr(size) : nullptr; }
// A negative size gives null from OnNewPtr, so the cast below only sees sizes of zero or more.
char* NewPtrClearFn(int32_t size) {
  char* p = NewPtrFn(size);
  if (p) std::memset(p, 0, static_cast<std::size_t>(size));
  return p;
}
void SetPtrSizeFn(char** ptr, int32_t size) {
  if (g_current) g_current->OnSetPtrSize(ptr, size);
}
int32_t GetPtrSizeFn(char* ptr) { return g_current ? g_current->OnGetPtrSize(ptr) : 0; }
void DisposePtrFn(char* p) {
  if (g_current) g_current->OnDisposePtr(p);
}
// Locking has nothing to do: a handle's block moves only when SetHandleSizeFn succeeds, locked or
// not.
void LockHandleFn(Handle) {}
void UnlockHandleFn(Handle) {}
// Several slots share one signature, for example NewPtrFn and NewPtrClearFn, so the compiler
// accepts them in the wrong order.
MemoryFuncs g_memory = {NewPtrFn,        SetPtrSizeFn,    GetPtrSizeFn,   DisposePtrFn,
                        NewHandleFn,     SetHandleSizeFn, GetHandleSizeFn, DisposeHandleFn,
                        NewPtrClearFn,   NewHandleClearFn, LockHandleFn,  UnlockHandleFn};

int32_t AcquireFn(const char* name, int32_t version, const void** suite) {
  return g_current ? g_current->OnAcquire(name, version, suite) : 1;
}
int32_t ReleaseFn(const char* name, int32_t version) { return g_current ? g_current->OnRelease(name, version) : 1; }
BasicSuite g_basic = {AcquireFn, ReleaseFn};
// The plug-in's way to the named suites: utility table, basic suite, AcquireFn, then the lookup in
// kSuites.
BasicSuite* GetBasicSuiteFn() { return &g_basic; }
// The utilities the host has no use for here answer an error.
void NoUtilityFn() {}
int32_t GetSerialNumberFn(char* serial) {
  if (serial) *serial = '\0';
  return 1;
}
int32_t GetFileTimebaseFn(const void*, int32_t, void*) { return 1; }
int32_t GetFileVideoFn(const void*, int32_t, void*, const void*, void*) { return 1; }
int32_t GetFileAudioSecondFn(const void*, int32_t, char*) { return 1; }
int32_t GetFileVideoBoundsFn(const void*, void*) { return 1; }
int32_t GetFileExtStringFn(int32_t, char* buffer, int32_t size) {
  if (buffer && size > 0) *buffer = '\0';
  return 1;
}
UtilityFuncs g_utility = {NoUtilityFn,         GetSerialNumberFn, GetFileTimebaseFn, GetFileVideoFn, GetFileAudioSecondFn,
                          NoUtilityFn,       GetFileVideoBoundsFn, GetBasicSuiteFn, GetFileExtStringFn};

// The window, frame and timeline tables and the class-data functions of the
// importer callbacks: the host's own, which no importer here calls. Each is
// a table of functions that answer an error.
int32_t NotHereFn() { return 1; }
using NotHere = int32_t (*)();
NotHere g_windowFuncs[8] = {NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn};
NotHere g_frameFuncs[8] = {NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn};
NotHere g_timelineFuncs[8] = {NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn, NotHereFn};
NotHere g_classFuncs[4] = {NotHereFn, NotHereFn, NotHereFn, NotHereFn};

// Only the size of the rectangle counts: left 10, top 20, right 650, bottom 340 makes a 640 x 320
// frame. A refused frame leaves null in the out-pointer and answers 1.
int32_t CreateFrameFn(FrameHandle* out, int32_t, int32_t pixelFormat, const FrameRect* bounds) {
  if (!out || !bounds || !g_current) return 1;
  *out = g_current->OnCreateFrame(pixelFormat, bounds->right - bounds->left, bounds->bottom - bounds->top);
  return *out ? 0 : 1;
}
// ClonePPix: no importer here has a use for it; a call is recorded as a
// fault (an importer that takes this slot for a dispose hands its frame in
// as the input and garbage as the out-pointer). Nothing is written.
int32_t CloneFrameFn(FrameHandle frame, FrameHandle*, int32_t) { return g_current ? g_current->OnCloneFrame(frame) : 1; }
FrameCreatorSuite g_creator = {CreateFrameFn, CloneFrameFn};

int32_t DisposeFrameFn(FrameHandle frame) { return g_current ? g_current->OnDisposeFrame(frame) : 1; }

// Reports success but keeps nothing. Whether a later CacheGetFn hits depends on the cacheHit
// option alone.
int32_t CacheAddFn(int32_t, int32_t, int64_t, FrameHandle) { return 0; }
// Only the first of the offered formats is used, which is why a count below 1 is refused.
int32_t CacheGetFn(int32_t, int32_t, int64_t, int32_t formatCount, const FrameFormat* formats, FrameHandle* out,
                   const void*, int32_t) {
  if (!g_current || formatCount < 1 || !formats || !out) return 1;
  return g_current->OnCacheGet(formats, out);
}
FrameCacheSuite g_cache = {CacheAddFn, CacheGetFn};

// The pointer leads into the frame's own storage and is good until the frame is disposed of.
int32_t GetPixelsFn(FrameHandle frame, int32_t, char** pixels) {
  Frame* f = g_current ? g_current->FrameOf(frame) : nullptr;
  if (!f || !pixels) return 1;
  *pixels = reinterpret_cast<char*>(f->bytes.data());
  return 0;
}
int32_t GetBoundsFn(FrameHandle frame, FrameRect* bounds) {
  Frame* f = g_current ? g_current->FrameOf(frame) : nullptr;
  if (!f || !bounds) return 1;
  *bounds = MakeFrameRect(0, 0, f->width, f->height);
  return 0;
}
// For packed frames this includes the row padding, so a plug-in has to step by it and not by width
// * 4: 640 pixels with 16 bytes of padding give 2576.
int32_t GetRowBytesFn(FrameHandle frame, int32_t* rowBytes) {
  Frame* f = g_current ? g_current->FrameOf(frame) : nullptr;
  if (!f || !rowBytes) return 1;
  *rowBytes = f->rowBytes[0];
  return 0;
}
FramePixelSuite g_pixels = {DisposeFrameFn, GetPixelsFn, GetBoundsFn, GetRowBytesFn};

int32_t GetSizeFn(FrameHandle frame, int64_t* bytes) {
  Frame* f = g_current ? g_current->FrameOf(frame) : nullptr;
  if (!f || !bytes) return 1;
  *bytes = static_cast<int64_t>(f->bytes.size());
  return 0;
}
// All the out-pointers are checked before the first is written, so a failed call leaves the
// caller's variables as they were. Packed frames are refused.
int32_t GetPlanesFn(FrameHandle frame, int32_t, char** y, int32_t* yRow, char** u, int32_t* uRow, char** v,
                    int32_t* vRow) {
  Frame* f = g_current ? g_current->FrameOf(frame) : nullptr;
  if (!f || !IsYuv420Planar(f->pixelFormat) || !y || !u || !v || !yRow || !uRow || !vRow) return 1;
  char* base = reinterpret_cast<char*>(f->bytes.data());
  *y = base + f->planeOffset[0];
  *u = base + f->planeOffset[1];
  *v = base + f->planeOffset[2];
  *yRow = f->rowBytes[0];
  *uRow = f->rowBytes[1];
  *vRow = f->rowBytes[2];
  return 0;
}
FramePlanesSuite g_planes = {GetSizeFn, GetPlanesFn};

int32_t TicksPerSecondFn(int64_t* ticks) {
  if (!ticks) return 1;
  *ticks = ImporterHost::kTicksPerSecond;
  return 0;
}
// Works without a current host. A code missing from the rate table yields 0 ticks, which becomes
// an error here.
int32_t TicksPerFrameFn(int32_t code, int64_t* ticks) {
  const int64_t t = ImporterHost::TicksPerFrame(code);
  if (!ticks || t == 0) return 1;
  *ticks = t;
  return 0;
}
TimeSuite g_time = {TicksPerSecondFn, TicksPerFrameFn};

struct SuiteEntry {
  const char* name;
  int32_t version;
  const void* suite;
};
// The tables are static, so a suite pointer stays good after its release and after the host is
// gone.
const SuiteEntry kSuites[] = {
    {kFrameCreatorSuite, kFrameCreatorSuiteVersion, &g_creator},
    {kFrameCacheSuite, kFrameCacheSuiteVersion, &g_cache},
    {kFramePixelSuite, kFramePixelSuiteVersion, &g_pixels},
    {kFramePlanesSuite, kFramePlanesSuiteVersion, &g_planes},
    {kTimeSuite, kTimeSuiteVersion, &g_time},
};

// The host's frame-rate codes: code, rate numerator, denominator.
struct RateCode {
  int32_t code, num, den;
};
constexpr RateCode kRateCodes[] = {{kRate23976, 24000, 1001}, {2, 24, 1},  {3, 25, 1},
                                   {kRate2997, 30000, 1001},  {5, 30, 1},  {6, 50, 1},
                                   {kRate5994, 60000, 1001},  {8, 60, 1}};
// Every numerator above divides 120000, so the division in TicksPerFrame leaves no remainder. A
// new rate whose numerator does not divide it needs this check changed too.
static_assert(ImporterHost::kTicksPerSecond % 120000 == 0);

}  // namespace

// What stands behind a Handle, which is the address of master. The map holds the slot through a
// unique_ptr, so that address stays the same when the map changes or the data block is replaced.
struct ImporterHost::HandleSlot {
  char* master = nullptr;  // the handle points here
  std::unique_ptr<char[]> data;
  int32_t size = 0;
};

// The whole buffer starts as canary and only the first size bytes take the fill. The rest is the
// guard that shows a write past the record's end.
RawRecord::RawRecord(std::size_t size, uint8_t fill) : size_(size), bytes_(size + kGuardBytes, kCanary) {
  std::fill(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size), fill);
}

// Stops at a zero byte, at max or at the record's end, so a text left without a terminator does
// not run on into the guard.
std::string RawRecord::Text(std::size_t offset, std::size_t max) const {
  std::string text;
  for (std::size_t i = 0; i < max && offset + i < size_ && bytes_[offset + i] != 0; ++i)
    text.push_back(static_cast<char>(bytes_[offset + i]));
  return text;
}

bool RawRecord::GuardIntact() const {
  return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(size_), bytes_.end(),
                     [](uint8_t b) { return b == kCanary; });
}

// Checks from up to but not including to; an empty range is true. The indexes are not checked, so
// to must stay within the record and its guard.
bool RawRecord::BytesAre(std::size_t from, std::size_t to, uint8_t value) const {
  for (std::size_t i = from; i < to; ++i)
    if (bytes_[i] != value) return false;
  return true;
}

ImporterHost::ImporterHost(HostOptions options)
    : options_(options), stdParams_(sizeof(StdParams)), callbacks_(sizeof(ImporterCallbacks)),
      suites_(sizeof(HostSuites)) {
  // Standard parameters: interface version (0), the importer callbacks (4),
  // the suites (12). The suites record: its version (0), then the memory
  // (4), window (12), frame (20), utility (28) and timeline (36) tables.
  stdParams_.Set<int32_t>(0, options_.interfaceVersion);
  // The pointers sit at 4 and 12, straight after a 4-byte version and without alignment padding,
  // so they are set by offset. They lead into the other records' buffers, which must stay in place
  // as long as the plug-in may read them.
  stdParams_.Set<void*>(4, callbacks_.data());
  stdParams_.Set<void*>(12, suites_.data());
  callbacks_.Set<void*>(0, reinterpret_cast<void*>(g_classFuncs));
  suites_.Set<int32_t>(0, 1);
  suites_.Set<void*>(4, &g_memory);
  suites_.Set<void*>(12, reinterpret_cast<void*>(g_windowFuncs));
  suites_.Set<void*>(20, reinterpret_cast<void*>(g_frameFuncs));
  suites_.Set<void*>(28, &g_utility);
  suites_.Set<void*>(36, reinterpret_cast<void*>(g_timelineFuncs));
  g_current = this;
}

// The library goes first, while this host is still current and its maps exist, so plug-in code
// that runs during unloading can still call the tables.
ImporterHost::~ImporterHost() {
  Unload();
  if (g_current == this) g_current = nullptr;
}

// Sends no selector: a shutdown has to go through Call beforehand. The entry points into the
// library, so it is cleared as well, and Call then answers -1.
void ImporterHost::Unload() {
  if (library_) knife::FreeLibrary(library_);
  library_ = nullptr;
  entry_ = nullptr;
}

ImporterHost* ImporterHost::Current() { return g_current; }

bool ImporterHost::Load(const std::string& pluginPath, std::string* error) {
  library_ = knife::LoadLibraryByName(pluginPath.c_str());
  if (!library_) {
    if (error) *error = "cannot load " + pluginPath;
    return false;
  }
  entry_ = reinterpret_cast<ImportEntryFn>(knife::LibrarySymbol(library_, kEntryName));
  // The library stays loaded in this case until Unload or the destructor frees it.
  if (!entry_) {
    if (error) *error = pluginPath + " has no " + kEntryName;
    return false;
  }
  return true;
}

int32_t ImporterHost::Call(int32_t selector, void* param1, void* param2) {
  // Set only when it changes: calls from several threads at once (the
  // audio blocks of --audio-threads) then only read it.
  if (g_current != this) g_current = this;
  // The same parameter record goes into each call, so whatever the plug-in changes in it is still
  // there at the next selector.
  return entry_ ? entry_(selector, static_cast<StdParams*>(stdParams_.data()), param1, param2) : -1;
}

// The zeroed variant, which also serves the table's NewHandleClearFn. A handle from OnNewHandle
// has undefined contents until it is written.
Handle ImporterHost::NewHandle(int32_t size) {
  Handle h = OnNewHandle(size);
  if (h) std::memset(*h, 0, static_cast<std::size_t>(size));
  return h;
}

Handle ImporterHost::OnNewHandle(int32_t size) {
  if (size < 0) return nullptr;
  auto slot = std::make_unique<HandleSlot>();
  // One byte more than asked is allocated while size keeps the request: a handle of 32 owns 33
  // bytes and reports 32.
  slot->data.reset(new char[static_cast<std::size_t>(size) + 1]);
  slot->master = slot->data.get();
  slot->size = size;
  Handle h = &slot->master;
  handles_[h] = std::move(slot);
  return h;
}

// A second disposal or a foreign handle is not found in the map; it is counted and nothing is
// freed.
void ImporterHost::OnDisposeHandle(Handle handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) {
    ++badDisposals_;
    return;
  }
  handles_.erase(it);
  ++handlesDisposed_;
}

// The Handle itself stays valid, but the block behind it moves, so a pointer read from it earlier
// is dead after success. Growing from 10 to 32 copies 10 bytes and leaves the other 22 undefined;
// shrinking from 32 to 10 copies 10. A failure changes nothing.
int16_t ImporterHost::OnSetHandleSize(Handle handle, int32_t size) {
  auto it = handles_.find(handle);
  if (it == handles_.end() || size < 0) return -1;
  HandleSlot& slot = *it->second;
  std::unique_ptr<char[]> data(new char[static_cast<std::size_t>(size) + 1]);
  std::memcpy(data.get(), slot.data.get(), static_cast<std::size_t>(std::min(size, slot.size)));
  slot.data = std::move(data);
  slot.master = slot.data.get();
  slot.size = size;
  return 0;
}

int32_t ImporterHost::OnGetHandleSize(Handle handle) const {
  auto it = handles_.find(handle);
  return it == handles_.end() ? 0 : it->second->size;
}

char* ImporterHost::OnNewPtr(int32_t size) {
  if (size < 0) return nullptr;
  std::unique_ptr<char[]> block(new char[static_cast<std::size_t>(size) + 1]);
  char* p = block.get();
  pointers_[p] = {std::move(block), size};
  return p;
}

// The block's address is its key in the map, so a resize moves the entry to a new key. The copy
// has to come before the erase, which frees the old block. An unknown pointer is left unchanged,
// and the caller gets no other sign of it.
void ImporterHost::OnSetPtrSize(char** ptr, int32_t size) {
  if (!ptr || size < 0) return;
  auto it = pointers_.find(*ptr);
  if (it == pointers_.end()) return;
  std::unique_ptr<char[]> block(new char[static_cast<std::size_t>(size) + 1]);
  std::memcpy(block.get(), it->second.first.get(), static_cast<std::size_t>(std::min(size, it->second.second)));
  char* p = block.get();
  pointers_.erase(it);
  pointers_[p] = {std::move(block), size};
  *ptr = p;
}

// An unknown pointer and a block of size 0 both answer 0.
int32_t ImporterHost::OnGetPtrSize(char* ptr) const {
  auto it = pointers_.find(ptr);
  return it == pointers_.end() ? 0 : it->second.second;
}

// Shares its counter of bad disposals with the handles. Disposing of null counts as one.
void ImporterHost::OnDisposePtr(char* ptr) {
  if (pointers_.erase(ptr) == 0) ++badDisposals_;
}

// Name and version must both match. Otherwise nothing is counted and the out-pointer is not
// written.
int32_t ImporterHost::OnAcquire(const char* name, int32_t version, const void** suite) {
  if (!name || !suite) return 1;
  for (const SuiteEntry& e : kSuites) {
    if (std::strcmp(e.name, name) == 0 && e.version == version) {
      *suite = e.suite;
      ++acquired_[name];
      return 0;
    }
  }
  return 1;
}

// Frees nothing and does not ask whether the suite was acquired. Comparing Released with Acquired
// shows whether the plug-in kept the balance.
int32_t ImporterHost::OnRelease(const char* name, int32_t version) {
  if (!name) return 1;
  for (const SuiteEntry& e : kSuites) {
    if (std::strcmp(e.name, name) == 0 && e.version == version) {
      ++released_[name];
      return 0;
    }
  }
  return 1;
}

int ImporterHost::Acquired(const std::string& name) const {
  auto it = acquired_.find(name);
  return it == acquired_.end() ? 0 : it->second;
}

int ImporterHost::Released(const std::string& name) const {
  auto it = released_.find(name);
  return it == released_.end() ? 0 : it->second;
}

// Looks up by name alone and leaves the acquire count untouched.
const void* ImporterHost::Suite(const std::string& name) const {
  for (const SuiteEntry& e : kSuites)
    if (name == e.name) return e.suite;
  return nullptr;
}

std::vector<std::string> ImporterHost::SuiteNames() {
  std::vector<std::string> names;
  for (const SuiteEntry& e : kSuites) names.emplace_back(e.name);
  return names;
}

// Dividing first is exact and keeps the product small. At 120,000,000,000 ticks a second,
// 30000/1001 gives 4,000,000 * 1001 = 4,004,000,000.
int64_t ImporterHost::TicksPerFrame(int32_t rateCode) {
  for (const RateCode& r : kRateCodes)
    if (r.code == rateCode) return kTicksPerSecond / r.num * r.den;
  return 0;
}

// Only frames made here count as created. Those OnCacheGet makes go straight to MakeFrame.
FrameHandle ImporterHost::OnCreateFrame(int32_t pixelFormat, int32_t width, int32_t height) {
  if (options_.createFails || width <= 0 || height <= 0) return nullptr;
  FrameHandle f = MakeFrame(pixelFormat, width, height);
  ++framesCreated_;
  return f;
}

FrameHandle ImporterHost::MakeFrame(int32_t pixelFormat, int32_t width, int32_t height) {
  auto f = std::make_unique<Frame>();
  f->pixelFormat = pixelFormat;
  f->width = width;
  f->height = height;
  const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (IsYuv420Planar(pixelFormat)) {
    // Chroma sizes round up, so odd frames keep their last column and row. A 5 x 3 frame has 3 x 2
    // chroma: 15 bytes of luma, the next planes at 15 and 21, 27 bytes in all.
    const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
    f->rowBytes[0] = width;
    f->rowBytes[1] = f->rowBytes[2] = static_cast<int32_t>(cw);
    f->planeOffset[1] = w * h;
    f->planeOffset[2] = w * h + cw * ch;
    f->bytes.assign(w * h + 2 * cw * ch, 0);
  } else {
    // Rows of the frame's row bytes; the padding at each row's end holds
    // the canary.
    f->rowBytes[0] = width * 4 + options_.rowPadding;
    f->bytes.assign(static_cast<std::size_t>(f->rowBytes[0]) * h, 0);
    // With width 2 and 8 bytes of padding a row takes 16 bytes, and the padding of row 1 starts at
    // 16 + 8 = 24.
    for (std::size_t row = 0; row < h; ++row)
      std::fill_n(f->bytes.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(f->rowBytes[0]) + w * 4),
                  options_.rowPadding, RawRecord::kCanary);
  }
  // The handle is the Frame's address. Since frames_ holds unique_ptrs, adding or removing other
  // frames does not move it.
  frames_.push_back(std::move(f));
  return reinterpret_cast<FrameHandle>(frames_.back().get());
}

int32_t ImporterHost::OnCloneFrame(FrameHandle) {
  ++cloneCalls_;
  return 1;
}

// Frees the frame's bytes, so pixel and plane pointers taken from it die here. Cached frames count
// as disposed too. An unknown handle or a second disposal answers 1.
int32_t ImporterHost::OnDisposeFrame(FrameHandle handle) {
  for (auto it = frames_.begin(); it != frames_.end(); ++it) {
    if (reinterpret_cast<FrameHandle>(it->get()) == handle) {
      frames_.erase(it);
      ++framesDisposed_;
      return 0;
    }
  }
  return 1;
}

// Each hit builds a new frame, even with createFails set. A miss answers 1 and leaves out
// untouched, but still counts as a request.
int32_t ImporterHost::OnCacheGet(const FrameFormat* format, FrameHandle* out) {
  ++cacheRequests_;
  if (!options_.cacheHit) return 1;
  FrameHandle f = MakeFrame(format->pixelFormat, format->width, format->height);
  Frame* frame = FrameOf(f);
  frame->cached = true;
  // The padding keeps its canary, so PaddingIntact also holds for a cached frame until someone
  // writes there.
  for (std::size_t i = 0; i < frame->bytes.size(); ++i)
    if (!IsPadding(*frame, i)) frame->bytes[i] = 0x5A;
  *out = f;
  return 0;
}

// Takes the offset within the row: with width 2 and rows of 16 bytes, byte 23 is pixel data (7 <
// 8) and byte 24 is padding (8). Planar frames have none, and the test for row bytes above 0
// avoids a modulo by zero.
bool ImporterHost::IsPadding(const Frame& frame, std::size_t byte) {
  if (IsYuv420Planar(frame.pixelFormat) || frame.rowBytes[0] <= 0) return false;
  return byte % static_cast<std::size_t>(frame.rowBytes[0]) >= static_cast<std::size_t>(frame.width) * 4;
}

bool ImporterHost::PaddingIntact(const Frame& frame) {
  for (std::size_t i = 0; i < frame.bytes.size(); ++i)
    if (IsPadding(frame, i) && frame.bytes[i] != RawRecord::kCanary) return false;
  return true;
}

// Compares addresses only, so a stale handle can be passed in and yields null.
Frame* ImporterHost::FrameOf(FrameHandle handle) {
  for (const auto& f : frames_)
    if (reinterpret_cast<FrameHandle>(f.get()) == handle) return f.get();
  return nullptr;
}

// The length comes from the converter's return value, not from a terminator. Its buffer is copied
// and then freed here; a null buffer gives an empty string.
std::u16string Utf16(const std::string& utf8) {
  char16_t* wide = nullptr;
  const std::size_t n = Utf8ToWideAlloc(utf8.c_str(), utf8.size(), &wide);
  std::u16string result = wide ? std::u16string(wide, n) : std::u16string();
  std::free(wide);
  return result;
}

}  // namespace importer_host
