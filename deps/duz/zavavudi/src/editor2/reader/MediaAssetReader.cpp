/*
 * Reads one asset for several outputs: packets met while looking for one track are parked in the
 * Sink of their own track until its output asks for them. AppendOutputSample empties the caller's
 * sink first and reads from the asset only when there is nothing in it. Locks are taken in the
 * order readMutex (reading, seeking, state), sinksMutex (the map), then a sink's own mutex. A seek
 * clears the sinks and leaves a discontinuity marker for the outputs that had already read.
 */
#include "editor2/reader/MediaAssetReader.h"

#include <algorithm>

extern "C" {
#include <libavutil/error.h>
}

#include "editor2/reader/MediaAssetReaderOutput.h"
#include "llog/llog.h"

namespace cor {
namespace {

bool IsKeyPacket(const std::shared_ptr<MediaSample>& s) {
  return s != DiscontinuityMediaSample() && s->GetPacket() &&
         (s->GetPacket()->flags & AV_PKT_FLAG_KEY);
}

// Drops the oldest packets of an over-full sink up to its next key frame (all
// of them when none follows) and puts one discontinuity marker in front.
void TrimAttachedSink(MediaAssetReader::Sink& sink, int index) {
  // The sink must not be empty, which holds because the caller has just pushed a packet. An old
  // marker in front is removed first, so markers don't pile up and the warning isn't repeated for
  // each trim.
  if (sink.samples.front() == DiscontinuityMediaSample()) {
    sink.samples.pop_front();
  } else {
    LLOG(WARNING) << "sink of track " << index << " holds " << sink.samples.size()
                  << " packets, its output is not read; dropping up to the next key frame";
  }
  // The first packet goes even if it is a key frame, or a sink starting with one would never
  // shrink: key, delta, delta, key, delta becomes marker, key, delta.
  if (!sink.samples.empty()) sink.samples.pop_front();
  while (!sink.samples.empty() && !IsKeyPacket(sink.samples.front())) sink.samples.pop_front();
  sink.samples.push_front(DiscontinuityMediaSample());
}

}  // namespace

MediaAssetReader::MediaAssetReader(std::shared_ptr<MediaAsset> a) : asset(std::move(a)) {}
MediaAssetReader::~MediaAssetReader() = default;

// The output is opened before a lock is taken, and a failure is kept in the sink for StartReading
// to report. A track can have one output at a time. The reader must be owned by a shared_ptr, as
// shared_from_this needs one.
void MediaAssetReader::AddOutput(const std::shared_ptr<MediaAssetReaderOutput>& output) {
  std::shared_ptr<Error> open_result = output->Open();
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard<std::mutex> lock(sinksMutex);
    const int trackId = output->GetTrack()->stream_index;
    CHECK(std::find_if(sinks.begin(), sinks.end(),
                       [trackId](const std::pair<const int, std::shared_ptr<Sink>>& o) {
                         return o.first == trackId && o.second->hasOutput == true;
                       }) == sinks.end())
        << "cor::MediaAssetReader::AddOutput";
    // The sink may exist already, with packets parked before this output came; they stay and are
    // the first it gets.
    auto& slot = sinks[trackId];
    if (!slot) slot = std::make_shared<Sink>();
    sink = slot;
  }
  {
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->hasOutput = true;
    sink->error = open_result;
  }
  output->AttachReader(std::weak_ptr<IMediaAssetReader>(shared_from_this()));
}

void MediaAssetReader::RemoveOutput(const std::shared_ptr<MediaAssetReaderOutput>& output) {
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard<std::mutex> lock(sinksMutex);
    auto it = sinks.find(output->GetTrack()->stream_index);
    if (it == sinks.end() || !it->second->hasOutput) return;
    sink = it->second;
  }
  {
    std::lock_guard<std::mutex> lock(sink->mutex);
    sink->samples.clear();
    sink->hasOutput = false;
    sink->error.reset();
    // Cleared so that a seek doesn't put a marker in front of an output that is attached later and
    // has read nothing yet.
    sink->read = false;
  }
  output->DetachReader();
}

std::shared_ptr<Error> MediaAssetReader::StartReading() {
  std::lock_guard<std::mutex> read_lock(readMutex);
  state = 1;
  std::lock_guard<std::mutex> lock(sinksMutex);
  for (auto& [index, sink] : sinks) {
    std::lock_guard<std::mutex> sink_lock(sink->mutex);
    if (sink->error) return sink->error;
  }
  return nullptr;
}

std::shared_ptr<Error> MediaAssetReader::SeekTo(int stream_index, int64_t timestamp, int flags) {
  std::lock_guard<std::mutex> read_lock(readMutex);
  state = 1;
  eof = false;
  std::shared_ptr<Error> result = asset->Seek(stream_index, timestamp, flags);
  std::lock_guard<std::mutex> lock(sinksMutex);
  for (auto& [index, sink] : sinks) {
    std::lock_guard<std::mutex> sink_lock(sink->mutex);
    sink->samples.clear();
    // After a failed seek the sinks are emptied as well, but no marker tells of it; the caller has
    // the error.
    if (!result && sink->read) sink->samples.push_back(DiscontinuityMediaSample());
  }
  return result;
}

