/*
 * Writes streams and packets into a container through FFmpeg, sending the bytes to a caller's
 * IOSource or to the context's URL. A local path is written under a temporary name, and Close
 * commits it to the real name only if nothing it checks has failed. MP4 and MOV output also passes
 * through a box layer that can rewrite the moov. Streams, metadata and the apple and network
 * settings come before Open; WritePacket follows, and Close or Discard ends the work by dropping
 * the context. The free functions at the end build contexts and detached stream descriptions.
 */
#include "av_toolbox/muxer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/spherical.h>
#include <libavutil/stereo3d.h>
}

#include "av_toolbox/ffmpeg_util.h"
#include "av_toolbox/mp4_box_output.h"
#include "av_toolbox/mp4_box_writer.h"
#include "av_toolbox/no_throw.h"
#include "knifebase/AsideFile.h"
#include "llog/llog.h"

namespace cor {
namespace {

// FFmpeg polls this during blocking I/O and gives up on a nonzero answer. The opaque pointer is
// the address of interrupted_, so the Muxer must outlive the I/O of its context.
int InterruptCallback(void* opaque) { return *static_cast<bool*>(opaque) ? 1 : 0; }

// FFmpeg 5.1 declares the write callback with a non-const buffer.
int IOWrite(void* opaque, uint8_t* buf, int size) {
  // A C++ exception must not unwind through FFmpeg's C frames, so calls into the IOSource are
  // wrapped here and in IOSeek.
  return NoThrow(AVERROR(ENOMEM), [&] { return static_cast<IOSource*>(opaque)->Write(buf, size); });
}
int64_t IOSeek(void* opaque, int64_t offset, int whence) {
  return NoThrow<int64_t>(AVERROR(ENOMEM), [&] { return static_cast<IOSource*>(opaque)->Seek(offset, whence); });
}

// A path on the local disk (no protocol, or "file:").
bool LocalPath(const std::string& url, std::string* path) {
  // "file:/a/b.mp4" gives "/a/b.mp4", while a bare "file:" is refused because no path is left.
  if (url.rfind("file:", 0) == 0) {
    *path = url.substr(5);
    return !path->empty();
  }
  if (url.find("://") != std::string::npos || url.empty()) return false;
  *path = url;
  return true;
}

void FreeCustomIO(AVFormatContext* ctx) {
  // avio_context_free does not free the I/O buffer, so the buffer goes first. It is reached
  // through pb because FFmpeg may have replaced the one given at allocation.
  if (!ctx->pb) return;
  av_freep(&ctx->pb->buffer);
  avio_context_free(&ctx->pb);
}

const char* DictGet(AVDictionary* d, const char* key) {
  // With flags 0 the key must match in full, ignoring case. The returned text belongs to the
  // dictionary and is valid only until that entry changes.
  AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
  return e ? e->value : nullptr;
}

// Gathers what the moov rewrite needs from the context and stream metadata. The setters of Muxer
// only store dictionary entries; this is where they are read back.
mp4::FileAdditions CollectAdditions(AVFormatContext* ctx, bool apple,
                                    const std::vector<int>& camm_streams) {
  mp4::FileAdditions add;
  add.format = ctx->oformat ? ctx->oformat->name : "";
  add.apple = apple;
  auto language_of = [&](const char* key, const std::string& value) {
    // A variant key "<key>-xxx" with the same value names the language.
    AVDictionaryEntry* e = nullptr;
    const std::string prefix = std::string(key) + "-";
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so this loop walks the whole
    // dictionary.
    while ((e = av_dict_get(ctx->metadata, "", e, AV_DICT_IGNORE_SUFFIX))) {
      std::string k = e->key;
      // For the key "make" the prefix "make-" has 5 characters, so only 8-character keys such as
      // "make-eng" pass, giving "eng". The value must also equal that of the plain key; with no
      // match the language is undetermined.
      if (k.size() == prefix.size() + 3 && k.rfind(prefix, 0) == 0 && value == e->value)
        return mp4::PackLanguage(k.substr(prefix.size()));
    }
    return mp4::kLanguageUnd;
  };
  if (const char* v = DictGet(ctx->metadata, "make")) {
    add.make = v;
    add.makeLanguage = language_of("make", add.make);
  }
  if (const char* v = DictGet(ctx->metadata, "model")) {
    add.model = v;
    add.modelLanguage = language_of("model", add.model);
  }
  for (unsigned i = 0; i < ctx->nb_streams; ++i) {
    AVStream* st = ctx->streams[i];
    mp4::TrackAdditions t;
    t.mediaType = st->codecpar->codec_type;
    t.codecId = st->codecpar->codec_id;
    t.codecTag = st->codecpar->codec_tag;
    t.width = st->codecpar->width;
    const char* proj = DictGet(st->metadata, "spherical_mapping");
    const char* stereo = DictGet(st->metadata, "stereo_3d");
    // Projection and stereo layout count only as a pair; with one of them missing the track is not
    // marked spherical.
    if (proj && stereo) {
      t.spherical = true;
      t.projection = proj;
      t.stereo = stereo;
    }
    const char* spatial = DictGet(st->metadata, "spatial_audio");
    t.spatialAudio = spatial && std::string(spatial) == "1";
    // Camera-motion tracks are known by index, because Open has already replaced their 'camm' tag
    // by the time this runs.
    t.camm = std::find(camm_streams.begin(), camm_streams.end(), int(i)) != camm_streams.end();
    if (t.camm) {
      const char* handler = DictGet(st->metadata, "handler");
      if (handler) t.handlerName = handler;
    }
    add.tracks.push_back(t);
  }
  return add;
}

// Decides whether the moov is rewritten at all. Make and model alone are a reason only for mp4,
// and a ProRes track only for mov; the apple flag is enough for both.
bool NeedsAdditions(const mp4::FileAdditions& add) {
  if (add.format != "mp4" && add.format != "mov") return false;
  if (add.apple) return true;
  if (add.format == "mp4" && (!add.make.empty() || !add.model.empty())) return true;
  for (const auto& t : add.tracks)
    if (t.spherical || t.spatialAudio || t.camm || (add.format == "mov" && t.codecId == AV_CODEC_ID_PRORES))
      return true;
  return false;
}

}  // namespace

Muxer::Muxer(const std::shared_ptr<AVFormatContext>& ctx) : ctx_(ctx) {}

// Destroying an open muxer finishes the file and commits it. To abandon the output, call Discard
// first.
Muxer::~Muxer() { Close(); }

std::shared_ptr<AVStream> Muxer::NewStream() {
  AVStream* st = avformat_new_stream(ctx_.get(), nullptr);
  if (!st) return nullptr;
  // The index equals the position in streams_, which WritePacket relies on to find the stream of a
  // packet.
  st->index = static_cast<int>(streams_.size());
  // The context owns the stream, so the deleter does nothing. The handle does not keep the stream
  // alive and must not be used after the context is freed.
  std::shared_ptr<AVStream> out(st, [](AVStream*) {});
  streams_.push_back(out);
  return out;
}

std::shared_ptr<AVStream> Muxer::GetStream(int index) const {
  // A negative index turns into a huge size_t, so at() throws std::out_of_range for it as for one
  // past the end.
  return streams_.at(static_cast<size_t>(index));
}

std::shared_ptr<AVStream> Muxer::FindStream(AVMediaType type) const {
  for (const auto& st : streams_)
    if (st->codecpar->codec_type == type) return st;
  return nullptr;
}

int Muxer::Open(const std::shared_ptr<IOSource>& source) {
  // The lock is held for the whole of Open, blocking connection included.
  std::lock_guard<std::mutex> lock(mutex_);
  AVFormatContext* ctx = ctx_.get();
  ctx->interrupt_callback.callback = InterruptCallback;
  ctx->interrupt_callback.opaque = &interrupted_;
  const std::string format = ctx->oformat ? ctx->oformat->name : "";
  // MP4 and MOV go through our box layer, whatever the output is.
  const bool boxed = format == "mp4" || format == "mov";
  if (source) {
    LLOG(INFO) << "use custom iosource mux.";
    // The I/O callbacks hold only a raw pointer to the source, so this reference must last until
    // the output is closed.
    source_ = source;
    if (!boxed) {
      // The buffer must come from av_malloc, since FFmpeg may free or replace it. FreeCustomIO
      // releases it later.
      auto* buffer = static_cast<uint8_t*>(av_malloc(4096));
      CHECK(buffer != nullptr);
      const bool writable = source->IsWritable();
      ctx->pb = avio_alloc_context(buffer, 4096, writable ? 1 : 0, source.get(), nullptr,
                                   writable ? IOWrite : nullptr,
                                   source->IsSeekable() ? IOSeek : nullptr);
      CHECK(ctx->pb != nullptr);
    }
  } else if (!(ctx->oformat->flags & AVFMT_NOFILE)) {
    std::string target = ctx->url ? ctx->url : "";
    std::string local;
    if (LocalPath(target, &local)) {
      // A name of this writer's own: another writer of the same
      // destination never shares it.
      aside_ = std::make_unique<knife::AsideFile>();
      if (!aside_->Create(local)) {
        // errno is read before logging, which could overwrite it.
        const int ret = AVERROR(errno);
        LLOG(ERROR) << "cannot make the file beside " << local << ": " << AVErrorToString(ret);
        aside_.reset();
        return ret;
      }
      // The explicit "file:" keeps FFmpeg from reading a colon within the path as the end of a
      // protocol name.
      target = "file:" + aside_->path();
    }
    AVDictionary* opts = nullptr;
    av_dict_set_int(&opts, "network_id", networkId_, 0);
    int ret = avio_open2(&destPb_, target.c_str(), AVIO_FLAG_WRITE, &ctx->interrupt_callback, &opts);
    av_dict_free(&opts);
    if (ret < 0) {
      LLOG(ERROR) << "avio open error:" << AVErrorToString(ret);
      avio_closep(&destPb_);
      aside_.reset();
      return ret;
    }
    if (!boxed) {
      // Ownership moves to the context, and clearing destPb_ keeps CloseOutput from closing it
      // twice. For boxed formats destPb_ stays here, beneath the box layer.
      ctx->pb = destPb_;
      destPb_ = nullptr;
    }
  }
  if (boxed && (source_ || destPb_)) {
    mp4::BoxOutput::WriteFn write;
    mp4::BoxOutput::SeekFn seek;
    if (source_) {
      IOSource* src = source_.get();
      write = [src](const uint8_t* d, int n) { return src->IsWritable() ? src->Write(d, n) : AVERROR(EPERM); };
      if (src->IsSeekable()) seek = [src](int64_t o, int w) { return src->Seek(o, w); };
    } else {
      AVIOContext* pb = destPb_;
      write = [pb](const uint8_t* d, int n) {
        // avio_write returns nothing and buffers its data, so a failure shows up in pb->error,
        // perhaps only on a later write or at the flush in CloseOutput.
        avio_write(pb, d, n);
        return pb->error < 0 ? pb->error : n;
      };
      if (pb->seekable & AVIO_SEEKABLE_NORMAL) seek = [pb](int64_t o, int w) { return avio_seek(pb, o, w); };
    }
    // The additions are collected when this runs, not now: cammStreams_ is filled further down.
    // Returning 0 without touching the bytes leaves the moov as FFmpeg wrote it.
    auto rewrite = [this](std::vector<uint8_t>& bytes) {
      const mp4::FileAdditions add = CollectAdditions(ctx_.get(), apple_, cammStreams_);
      return NeedsAdditions(add) ? mp4::RewriteMoov(bytes, add) : 0;
    };
    boxes_ = std::make_unique<mp4::BoxOutput>(std::move(write), std::move(seek), std::move(rewrite));
    ctx->pb = boxes_->context();
  }
  // FFmpeg's MP4 writer has no camera-motion track: such a stream is written
  // as its generic metadata track, which our box layer turns into a 'camm' track.
  cammStreams_.clear();
  for (const auto& st : streams_) {
    if (boxes_ && st->codecpar->codec_type == AVMEDIA_TYPE_DATA &&
        st->codecpar->codec_tag == MKTAG('c', 'a', 'm', 'm')) {
      st->codecpar->codec_id = AV_CODEC_ID_BIN_DATA;
      st->codecpar->codec_tag = MKTAG('g', 'p', 'm', 'd');
      // The index is the only remaining mark of a camera-motion stream once its id and tag are
      // changed, and CollectAdditions needs it.
      cammStreams_.push_back(st->index);
    }
  }
  AVDictionary* opts = nullptr;
  // Movie-level times are counted in microseconds: 2.5 seconds becomes 2500000.
  if (boxed) av_dict_set(&opts, "movie_timescale", "1000000", 0);
  if (apple_) {
    av_dict_set(&opts, "apple", "1", 0);
    // Added to the flags already set (a fragmented output keeps its own).
    av_dict_set(&opts, "movflags", "+write_colr", 0);
    LLOG(INFO) << "avformat_write_header with apple spec option";
  }
  // A fragmented output gets its moov here, a plain one in the trailer.
  if (boxes_) boxes_->BeginCapture();
  int ret = avformat_write_header(ctx, &opts);
  av_dict_free(&opts);
  if (ret >= 0 && boxes_) ret = boxes_->EndCapture();
  if (ret < 0) {
    LLOG(ERROR) << "writer header error:" << AVErrorToString(ret);
    // The output is closed before the temporary file is dropped, and opened_ stays false, so a
    // later Close neither writes a trailer nor commits anything.
    CloseOutput();
    aside_.reset();
    return ret;
  }
  av_dump_format(ctx, 0, ctx->url, 1);
  opened_ = true;
  return 0;
}

// Called with the mutex held. Releases the output of the context; the
// status of a failed close, else 0.
int Muxer::CloseOutput() {
  AVFormatContext* ctx = ctx_.get();
  int ret = 0;
  // The context's pb belongs to the box layer, so the pointer is cleared before its owner goes.
  // For a boxed source this also makes the branches below do nothing.
  if (boxes_) {
    ctx->pb = nullptr;
    boxes_.reset();
  }
  if (destPb_) {
    // The flush pushes out buffered bytes so that a late failure, such as a full disk, is seen.
    // The error is read before avio_closep, which frees the context holding it.
    avio_flush(destPb_);
    ret = destPb_->error;
    const int r = avio_closep(&destPb_);
    if (ret == 0 && r < 0) ret = r;
  } else if (source_ && ctx->pb) {
    // Only the wrapper around the source is freed; the source itself is not closed here.
    FreeCustomIO(ctx);
  } else if (ctx->pb && !(ctx->oformat->flags & AVFMT_NOFILE)) {
    ret = avio_closep(&ctx->pb);
  }
  return ret < 0 ? ret : 0;
}

int Muxer::WritePacket(const std::shared_ptr<AVPacket>& packet, AVRational time_base) {
  if (!packet || packet->stream_index < 0 || packet->stream_index >= int(streams_.size()))
    return AVERROR(EINVAL);
  auto st = streams_[packet->stream_index];
  // This changes the caller's packet in place: pts 40 in 1/1000 becomes 3600 for a 1/90000 stream.
  // The stream's time base is read on each call because writing the header may have changed it.
  av_packet_rescale_ts(packet.get(), time_base, st->time_base);
  int ret;
  if (apple_ && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The cache shares the packet rather than copying it, so the caller must not reuse it after
    // this call.
    audioCache_.push_back(packet);
    return flush_audio_cache_q(false);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_) return AVERROR(EINVAL);
  // av_write_frame writes at once and leaves the packet's data with the caller. The interleaved
  // call queues packets to order them across streams and takes the data over, leaving the caller's
  // packet blank.
  ret = apple_ ? av_write_frame(ctx_.get(), packet.get())
               : av_interleaved_write_frame(ctx_.get(), packet.get());
  if (ret != 0) LLOG(ERROR) << "write frame err:" << AVErrorToString(ret);
  return ret;
}

// Called with the mutex held.
int Muxer::flush_audio_cache_q(bool force) {
  if (audioCache_.empty()) return 0;
  const auto& first = audioCache_.front();
  const AVRational tb = streams_[first->stream_index]->time_base;
  // The span runs from the first pts to the last, without the last packet's duration. With
  // 1024-sample packets at 48000 Hz, 29 packets span 597 ms and are held; the 30th makes it 619 ms
  // and releases them all.
  const int64_t span = av_rescale_q(audioCache_.back()->pts - first->pts, tb, AVRational{1, 1000});
  if (!force && span < 600) return 0;
  LLOG(INFO) << "flush audio cache " << span << "ms";
  int ret = 0;
  for (const auto& pkt : audioCache_) {
    if (!opened_) {
      ret = AVERROR(EINVAL);
      break;
    }
    ret = av_write_frame(ctx_.get(), pkt.get());
    if (ret != 0) {
      LLOG(ERROR) << "write frame err:" << AVErrorToString(ret);
      break;
    }
  }
  // The cache is emptied even after an error, so packets behind the failed one are dropped and not
  // retried.
  audioCache_.clear();
  return ret;
}

int Muxer::FlushFragment() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!opened_) return AVERROR(EINVAL);
  // A null packet tells the muxer to write out what it has buffered. FFmpeg may answer 1 when
  // nothing is left to flush, so only a negative result is an error.
  return av_write_frame(ctx_.get(), nullptr);
}

