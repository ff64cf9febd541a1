#include "av_toolbox/edit_list.h"

#include <algorithm>
#include <charconv>
#include <numeric>

namespace cor {
namespace {

constexpr int32_t kRateOne = 1 << 16;
// The longest an edit list followed here shows, where its media is shorter.
constexpr int64_t kMostShownSeconds = 24 * 3600;

// Rounded to the nearest whole, halves up, for either sign.
int64_t DivRound(__int128 v, __int128 d) {
  __int128 q = v / d, r = v % d;
  if (r < 0) {
    r += d;
    --q;
  }
  return static_cast<int64_t>(2 * r >= d ? q + 1 : q);
}

// Seconds of fine ticks (one second is scale of them), with three decimals.
std::string Seconds(__int128 fine, __int128 scale) {
  char text[48];
  const double s = static_cast<double>(fine) / static_cast<double>(scale);
  const auto r = std::to_chars(text, text + sizeof text, s, std::chars_format::fixed, 3);
  return std::string(text, r.ptr) + " s";
}

}  // namespace

bool EditListPlan::Wanted(const std::vector<mp4::Edit>& edits) {
  int media = 0, empty = 0;
  for (const mp4::Edit& e : edits) {
    if (e.mediaTime == -1) {
      ++empty;
      continue;
    }
    if (e.rate != kRateOne || e.mediaTime < 0) return false;
    ++media;
  }
  return media >= 1 && (media > 1 || empty > 1);
}

std::unique_ptr<EditListPlan> EditListPlan::Make(const std::vector<mp4::Edit>& edits, uint32_t movieScale,
                                                 uint32_t mediaScale, std::vector<StoredSample> samples,
                                                 std::string* refusal) {
  if (refusal) refusal->clear();
  if (movieScale == 0 || mediaScale == 0 || samples.empty()) return nullptr;
  std::unique_ptr<EditListPlan> plan(new EditListPlan());
  EditListPlan& p = *plan;
  p.movieScale_ = movieScale;
  p.samples_ = std::move(samples);
  const int n = static_cast<int>(p.samples_.size());
  p.order_.resize(n);
  std::iota(p.order_.begin(), p.order_.end(), 0);
  std::stable_sort(p.order_.begin(), p.order_.end(),
                   [&](int a, int b) { return p.samples_[a].pts < p.samples_[b].pts; });
  p.rank_.resize(n);
  for (int r = 0; r < n; ++r) p.rank_[p.order_[r]] = r;
  p.byPos_.reserve(n);
  for (int i = 0; i < n; ++i) {
    if (p.samples_[i].key) p.keys_.push_back(i);
    // Samples told apart by position; two at one position are not.
    if (p.samples_[i].pos < 0 || !p.byPos_.emplace(p.samples_[i].pos, i).second) return nullptr;
  }
  if (n >= 2) p.lastStep_ = std::max<int64_t>(1, p.samples_[n - 1].dts - p.samples_[n - 2].dts);

  // Fine ticks: a movie tick is mediaScale of them, a media tick movieScale.
  struct Run {
    __int128 a, b, shown;
  };
  std::vector<Run> runs;
  __int128 at = 0;
  const __int128 mediaEnd = p.EndFine(n - 1);
  const __int128 second = static_cast<__int128>(movieScale) * mediaScale;
  // How far an edit may run past the media's end (its last picture held):
  // a second, or the media's own length where that is longer. Beyond it
  // the list is no reading of this media.
  const __int128 mostPast = std::max(second, mediaEnd - p.PtsFine(0));
  const auto refuse = [&](const std::string& why) {
    if (refusal) *refusal = why;
    return nullptr;
  };
  for (size_t k = 0; k < edits.size(); ++k) {
    const mp4::Edit& e = edits[k];
    __int128 d = static_cast<__int128>(e.duration) * mediaScale;
    if (e.mediaTime == -1) {
      at += d;
      continue;
    }
    if (e.rate != kRateOne || e.mediaTime < 0) return nullptr;
    const __int128 a = static_cast<__int128>(e.mediaTime) * movieScale;
    if (d == 0) {
      // An edit of no duration shows nothing; the last one shows the media
      // to its end (a list written before the media's length was known).
      if (k + 1 < edits.size()) continue;
      d = std::max<__int128>(0, mediaEnd - a);
    }
    if (a + d - mediaEnd > mostPast)
      return refuse("its edit list's edit " + std::to_string(k + 1) + " of " + std::to_string(edits.size()) +
                    " lasts " + Seconds(d, second) + ", far past its media's end at " +
                    Seconds(mediaEnd, second));
    // An edit that starts where the last ended, in the media and on screen,
    // goes on with its run. The media time is whole ticks of the media's
    // scale, the duration the movie's: an editor's cut of one edit in two
    // starts the second within a media tick of the first's end.
    const __int128 gap = a - (runs.empty() ? a : runs.back().b);
    if (!runs.empty() && gap > -static_cast<__int128>(movieScale) && gap < movieScale &&
        runs.back().shown + (runs.back().b - runs.back().a) == at)
      runs.back().b = a + d - gap;
    else
      runs.push_back(Run{a, a + d, at});
    at += d;
  }
  p.end_ = at;
  // What the edits show, held against a day or twice the media's length.
  if (at > std::max(kMostShownSeconds * second, 2 * mediaEnd))
    return refuse("its edit list shows " + Seconds(at, second) + " of a " + Seconds(mediaEnd, second) + " media");

  int lastHanded = -1, lastShown = -1;
  for (const Run& run : runs) {
    // The frame on screen at the run's start, then those that start in it.
    int lo = 0, hi = n - 1;
    {
      int l = 0, h = n;  // first rank with pts > a
      while (l < h) {
        const int m = (l + h) / 2;
        if (p.PtsFine(m) > run.a) h = m;
        else l = m + 1;
      }
      lo = std::max(0, l - 1);
      while (lo < n && p.EndFine(lo) <= run.a) ++lo;
      l = 0, h = n;  // first rank with pts >= b
      while (l < h) {
        const int m = (l + h) / 2;
        if (p.PtsFine(m) >= run.b) h = m;
        else l = m + 1;
      }
      hi = l - 1;
    }
    if (lo > hi) continue;
    const __int128 shownEnd = run.shown + (run.b - run.a);
    // Only the picture shown last: it is held.
    if (lo == hi && p.order_[lo] == lastShown && !p.segments_.empty()) {
      p.segments_.back().shownEnd = shownEnd;
      continue;
    }
    Segment s;
    s.lo = lo;
    s.hi = hi;
    s.mediaStart = run.a;
    s.shownStart = run.shown;
    s.shownEnd = shownEnd;
    p.Place(s, lastHanded);
    if (s.seek && !p.segments_.empty()) p.jumps_ = true;
    lastHanded = s.last;
    lastShown = p.order_[hi];
    p.shownFrames_ += hi - lo + 1;
    if (p.segments_.empty()) {
      const Segment& first = s;
      p.firstShown_ =
          p.ToTicks(std::max(p.PtsFine(first.lo), first.mediaStart) - first.mediaStart + first.shownStart);
    }
    p.segments_.push_back(s);
  }
  if (p.segments_.empty()) return nullptr;
  return plan;
}

__int128 EditListPlan::PtsFine(int rank) const {
  return static_cast<__int128>(samples_[order_[rank]].pts) * movieScale_;
}

__int128 EditListPlan::EndFine(int rank) const {
  const int n = static_cast<int>(order_.size());
  if (rank + 1 < n) return PtsFine(rank + 1);
  return static_cast<__int128>(samples_[order_[rank]].pts + lastStep_) * movieScale_;
}

int64_t EditListPlan::ToTicks(__int128 fine) const { return DivRound(fine, movieScale_); }

void EditListPlan::Place(Segment& s, int lastHanded) const {
  int dmin = order_[s.lo], dmax = order_[s.lo];
  for (int r = s.lo; r <= s.hi; ++r) {
    dmin = std::min(dmin, order_[r]);
    dmax = std::max(dmax, order_[r]);
  }
  // The last key frame at or before the first sample decoded.
  const auto k = std::upper_bound(keys_.begin(), keys_.end(), dmin);
  const int key = k == keys_.begin() ? 0 : *(k - 1);
  s.seek = !(lastHanded >= 0 && key <= lastHanded + 1 && dmin > lastHanded);
  s.first = s.seek ? key : lastHanded + 1;
  s.last = dmax;
}

int EditListPlan::SampleAt(int64_t pos) const {
  const auto it = byPos_.find(pos);
  return it == byPos_.end() ? -1 : it->second;
}

bool EditListPlan::ShownTime(const Segment& s, int i, int64_t* pts) const {
  if (i < 0 || i >= static_cast<int>(rank_.size())) return false;
  const int r = rank_[i];
  if (r < s.lo || r > s.hi) return false;
  *pts = ToTicks(std::max(PtsFine(r), s.mediaStart) - s.mediaStart + s.shownStart);
  return true;
}

int64_t EditListPlan::Moved(const Segment& s, int64_t mediaTicks) const {
  return ToTicks(static_cast<__int128>(mediaTicks) * movieScale_ - s.mediaStart + s.shownStart);
}

bool EditListPlan::SegmentFor(int64_t t, int* index, Segment* from) const {
  const __int128 tf = static_cast<__int128>(t) * movieScale_;
  const auto it = std::upper_bound(segments_.begin(), segments_.end(), tf,
                                   [](__int128 v, const Segment& s) { return v < s.shownEnd; });
  if (it == segments_.end()) return false;
  *index = static_cast<int>(it - segments_.begin());
  *from = *it;
  if (tf > it->shownStart) {
    // The frame shown at t: the last whose time is not after it.
    const __int128 media = tf - it->shownStart + it->mediaStart;
    int l = it->lo + 1, h = it->hi + 1;
    while (l < h) {
      const int m = (l + h) / 2;
      if (PtsFine(m) > media) h = m;
      else l = m + 1;
    }
    from->lo = l - 1;
    Place(*from, -1);
  }
  return true;
}

std::vector<std::pair<int64_t, bool>> EditListPlan::ShownTimes() const {
  std::vector<std::pair<int64_t, bool>> out;
  out.reserve(static_cast<size_t>(shownFrames_));
  for (const Segment& s : segments_)
    for (int r = s.lo; r <= s.hi; ++r) {
      int64_t t = 0;
      ShownTime(s, order_[r], &t);
      out.emplace_back(t, samples_[order_[r]].key);
    }
  return out;
}

}  // namespace cor
