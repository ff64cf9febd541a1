// Steps that both demuxers take when they open an input: the options
// dictionary, an FFmpeg I/O context over a byte source, the open itself and
// the stream probe.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>

#include "av_toolbox/io_source.h"

namespace cor::demux {

// The caller's entries, then "framerate" = `framerate`; "network_id" and the
// log line `<who> set network_id <id>` when an id is given.
AVDictionary* NewOptions(const std::map<std::string, std::string>* options,
                         const std::string& framerate, int64_t network_id, const char* who);

// A 32768-byte I/O context that reads (and, when seekable, seeks) the source.
AVIOContext* NewSourceIOContext(IOSource* source, bool seekable);
void FreeSourceIOContext(AVIOContext** pb);

// Format context whose interrupt callback is `callback(opaque)`.
AVFormatContext* NewFormatContext(int (*callback)(void*), void* opaque);

// Under `mutex`, puts the byte source in its slot (where Interrupt finds it);
// when the demuxer was interrupted already, logs "cancel open, interrupted",
// frees the dictionary and the format context and returns true.
bool StoreSourceOrCancel(std::mutex& mutex, std::shared_ptr<IOSource>& slot,
                         const std::shared_ptr<IOSource>& source,
                         const std::atomic<bool>& interrupted, AVFormatContext** ctx,
                         AVDictionary** dict);

// avformat_open_input with FFmpeg's default flags replaced (side data is kept
// by default in this FFmpeg). Frees the dictionary; on failure also a custom
// I/O context (FFmpeg frees the format context but never the caller's I/O),
// logs "avformat open input error:" and returns the error.
int OpenInput(AVFormatContext** ctx, const std::string& url, AVDictionary** dict);

// One second of analysis, the fast MP4 probe (no video decoder opened), and
// avformat_find_stream_info (its result is not used).
void ProbeStreams(AVFormatContext* ctx, bool fast_parse);

// Logs the buffering set-up and wraps the caller's source, or a new
// AVIOSource over the URL, in a read-ahead BufferedIOSource (partial reads).
std::shared_ptr<IOSource> NewBufferedSource(const std::shared_ptr<IOSource>& caller,
                                            int buffer_size, int reserve,
                                            const BufferIOListener& listener,
                                            const std::string& url, int64_t network_id);

// Closes an opened input and a custom I/O context of it.
void CloseInput(AVFormatContext** ctx, bool custom_io);

}  // namespace cor::demux