int Muxer::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A null context means Close or Discard has already finished, so a repeated call, such as the
  // destructor's, returns 0.
  if (!ctx_) return 0;
  // This must come before opened_ is cleared, because flush_audio_cache_q refuses to write once it
  // is false.
  if (opened_ && apple_) {
    int r = flush_audio_cache_q(true);
    if (r != 0) LLOG(ERROR) << "flush_audio_cache_q error: " << AVErrorToString(r);
  }
  // A muxer that was never opened keeps its context, so calling Close early does not use it up.
  if (!opened_) return 0;
  opened_ = false;
  AVFormatContext* ctx = ctx_.get();
  if (boxes_ && !boxes_->rewrote_moov()) {
    // The queued packets go out first, so that only the moov is held.
    if (!apple_) av_interleaved_write_frame(ctx, nullptr);
    boxes_->BeginCapture();
  }
  int ret = av_write_trailer(ctx);
  // FFmpeg's fragmented MP4 trailer answers the size of its index box.
  if (ret > 0) ret = 0;
  if (boxes_) {
    // The capture is ended even when the trailer failed, but the earlier error is the one
    // reported.
    const int r = boxes_->EndCapture();
    if (ret == 0) ret = r;
  }
  if (ret != 0) LLOG(ERROR) << "write trailer error:" << AVErrorToString(ret);
  // Closing comes before the commit, so the last buffered bytes are in the file, and any error in
  // writing them is known, before it takes the real name.
  const int r = CloseOutput();
  if (r < 0) {
    LLOG(ERROR) << "close failed: " << AVErrorToString(r);
    if (ret == 0) ret = r;
  }
  if (aside_) {
    // Only a complete file replaces what the path held.
    if (ret == 0 && !aside_->Commit()) ret = AVERROR(errno);
    aside_.reset();  // a file not committed is removed
  }
  source_.reset();
  ctx_.reset();
  LLOG(VERBOSE) << "muxer close.";
  return ret;
}

