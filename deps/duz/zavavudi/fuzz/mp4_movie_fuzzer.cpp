// libFuzzer target: a movie box's bytes read as tracks, and each video
// track's edit list laid over a few stored samples.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "av_toolbox/edit_list.h"
#include "av_toolbox/mp4_movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 20)) return 0;
  // An exact-size copy, so any read past the end is caught.
  std::vector<uint8_t> exact(data, data + size);
  cor::mp4::Movie movie;
  if (!cor::mp4::ParseMovie(exact.data(), exact.size(), &movie, nullptr)) return 0;
  std::vector<cor::StoredSample> samples;
  for (int i = 0; i < 8; ++i) samples.push_back(cor::StoredSample{512 * i, 512 * i + (i % 2 ? 1024 : 0), i, i == 0});
  for (const cor::mp4::MovieTrack& t : movie.tracks) {
    if (t.edits.size() > 4096) continue;
    const auto plan = cor::EditListPlan::Make(t.edits, movie.movieScale, t.mediaScale, samples);
    if (!plan) continue;
    for (const auto& shown : plan->ShownTimes()) (void)shown;
    int index = 0;
    cor::EditListPlan::Segment from;
    plan->SegmentFor(plan->FirstShown(), &index, &from);
  }
  return 0;
}
