/*
 * Recomputes the offset and stabilizer of the previewed file on a thread of its own.
 * MetadataReloaderThread owns the thread and relays the signals, while the worker object does the
 * reload in one pass and the thread then quits.
 */
#include "models/metadata_reloader.h"

#include "Source/ImageAsset.h"
#include "Source/RenderOffset.h"
#include "Source/Source.h"
#include "Source/VideoAsset.h"
#include "app/atelier_application.h"
#include "extra_info/metadata.h"
#include "meta_data/corva_metadata.h"
#include "meta_data/metadata_cache.h"
#include "project/stabilizer_cache.h"

namespace atelier {

namespace {

constexpr int32_t kVideoOptions = 29;
constexpr int32_t kPhotoOptions = 285;

// Without an application the empty preview makes reloadMetadata return before it emits anything.
PreviewFilePath ApplicationPreview() {
  const AtelierApplication* app = AtelierApplication::instance();
  return app ? app->currentPreview() : PreviewFilePath();
}

}  // namespace

MetadataReloaderObject::MetadataReloaderObject(int isSelfie, CurrentPreview current)
    : isSelfie_(isSelfie), current_(std::move(current)) {}

// An empty name emits neither signal. A preview that is not a plain file emits both with no work
// between them, so a started reload is followed by a finished one.
void MetadataReloaderObject::reloadMetadata() {
  const PreviewFilePath request = current_ ? current_() : PreviewFilePath();
  if (request.name.isEmpty()) return;
  emit reloadStarted();
  if (request.type == PreviewKind::kFile) {
    const std::shared_ptr<CorvaMetaData> metadata = MetadataCache::instance().getMetadata(request.name, true);
    const std::string path = request.name.toLocal8Bit().toStdString();
    std::shared_ptr<orxrender::Asset> asset;
    if (metadata->IsVideo()) {
      asset = std::make_shared<orxrender::VideoAsset>(path, orxrender::kNoNetworkId);
      asset->Parse(kVideoOptions);
    } else {
      asset = std::make_shared<orxrender::ImageAsset>(path, orxrender::kNoNetworkId);
      asset->Parse(kPhotoOptions);
    }
    // Set before the offset is resolved, so that the resolver is handed an asset carrying the
    // flag. Only the low byte is kept.
    asset->SetExtraMetadata("is_selfie", extra_info::MetadataValue(static_cast<uint8_t>(isSelfie_ & 0xFF)));
    std::string offset = orxrender::Source::ResolveRenderOffsetForAsset(asset.get(), ZedeVazurozaRer::ShellFlags());
    if (offset.empty()) offset = asset->GetOffset();
    // The metadata guards its offsets; listeners only queue their work.
    metadata->SetOffset(offset);
    StabilizerCache& cache = StabilizerCache::instance();
    // The old entry goes first, so the request below cannot be answered with the stabilizer cached
    // before the reload.
    cache.remove(path);
    cache.getStabilizer(asset.get(), true);
  }
  emit reloadFinished();
}

MetadataReloaderThread::MetadataReloaderThread(int isSelfie, QObject* parent)
    : MetadataReloaderThread(isSelfie, ApplicationPreview, parent) {}

MetadataReloaderThread::MetadataReloaderThread(int isSelfie, MetadataReloaderObject::CurrentPreview current,
                                               QObject* parent)
    : QObject(parent), worker_(new MetadataReloaderObject(isSelfie, std::move(current))) {}

// A QThread must not be destroyed while running, so this blocks until a reload in progress has
// ended.
MetadataReloaderThread::~MetadataReloaderThread() {
  thread_.quit();
  thread_.wait();
}

void MetadataReloaderThread::start() {
  worker_->moveToThread(&thread_);
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  // Connected ahead of the quit below: slots run in connection order, so the reload completes
  // before the thread is told to end.
  connect(&thread_, &QThread::started, worker_, &MetadataReloaderObject::reloadMetadata);
  connect(worker_, &MetadataReloaderObject::reloadStarted, this, &MetadataReloaderThread::reloadStarted);
  connect(worker_, &MetadataReloaderObject::reloadFinished, this, &MetadataReloaderThread::reloadFinished);
  // The thread ends once the reload is done (or there was nothing to do),
  // instead of idling until the window closes: a quit asked before its
  // event loop runs ends the loop at once.
  connect(&thread_, &QThread::started, worker_, [this] { thread_.quit(); });
  thread_.start(QThread::InheritPriority);
}

}  // namespace atelier
