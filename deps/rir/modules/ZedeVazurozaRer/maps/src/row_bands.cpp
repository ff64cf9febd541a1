#include "maps/row_bands.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace cor {

RowBand rowBand(RowSplit split, int bandCount, int rows, int k, int firstRow) {
  const int K = std::max(bandCount, 1);
  if (split == RowSplit::Floor) {
    const int q = rows / K;
    const int first = firstRow + k * q;
    const int end = k == K - 1 ? firstRow + rows : first + q;
    return {first, end};
  }
  const int h = (rows + K - 1) / K;
  const int first = std::min(k * h, rows);
  const int end = std::min((k + 1) * h, rows);
  return {firstRow + first, firstRow + end};
}

std::vector<RowBand> rowBands(RowSplit split, int bandCount, int rows, int firstRow) {
  const int K = std::max(bandCount, 1);
  std::vector<RowBand> bands;
  bands.reserve(K);
  for (int k = 0; k < K; ++k) bands.push_back(rowBand(split, K, rows, k, firstRow));
  return bands;
}

void zeroBytesOnPool(ThreadPool& pool, void* data, size_t bytes, int bandCount) {
  // Pieces of whole multiples of 4 KiB.
  constexpr size_t kPage = 4096;
  const size_t pages = (bytes + kPage - 1) / kPage;
  auto* base = static_cast<unsigned char*>(data);
  if (pages <= 1 || pages > static_cast<size_t>(INT_MAX)) {
    std::memset(base, 0, bytes);
    return;
  }
  runRowBandsOnPool(pool, RowSplit::Ceiling, bandCount, static_cast<int>(pages), [&](int first, int end) {
    const size_t from = static_cast<size_t>(first) * kPage;
    const size_t to = std::min(bytes, static_cast<size_t>(end) * kPage);
    if (to > from) std::memset(base + from, 0, to - from);
  });
}

ThreadPool& sharedMapPool() {
  static ThreadPool pool(10);
  return pool;
}

ThreadPool& directionMapPool() {
  static ThreadPool pool(10);
  return pool;
}

namespace rowbands_detail {
ThreadPool*& currentBandPool() {
  thread_local ThreadPool* pool = nullptr;
  return pool;
}
}  // namespace rowbands_detail

}  // namespace cor