// Ends the output without a trailer. A local destination keeps what it held before, but bytes
// already sent to a source or a remote URL are not taken back.
int Muxer::Discard() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ctx_) return 0;
  audioCache_.clear();
  int ret = 0;
  // If Open failed, it has already released the output itself, so only an opened muxer has
  // something to close.
  if (opened_) {
    opened_ = false;
    ret = CloseOutput();
    if (ret < 0) LLOG(ERROR) << "close failed: " << AVErrorToString(ret);
  }
  aside_.reset();
  source_.reset();
  ctx_.reset();
  LLOG(VERBOSE) << "muxer discarded.";
  return ret;
}

void Muxer::set_panorama_video_metadata(const std::shared_ptr<AVStream>& st,
                                        const std::string& spherical, const std::string& stereo) {
  CHECK_MSG(st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO,
            "panorama video metadata must be injected into video type stream");
  LLOG(VERBOSE) << "set video stream:" << st->index << " panorama video metadata,"
                << " spherical_type:" << spherical << ", stereo_type:" << stereo;
  // FFmpeg's MP4 writer emits its spherical and stereo boxes only at this "unofficial" compliance
  // level or a laxer one.
  ctx_->strict_std_compliance = -1;
  // The dictionary entries feed CollectAdditions, while the side data set below is for FFmpeg's
  // own writer. The tiled form is stored under another name for the box layer.
  av_dict_set(&st->metadata, "spherical_mapping",
              spherical == "tiled equirectangular" ? "half_equirectangular" : spherical.c_str(), 0);
  av_dict_set(&st->metadata, "stereo_3d", stereo.c_str(), 0);
  if (spherical == "equirectangular" || spherical == "cubemap" || spherical == "tiled equirectangular") {
    size_t size = 0;
    AVSphericalMapping* map = av_spherical_alloc(&size);
    CHECK(map != nullptr);
    map->projection = static_cast<AVSphericalProjection>(av_spherical_from_name(spherical.c_str()));
    if (spherical == "tiled equirectangular") {
      map->projection = AV_SPHERICAL_EQUIRECTANGULAR_TILE;
      // The bounds are 0.32 fixed-point fractions of the frame: 1073741824 / 2^32 = 0.25. A
      // quarter is missing on the left and on the right, which leaves the middle 180 of 360
      // degrees.
      map->bound_left = map->bound_right = 1073741824u;
      map->bound_top = map->bound_bottom = 0;
    }
    // On success the stream owns the mapping, so it is freed here only on failure. The stereo data
    // below follows the same rule.
    if (av_stream_add_side_data(st.get(), AV_PKT_DATA_SPHERICAL, reinterpret_cast<uint8_t*>(map), size) < 0)
      av_free(map);
  } else {
    LLOG(ERROR) << "unknown spherical type: " << spherical;
  }
  // Translates the caller's layout names into those av_stereo3d_from_name knows. An unknown layout
  // gets no side data, though its dictionary entry is already set.
  const char* name = stereo == "mono" ? "2D"
                     : stereo == "left-right" ? "side by side"
                     : stereo == "top-bottom" ? "top and bottom"
                                              : nullptr;
  if (name) {
    AVStereo3D* s3d = av_stereo3d_alloc();
    CHECK(s3d != nullptr);
    s3d->type = static_cast<AVStereo3DType>(av_stereo3d_from_name(name));
    if (av_stream_add_side_data(st.get(), AV_PKT_DATA_STEREO3D, reinterpret_cast<uint8_t*>(s3d),
                                sizeof(AVStereo3D)) < 0)
      av_free(s3d);
  } else {
    LLOG(ERROR) << "unknown stereo type:" << stereo;
  }
}