// Hands over the whole sink at once, or else reads until one packet of this track turns up. At the
// end of the file it returns null with nothing added to out, so an empty batch is not an error.
std::shared_ptr<Error> MediaAssetReader::AppendOutputSample(
    int stream_index, std::vector<std::shared_ptr<MediaSample>>& out) {
  std::shared_ptr<Sink> sink;
  {
    std::lock_guard<std::mutex> lock(sinksMutex);
    auto it = sinks.find(stream_index);
    if (it == sinks.end() || !it->second->hasOutput) {
      return MakeError(-1, kMediaAssetReaderErrorDomain, "output not add to reader");
    }
    sink = it->second;
  }
  auto take_all = [&]() {
    out.insert(out.end(), sink->samples.begin(), sink->samples.end());
    sink->samples.clear();
  };
  {
    std::lock_guard<std::mutex> sink_lock(sink->mutex);
    sink->read = true;
    if (!sink->samples.empty()) {
      take_all();
      return nullptr;
    }
  }
  std::lock_guard<std::mutex> read_lock(readMutex);
  {
    // Looked at again because another thread may have parked packets here while this one waited
    // for readMutex. Reading on would deliver a later packet ahead of them.
    std::lock_guard<std::mutex> sink_lock(sink->mutex);
    if (!sink->samples.empty()) {
      take_all();
      return nullptr;
    }
  }
  while (!eof) {
    std::shared_ptr<MediaSample> sample;
    std::shared_ptr<Error> err = asset->ReadPacket(sample);
    if (err) {
      if (err->code == AVERROR_EOF) {
        eof = true;
        state = 2;
        return nullptr;
      }
      state = 3;
      return err;
    }
    if (!sample || !sample->GetPacket()) continue;
    const int index = sample->GetPacket()->stream_index;
    if (index == stream_index) {
      out.push_back(sample);
      return nullptr;
    }
    std::shared_ptr<Sink> other;
    {
      std::lock_guard<std::mutex> lock(sinksMutex);
      auto& slot = sinks[index];
      if (!slot) {
        slot = std::make_shared<Sink>();
        if (discardedTracks.count(index) == 0) {
          LLOG(INFO) << "add sink which has no ouput yet, id: " << index;
        }
      }
      other = slot;
    }
    std::lock_guard<std::mutex> other_lock(other->mutex);
    if (other->hasOutput) {
      other->samples.push_back(sample);
      if (other->samples.size() > attachedSinkLimit) TrimAttachedSink(*other, index);
    } else if (discardedTracks.count(index) == 0) {
      // Delta packets ahead of the first key packet can't be decoded by themselves, so an empty
      // sink waits for a key.
      if (!other->samples.empty() || (sample->GetPacket()->flags & AV_PKT_FLAG_KEY)) {
        other->samples.push_back(sample);
      }
      // Bounds the memory spent on a track nobody reads: as the test is >=, at most
      // kUnattachedSinkLimit - 1 packets stay.
      if (other->samples.size() >= kUnattachedSinkLimit) other->samples.pop_front();
    }
  }
  return nullptr;
}

// Parked packets keep a track going even when the file itself has been read to its end.
bool MediaAssetReader::IsTrackEnded(int stream_index) {
  std::lock_guard<std::mutex> read_lock(readMutex);
  std::lock_guard<std::mutex> lock(sinksMutex);
  auto it = sinks.find(stream_index);
  if (it != sinks.end()) {
    std::lock_guard<std::mutex> sink_lock(it->second->mutex);
    if (!it->second->samples.empty()) return false;
  }
  // A stream whose read has ended while the others go on is ended for its
  // output: asked for more, the reader would pile the rest of the file up in
  // the other streams' sinks.
  return eof || asset->StreamEnded(stream_index);
}

// Stops parking for this track while it has no output. Packets parked earlier stay, and an
// attached output still gets its packets.
void MediaAssetReader::DiscardTrack(int stream_index) {
  std::lock_guard<std::mutex> read_lock(readMutex);
  discardedTracks.insert(stream_index);
}

// Takes no lock, since a read in progress holds readMutex and the call would wait for the very
// read it is meant to cancel.
void MediaAssetReader::Cancel() { asset->CancelLoading(); }

void MediaAssetReader::SetAttachedSinkLimit(size_t limit) {
  std::lock_guard<std::mutex> read_lock(readMutex);
  // With a limit of 1, a marker and one packet would already be trimmed back to the marker, so no
  // packet could stay behind it.
  attachedSinkLimit = std::max<size_t>(limit, 2);
}

int MediaAssetReader::GetState() {
  std::lock_guard<std::mutex> read_lock(readMutex);
  return state;
}

size_t MediaAssetReader::GetSinkSampleCount(int stream_index) {
  std::lock_guard<std::mutex> lock(sinksMutex);
  auto it = sinks.find(stream_index);
  if (it == sinks.end()) return 0;
  std::lock_guard<std::mutex> sink_lock(it->second->mutex);
  return it->second->samples.size();
}

}  // namespace cor