int Muxer::set_spatial_audio(const std::shared_ptr<AVStream>& st) {
  CHECK_MSG(st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO,
            "spatial audio metadata must be injected into audio type stream");
  LLOG(VERBOSE) << "set audio stream:" << st->index;
  // CollectAdditions accepts exactly "1". The result is negative on failure.
  return av_dict_set(&st->metadata, "spatial_audio", "1", 0);
}

void Muxer::set_apple_spec() {
  // Set this before Open, which passes the matching options to the header. WritePacket also uses
  // it to choose between cached and interleaved writing.
  apple_ = true;
  LLOG(VERBOSE) << "set_apple_spec ";
}

void Muxer::set_network_id(int64_t id) {
  // Only Open reads this, and only when it opens a URL; with a custom source it has no effect.
  networkId_ = id;
  LLOG(INFO) << "set_network_id " << id;
  if (opened_) LLOG(WARNING) << "set_network_id " << id << " after open() is invalid";
}

int Muxer::SetMetadata(const std::string& key, const std::string& value) {
  if (!ctx_) return AVERROR(EINVAL);
  // Both strings are copied, and an existing value is replaced. Setting "make-eng" to the same
  // value as "make" records English as its language.
  return av_dict_set(&ctx_->metadata, key.c_str(), value.c_str(), 0);
}

// Takes no lock: Open may hold the mutex while it blocks, and waiting for it would defeat the
// call.
void Muxer::Interrupt() { interrupted_ = true; }

std::shared_ptr<AVFormatContext> NewOutputAVFormatContext(const std::string& format,
                                                          const std::string& url) {
  AVFormatContext* ctx = nullptr;
  int ret = avformat_alloc_output_context2(&ctx, nullptr, format.c_str(), url.c_str());
  CHECK(ret >= 0);
  // avformat_free_context does not close pb, so the output must be released through CloseOutput
  // before the last reference goes.
  return std::shared_ptr<AVFormatContext>(ctx, [](AVFormatContext* c) { avformat_free_context(c); });
}

namespace {

// Makes a stream that belongs to no AVFormatContext and only carries parameters, so its deleter
// must free both the parameters and the record.
std::shared_ptr<AVStream> NewStreamRecord() {
  auto* st = static_cast<AVStream*>(av_mallocz(sizeof(AVStream)));
  if (!st) return nullptr;
  st->codecpar = avcodec_parameters_alloc();
  if (!st->codecpar) {
    av_free(st);
    return nullptr;
  }
  return std::shared_ptr<AVStream>(st, [](AVStream* s) {
    avcodec_parameters_free(&s->codecpar);
    av_free(s);
  });
}

void CopyExtradata(AVCodecParameters* par, const uint8_t* data, int length) {
  if (!data || length <= 0) return;
  // FFmpeg's bit readers may read past the end, so 64 zeroed bytes follow the data and are not
  // counted in the size: 34 bytes of input allocate 98, and extradata_size stays 34.
  par->extradata = static_cast<uint8_t*>(av_mallocz(length + 64));
  CHECK(par->extradata != nullptr);
  memcpy(par->extradata, data, length);
  par->extradata_size = length;
}

}  // namespace

std::shared_ptr<AVStream> NewVideoStreamDescription(int width, int height, AVRational frame_rate,
                                                    AVRational time_base, AVCodecID codec_id,
                                                    int pix_fmt) {
  return NewVideoStreamDescription(width, height, frame_rate, time_base, codec_id, pix_fmt, nullptr, 0);
}

std::shared_ptr<AVStream> NewVideoStreamDescription(int width, int height, AVRational frame_rate,
                                                    AVRational time_base, AVCodecID codec_id,
                                                    int pix_fmt, const uint8_t* extradata,
                                                    int length) {
  auto st = NewStreamRecord();
  if (!st) return nullptr;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  // Tag 0 lets the muxer choose the tag that fits the container.
  par->codec_tag = 0;
  par->width = width;
  par->height = height;
  par->format = pix_fmt;
  par->codec_id = codec_id;
  st->avg_frame_rate = frame_rate;
  st->time_base = time_base;
  CopyExtradata(par, extradata, length);
  return st;
}

std::shared_ptr<AVStream> NewAudioStreamDescription(int sample_fmt, uint64_t channel_layout,
                                                    int channels, int sample_rate,
                                                    const uint8_t* extradata, int length,
                                                    AVRational time_base) {
  auto st = NewStreamRecord();
  if (!st) return nullptr;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_AUDIO;
  par->codec_id = AV_CODEC_ID_AAC;
  par->format = sample_fmt;
  // A nonzero mask decides the layout alone and channels is ignored: 0x3 is stereo. With mask 0
  // the default layout for that channel count is used.
  if (channel_layout != 0) {
    av_channel_layout_from_mask(&par->ch_layout, channel_layout);
  } else {
    av_channel_layout_default(&par->ch_layout, channels);
  }
  par->sample_rate = sample_rate;
  // An AAC-LC packet holds 1024 samples per channel, matching the codec id fixed above.
  par->frame_size = 1024;
  CopyExtradata(par, extradata, length);
  st->time_base = time_base;
  return st;
}

}  // namespace cor
